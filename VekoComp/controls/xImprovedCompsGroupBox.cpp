/*
 * A group box that can paint its own frame, caption band and gradient, fold down to its caption,
 * take dropped local files and lay out its children from position lines. Painting is left to
 * QGroupBox while no custom style is set. Minimizing hides the visible direct children and
 * remembers them and the height, and restoring shows them again at that height. A resize runs
 * RefreshAutoPosition at once or after AutoResizeDelay through a single-shot timer; it finds each
 * named child, chains its tab order and moves it to the bounds ChildAutoBounds computes in box
 * coordinates.
 */
#include "xImprovedCompsGroupBox.h"

#include "xComponentEvents.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <utility>

namespace tp::controls {

namespace {

QStringList LocalFiles(const QMimeData* mime) {
    QStringList files;
    // URLs that are not local files are skipped, and paths are made absolute.
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            files << QFileInfo(url.toLocalFile()).absoluteFilePath();
    }
    return files;
}

} // namespace

TxGroupBox::TxGroupBox(QWidget* parent) : TxGroupBox(QString(), parent) {}

TxGroupBox::TxGroupBox(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {
    m_resizeTimer.setSingleShot(true);
    connect(&m_resizeTimer, &QTimer::timeout, this, &TxGroupBox::RefreshAutoPosition);
    ReportComponentCreated(this);
}

void TxGroupBox::SetFrameType(TFrameType type) {
    m_frameType = type;
    update();
}

void TxGroupBox::SetFrameColor(const QColor& color) {
    m_frameColor = color;
    update();
}

void TxGroupBox::SetCaptionFontColor(const QColor& color) {
    m_captionFontColor = color;
    update();
}

void TxGroupBox::SetCaptionDisableFontColor(const QColor& color) {
    m_captionDisableFontColor = color;
    update();
}

void TxGroupBox::SetCaptionColor(const QColor& color) {
    m_captionColor = color;
    update();
}

void TxGroupBox::SetCaptionHeight(int height) {
    m_captionHeight = qMax(0, height);
    update();
}

// The caption band is never lower than the font's line height.
int TxGroupBox::CaptionBandHeight() const {
    return qMax(m_captionHeight, fontMetrics().height());
}

void TxGroupBox::SetMinimized(bool on) {
    // Setting the same state again does nothing, so the saved height and hidden children are not
    // overwritten.
    if (on == m_minimized)
        return;
    m_minimized = on;
    if (on) {
        m_normalHeight = height();
        m_hiddenChildren.clear();
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Only children visible now are hidden and remembered, so a child hidden before
            // minimizing stays hidden on restore.
            if (!child->isHidden()) {
                child->hide();
                m_hiddenChildren << child;
            }
        }
        // The folded box shows just the caption band plus 2 pixels.
        setFixedHeight(CaptionBandHeight() + 2);
    } else {
        // Clearing both limits undoes setFixedHeight before the saved height is restored.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        resize(width(), m_normalHeight);
        for (QWidget* child : std::as_const(m_hiddenChildren))
            child->show();
        m_hiddenChildren.clear();
    }
    if (OnMinimizeChange)
        OnMinimizeChange(this);
}

void TxGroupBox::SetGradient(TGradientType type, const QColor& from, const QColor& to) {
    m_gradientType = type;
    m_gradientFrom = from;
    m_gradientTo = to;
    update();
}

void TxGroupBox::SetEnableDropFile(bool on) {
    m_enableDropFile = on;
    // Drops are accepted only while both the option and the widget are enabled; changeEvent
    // reapplies this when the enabled state changes.
    setAcceptDrops(on && isEnabled());
}

QWidget* TxGroupBox::GetDropControl() const {
    // Walks up from the deepest widget at the last drop point to the direct child of the box; null
    // when the point lies over no child, so it has a meaning only after a drop.
    QWidget* child = childAt(m_dropPoint);
    while (child && child->parentWidget() != this)
        child = child->parentWidget();
    return child;
}

void TxGroupBox::dragEnterEvent(QDragEnterEvent* event) {
    if (m_enableDropFile && isEnabled() && !LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TxGroupBox::dropEvent(QDropEvent* event) {
    const QStringList files = LocalFiles(event->mimeData());
    if (!m_enableDropFile || !isEnabled() || files.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Files and point are stored before OnDropFiles runs, so the handler can call GetDropControl.
    m_dropFiles = files;
    m_dropPoint = event->position().toPoint();
    if (OnDropFiles)
        OnDropFiles(this, m_dropPoint.x(), m_dropPoint.y());
}

void TxGroupBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange)
        setAcceptDrops(m_enableDropFile && isEnabled());
    QGroupBox::changeEvent(event);
}

void TxGroupBox::paintEvent(QPaintEvent* event) {
    // The plain look is a 3D frame with no gradient and no caption colours; anything else is
    // painted here.
    if (m_frameType == TFrameType::ft3D && m_gradientType == TGradientType::gtNone &&
        !m_captionColor.isValid() && !m_captionFontColor.isValid() && !m_captionDisableFontColor.isValid()) {
        QGroupBox::paintEvent(event);
        return;
    }
    PaintCustom();
}

void TxGroupBox::PaintCustom() {
    QPainter painter(this);
    const QFontMetrics fm(font());
    const bool band = m_captionColor.isValid();
    const bool hasCaption = band || !title().isEmpty();
    // With a caption band the frame starts below it; with only a title it starts at half the font
    // height so the frame line runs behind the caption text; without a caption at the top edge.
    const int captionTop = band ? CaptionBandHeight() : hasCaption ? fm.height() / 2 : 0;
    // A stroked rectangle is one pixel wider and taller than the QRect, so right and bottom are
    // pulled in to keep the outline inside.
    const QRect frame = rect().adjusted(0, captionTop, -1, -1);
    if (m_gradientType != TGradientType::gtNone) {
        // The gradient spans the whole widget, but only the area inside the frame is filled.
        const QPointF end =
            m_gradientType == TGradientType::gtVertical ? QPointF(0, height()) : QPointF(width(), 0);
        QLinearGradient gradient(QPointF(0, 0), end);
        gradient.setColorAt(0, m_gradientFrom.isValid() ? m_gradientFrom : palette().color(QPalette::Button));
        gradient.setColorAt(1, m_gradientTo.isValid() ? m_gradientTo : palette().color(QPalette::Button));
        painter.fillRect(frame, gradient);
    }
    const QColor frameColor = m_frameColor.isValid() ? m_frameColor : palette().color(QPalette::Shadow);
    painter.setPen(frameColor);
    switch (m_frameType) {
    case TFrameType::ft3D:
        // The 3D frame ignores FrameColor and draws a dark and a light rectangle one pixel apart.
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(QPalette::Light));
        painter.drawRect(frame.adjusted(1, 1, 0, 0));
        break;
    case TFrameType::ftSingleLine:
        painter.drawRect(frame);
        break;
    case TFrameType::ftDoubleLine:
        painter.drawRect(frame);
        painter.drawRect(frame.adjusted(2, 2, -2, -2));
        break;
    case TFrameType::ftNone:
        break;
    }
    if (!hasCaption)
        return;
    // The colour follows the enabled state and falls back to the palette's window text colour of
    // the matching group.
    QColor textColor = isEnabled() ? m_captionFontColor : m_captionDisableFontColor;
    if (!textColor.isValid())
        textColor =
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    painter.setPen(textColor);
    const int horizontal = int(alignment() & Qt::AlignHorizontal_Mask);
    // The band fills the full width, and its text is inset 4 pixels, centred vertically and
    // aligned as the box's alignment says.
    if (band) {
        const QRect bandRect(0, 0, width(), CaptionBandHeight());
        painter.fillRect(bandRect, m_captionColor);
        painter.drawText(bandRect.adjusted(4, 0, -4, 0), horizontal | Qt::AlignVCenter | Qt::TextShowMnemonic,
                         title());
        return;
    }
    // Without a band the caption box is the text width plus 6, placed 8 pixels from the left or
    // right edge or centred, and filled with the window colour to break the frame line; example:
    // width 200 and text 50 give 56, x 72 centred or 136 right.
    const int textWidth = fm.horizontalAdvance(title()) + 6;
    int x = 8;
    if (horizontal & Qt::AlignHCenter)
        x = (width() - textWidth) / 2;
    else if (horizontal & Qt::AlignRight)
        x = width() - textWidth - 8;
    const QRect captionRect(x, 0, textWidth, fm.height());
    painter.fillRect(captionRect, palette().color(QPalette::Window));
    painter.drawText(captionRect, Qt::AlignCenter | Qt::TextShowMnemonic, title());
}

void TxGroupBox::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    if (!m_autoResize.AutoResizeActive)
        return;
    // A delay restarts the timer on each resize, so a run of resizes ends in one refresh.
    if (m_autoResize.AutoResizeDelay <= 0)
        RefreshAutoPosition();
    else
        m_resizeTimer.start(m_autoResize.AutoResizeDelay);
}

QWidget* TxGroupBox::FindChildByName(const QString& name) const {
    // An exact name among direct children wins; otherwise all descendants are searched without
    // regard to case.
    if (QWidget* direct = findChild<QWidget*>(name, Qt::FindDirectChildrenOnly))
        return direct;
    for (QWidget* child : findChildren<QWidget*>()) {
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return child;
    }
    return nullptr;
}

void TxGroupBox::SetAutoResizeChildComponentPos(const QString& name, const QString& value) {
    // The first line whose name matches without regard to case is replaced, otherwise the line is
    // appended, and the layout is refreshed at once.
    QStringList& lines = m_autoResize.ChildCompsPos;
    const QString line = name + u'=' + value;
    bool replaced = false;
    for (QString& existing : lines) {
        if (existing.section(u'=', 0, 0).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            existing = line;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        lines << line;
    RefreshAutoPosition();
}

TChildCompPos TxGroupBox::GetAutoResizeChildComponentPos(const QString& name) const {
    // A name starting with "*" carries the position itself: "*R;0;0;4" is parsed as "R;0;0;4"
    // without looking up a line.
    if (name.startsWith(u'*'))
        return TChildCompPos::Parse(name.mid(1));
    for (const QString& line : m_autoResize.ChildCompsPos) {
        if (line.section(u'=', 0, 0).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return TChildCompPos::Parse(line.section(u'=', 1));
    }
    // An unknown name gives gbvaNothing and gbhaNothing, which leave a child's bounds as they are.
    return {};
}

void TxGroupBox::RefreshAutoPosition() {
    // Nothing moves while minimized, as the children are hidden and the height is fixed.
    if (!m_autoResize.AutoResizeActive || m_minimized)
        return;
    const QRect client = contentsRect();
    QWidget* previous = nullptr;
    for (const QString& line : m_autoResize.ChildCompsPos) {
        QWidget* child = FindChildByName(line.section(u'=', 0, 0).trimmed());
        // Lines that name no existing child are skipped.
        if (!child)
            continue;
        // Tab order follows the order of the lines, among children that can take focus.
        if (m_autoResize.AutoSetTabOrder && child->focusPolicy() != Qt::NoFocus) {
            if (previous)
                QWidget::setTabOrder(previous, child);
            previous = child;
        }
        const QRect current = child->geometry();
        // A child may sit deeper than the box, so its bounds are mapped into box coordinates for
        // ChildAutoBounds and the result mapped back to its parent.
        const QRect inBox(child->parentWidget()->mapTo(this, current.topLeft()), current.size());
        if (const auto bounds =
                ChildAutoBounds(TChildCompPos::Parse(line.section(u'=', 1)), m_autoResize, client, inBox))
            child->setGeometry(
                QRect(child->parentWidget()->mapFrom(this, bounds->topLeft()), bounds->size()));
    }
    if (OnRefreshAutoPosition)
        OnRefreshAutoPosition(this);
}

} // namespace tp::controls
