/*
 * Two label widgets that draw their own text instead of leaving it to QLabel. TxHTMLLabel prepares
 * its caption (lines, parameters, line-break handling), then either draws it as plain text or lays
 * it out as markup, keeping the anchor rectangles of the last layout for hover, clicks and a set
 * of child anchor buttons. Setters that can change the size go through Changed, which re-measures
 * and repaints; purely visual setters only repaint. TxURLLabel draws an underlined link that turns
 * hot on hover or focus, and can be activated by mouse, keyboard or accessibility, calling OnClick
 * and then opening its URL command.
 */
#include "xHTMLLabel.h"

#include "ShellOpen.h"
#include "xComponentEvents.h"
#include "xHTMLLabelAnchors.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace tp::controls {

namespace {

// 1 << 20 = 1048576 pixels, used as a width or height with no practical limit when measuring text
// that must not wrap.
constexpr int kUnboundedWidth = 1 << 20;

// The shadow and highlight of bevels and of the embossed text of disabled labels come from the
// Dark and Light roles of the active palette.
QColor BtnShadow(const QPalette& palette) {
    return palette.color(QPalette::Active, QPalette::Dark);
}

QColor BtnHighlight(const QPalette& palette) {
    return palette.color(QPalette::Active, QPalette::Light);
}

// True only when the parent has a layout that holds this widget; such a label is never resized by
// AdjustBounds, because the layout owns its geometry.
bool ManagedByLayout(const QWidget* widget) {
    const QWidget* parent = widget->parentWidget();
    return parent && parent->layout() && parent->layout()->indexOf(widget) >= 0;
}

} // namespace

TxHTMLLabel::TxHTMLLabel(QWidget* parent) : TxHTMLLabel(QString(), parent) {}

// Plain text format keeps QLabel from interpreting markup itself, since paintEvent does all the
// drawing; mouse tracking delivers mouse moves without a pressed button, which the anchor hover
// needs.
TxHTMLLabel::TxHTMLLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setMouseTracking(true);
    InstallHTMLLabelAccessibility();
    ReportComponentCreated(this);
}

void TxHTMLLabel::SetCaption(const QString& caption) {
    setText(caption);
    Changed();
}

void TxHTMLLabel::SetCaptionStrings(const QStringList& lines) {
    m_captionStrings = lines;
    setText(QString());
    Changed();
}

void TxHTMLLabel::SetCaptionSkipEnter(bool on) {
    m_captionSkipEnter = on;
    Changed();
}

void TxHTMLLabel::SetCaptionSimpleText(bool on) {
    m_captionSimpleText = on;
    Changed();
}

void TxHTMLLabel::SetFontColor(const QColor& color) {
    m_fontColor = color;
    Changed();
}

// Anchor colour, shadow colour and size, and the bevel only repaint, because none of them enters
// the measured size.
void TxHTMLLabel::SetAnchorColor(const QColor& color) {
    m_anchorColor = color;
    update();
}

void TxHTMLLabel::SetShowText3D(bool on) {
    m_showText3D = on;
    Changed();
}

// An invalid (default-constructed) shadow colour means the palette's Dark colour.
QColor TxHTMLLabel::ShadowColor() const {
    return m_shadowColor.isValid() ? m_shadowColor : BtnShadow(palette());
}

void TxHTMLLabel::SetShadowColor(const QColor& color) {
    m_shadowColor = color;
    update();
}

void TxHTMLLabel::SetShadowSize(int size) {
    m_shadowSize = size;
    update();
}

void TxHTMLLabel::SetShowBeveled(bool on) {
    m_showBeveled = on;
    update();
}

void TxHTMLLabel::SetInnerSpace(int space) {
    // Clamped to 0..255: 300 becomes 255, -5 becomes 0.
    m_innerSpace = qBound(0, space, 255);
    Changed();
}

void TxHTMLLabel::SetTabGridWidth(int width) {
    // Clamped to 1..255, so 0 becomes 1.
    m_tabGridWidth = qBound(1, width, 255);
    Changed();
}

void TxHTMLLabel::SetAutoSize(bool on) {
    m_autoSize = on;
    Changed();
}

void TxHTMLLabel::SetShowAccelChar(bool on) {
    m_showAccelChar = on;
    Changed();
}

void TxHTMLLabel::Changed() {
    AdjustBounds();
    update();
}

// updateGeometry always runs so that a parent layout asks for the new size hint. A free auto-sized
// label is resized: with word wrap it keeps its width and takes the height for that width,
// otherwise it takes the whole size hint.
void TxHTMLLabel::AdjustBounds() {
    updateGeometry();
    if (!m_autoSize || ManagedByLayout(this))
        return;
    if (wordWrap())
        resize(width(), heightForWidth(width()));
    else
        resize(sizeHint());
}

// An empty handler is passed when no OnGetParameter is set. The const_cast is needed because the
// callback takes a non-const label while this method is const.
CaptionText TxHTMLLabel::PreparedCaption() const {
    ParameterHandler handler;
    if (OnGetParameter)
        handler = [this](QString& param) { OnGetParameter(const_cast<TxHTMLLabel*>(this), param); };
    return PreprocessCaption(m_captionStrings, text(), m_captionSkipEnter, handler);
}

// Has a side effect: when the prepared caption asks for no word wrap, word wrap is switched off on
// the label for good and the bounds are adjusted again.
QString TxHTMLLabel::GetLabelText() {
    const CaptionText caption = PreparedCaption();
    if (caption.NoWordWrap && wordWrap()) {
        setWordWrap(false);
        AdjustBounds();
    }
    return caption.Text;
}

// The markup path is taken for 3D text or an explicit font colour even without tags; otherwise
// only when simple text is off and a tag is found. A caption "Total" with neither setting is drawn
// as plain text.
bool TxHTMLLabel::UsesMarkupRenderer(const QString& labelText) const {
    return m_showText3D || m_fontColor.isValid() || (!m_captionSimpleText && ContainsMarkupTag(labelText));
}

HtmlLayoutOptions TxHTMLLabel::LayoutOptions(int width, bool colorsEnabled) const {
    HtmlLayoutOptions options;
    options.Font = font();
    // Without an explicit font colour the text takes the palette's WindowText; anchors default to
    // Highlight and turn Link colour when hovered.
    options.BaseColor =
        m_fontColor.isValid() ? m_fontColor : palette().color(QPalette::Active, QPalette::WindowText);
    options.AnchorColor = m_anchorColor;
    options.AnchorNormalColor = palette().color(QPalette::Active, QPalette::Highlight);
    options.AnchorHotColor = palette().color(QPalette::Active, QPalette::Link);
    options.Palette = palette();
    options.Width = width;
    options.InnerSpace = m_innerSpace;
    options.TabGridWidth = m_tabGridWidth;
    options.WordWrap = wordWrap();
    options.Alignment = alignment();
    options.SimpleText = m_captionSimpleText;
    options.ColorsEnabled = colorsEnabled;
    options.HoveredAnchor = m_actAnchorItem;
    return options;
}

// Goes through GetLabelText, so it can switch off word wrap like painting does.
HtmlLayout TxHTMLLabel::ComputeLayout() {
    return LayoutHtmlCaption(GetLabelText(), LayoutOptions(width(), isEnabled()));
}

int TxHTMLLabel::PlainFlags() const {
    int flags = int(alignment());
    if (wordWrap())
        flags |= Qt::TextWordWrap;
    if (m_showAccelChar)
        flags |= Qt::TextShowMnemonic;
    return flags;
}

// An empty caption still measures one font line plus the inner space on every side: with inner
// space 2 and a line height of 13 that gives 4 x 17.
QSize TxHTMLLabel::MeasuredSize(int width, bool wrap) const {
    const QString prepared = PreparedCaption().Text;
    if (prepared.isEmpty())
        return QSize(2 * m_innerSpace, 2 * m_innerSpace + fontMetrics().height());
    if (UsesMarkupRenderer(prepared)) {
        HtmlLayoutOptions options = LayoutOptions(wrap ? width : kUnboundedWidth, isEnabled());
        options.WordWrap = wrap;
        return LayoutHtmlCaption(prepared, options).Needed;
    }
    // A lone carriage return counts as a line break, as in PaintPlain.
    QString plain = prepared;
    plain.replace(u'\r', u'\n');
    // The inner space is taken off both sides of the width, keeping at least 1 pixel; a wrapped
    // size keeps the given width, an unwrapped one is the text width plus the padding.
    const int available = wrap ? qMax(1, width - 2 * m_innerSpace) : kUnboundedWidth;
    const QRect bounds =
        fontMetrics().boundingRect(QRect(0, 0, available, kUnboundedWidth), PlainFlags(), plain);
    return QSize(wrap ? width : bounds.width() + 2 * m_innerSpace, bounds.height() + 2 * m_innerSpace);
}

QSize TxHTMLLabel::sizeHint() const {
    // Wraps only when word wrap is on and the prepared caption does not forbid it.
    return MeasuredSize(width(), wordWrap() && !PreparedCaption().NoWordWrap);
}

QSize TxHTMLLabel::minimumSizeHint() const {
    // A word-wrapping label may shrink to zero width; its minimum height is the one needed at the
    // current width.
    return wordWrap() ? QSize(0, MeasuredSize(width(), true).height()) : sizeHint();
}

bool TxHTMLLabel::hasHeightForWidth() const {
    return wordWrap();
}

int TxHTMLLabel::heightForWidth(int width) const {
    return MeasuredSize(width, wordWrap()).height();
}

void TxHTMLLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QString labelText = GetLabelText();
    if (labelText.isEmpty())
        return;
    // The bevel is drawn before the text, so the text lies on top of it.
    if (m_showBeveled)
        PaintBevel(painter);
    if (UsesMarkupRenderer(labelText)) {
        PaintMarkup(painter, labelText);
    } else {
        // Plain text has no anchors, so the stored list is emptied and every anchor button is
        // removed by the sync below.
        m_anchorInfoList.clear();
        PaintPlain(painter, labelText);
    }
    SyncAnchorButtons(m_anchorInfoList);
}

// Uses the anchors of the last painting, or a fresh layout when the label has not painted any.
// Names are compared without regard to case, the first match is acted on, and true is returned for
// a match even when no handler is set.
bool TxHTMLLabel::ClickAnchor(const QString& linkName) {
    const QList<TAnchorInfo> anchors =
        m_anchorInfoList.isEmpty() ? ComputeLayout().Anchors : m_anchorInfoList;
    for (const TAnchorInfo& anchor : anchors) {
        if (anchor.LinkName.compare(linkName, Qt::CaseInsensitive) != 0)
            continue;
        if (anchor.LinkType == QLatin1String("HREF"))
            sys::ShellOpen(anchor.LinkName);
        else if (OnAnchorClick)
            OnAnchorClick(this, anchor.LinkName);
        return true;
    }
    return false;
}

void TxHTMLLabel::SyncAnchorButtons(const QList<TAnchorInfo>& anchors) {
    // An anchor broken over two lines is one link: its parts follow each other with the same name.
    QList<TAnchorInfo> links;
    // Consecutive parts with the same name and type whose next part starts below the previous one
    // are merged, their texts joined by a blank; the merged link keeps the rectangle of its first
    // part.
    for (const TAnchorInfo& anchor : anchors) {
        if (!links.isEmpty() && links.last().LinkName == anchor.LinkName &&
            links.last().LinkType == anchor.LinkType && links.last().Rect.bottom() < anchor.Rect.top()) {
            links.last().Text += u' ' + anchor.Text;
            continue;
        }
        links.append(anchor);
    }
    qsizetype i = 0;
    // Buttons are reused by position and replaced only when name, type or text differ; with three
    // buttons and two links the third button is deleted at the end.
    for (; i < links.size(); ++i) {
        const TAnchorInfo& link = links.at(i);
        const QString text = link.Text.trimmed();
        TxHTMLAnchorButton* button = i < m_anchorButtons.size() ? m_anchorButtons.at(i) : nullptr;
        if (button && (button->LinkName() != link.LinkName || button->LinkType() != link.LinkType ||
                       button->Text() != text)) {
            delete button;
            button = nullptr;
        }
        if (!button) {
            button = new TxHTMLAnchorButton(this, link.LinkType, link.LinkName, text);
            if (i < m_anchorButtons.size())
                m_anchorButtons[i] = button;
            else
                m_anchorButtons.append(button);
        }
        button->setGeometry(link.Rect);
        button->setEnabled(isEnabled());
        button->show();
    }
    while (m_anchorButtons.size() > i)
        delete m_anchorButtons.takeLast();
}

// Dark on the left and top edges and light on the right and bottom edges gives a sunken frame.
void TxHTMLLabel::PaintBevel(QPainter& painter) {
    const int right = width() - 1;
    const int bottom = height() - 1;
    painter.setPen(BtnShadow(palette()));
    painter.drawLine(0, bottom, 0, 0);
    painter.drawLine(0, 0, right, 0);
    painter.setPen(BtnHighlight(palette()));
    painter.drawLine(right, 0, right, bottom);
    painter.drawLine(right, bottom, 0, bottom);
}

void TxHTMLLabel::PaintMarkup(QPainter& painter, const QString& text) {
    const bool enabled = isEnabled();
    HtmlLayout layout = LayoutHtmlCaption(text, LayoutOptions(width(), enabled));
    // A vertically centred or bottom-aligned label moves its lines by the space its caption leaves.
    int offset = 0;
    // With a label 40 high and a caption needing 20, centring moves everything down 10 and bottom
    // alignment 20; a caption taller than the label gives a negative offset and moves up.
    if (alignment() & Qt::AlignVCenter)
        offset = (height() - layout.Needed.height()) / 2;
    else if (alignment() & Qt::AlignBottom)
        offset = height() - layout.Needed.height();
    if (offset != 0) {
        for (HtmlRun& run : layout.Runs)
            run.Pos.ry() += offset;
        // Anchors move with the text so that hover and click hit-tests match what is drawn.
        for (TAnchorInfo& anchor : layout.Anchors)
            anchor.Rect.translate(0, offset);
    }
    m_anchorInfoList = layout.Anchors;
    // Disabled text gets an embossed look from a highlight-coloured copy; 3D text gets a copy in
    // the shadow colour. Either copy is offset by the shadow size.
    const bool shadow = !enabled || m_showText3D;
    const QColor shadowColor = enabled ? ShadowColor() : BtnHighlight(palette());
    auto drawRun = [&painter](const HtmlRun& run, QPoint offset, const QColor& color, bool background) {
        painter.setFont(run.Font);
        const QFontMetrics fm(run.Font);
        const QPoint pos = run.Pos + offset;
        if (background && run.Background.isValid())
            painter.fillRect(QRect(pos, QSize(fm.horizontalAdvance(run.Text), fm.height())), run.Background);
        painter.setPen(color);
        painter.drawText(pos.x(), pos.y() + fm.ascent(), run.Text);
    };
    qsizetype first = 0;
    // Runs are handled one line at a time: the whole shadow of a line is drawn before its text, so
    // a shadow never covers text of the same line. Disabled text is drawn in the Dark colour
    // without run backgrounds.
    while (first < layout.Runs.size()) {
        qsizetype end = first;
        while (end < layout.Runs.size() && layout.Runs[end].Line == layout.Runs[first].Line)
            ++end;
        if (shadow) {
            for (qsizetype i = first; i < end; ++i)
                drawRun(layout.Runs[i], QPoint(m_shadowSize, m_shadowSize), shadowColor, false);
        }
        for (qsizetype i = first; i < end; ++i)
            drawRun(layout.Runs[i], QPoint(), enabled ? layout.Runs[i].Color : BtnShadow(palette()), enabled);
        first = end;
    }
}

void TxHTMLLabel::PaintPlain(QPainter& painter, const QString& text) {
    QString plain = text;
    plain.replace(u'\r', u'\n');
    const QRect area = rect().adjusted(m_innerSpace, m_innerSpace, -m_innerSpace, -m_innerSpace);
    painter.setFont(font());
    if (isEnabled()) {
        painter.setPen(palette().color(QPalette::Active, QPalette::WindowText));
        painter.drawText(area, PlainFlags(), plain);
    } else {
        painter.setPen(BtnHighlight(palette()));
        painter.drawText(area.translated(1, 1), PlainFlags(), plain);
        painter.setPen(BtnShadow(palette()));
        painter.drawText(area, PlainFlags(), plain);
    }
    // Caption-as-hint shows the whole text as a tooltip only while it is more than 3 pixels wider
    // than the label, and only for labels that are not auto-sized.
    if (m_captionAsHint && !m_autoSize) {
        const bool wider = fontMetrics().horizontalAdvance(plain) > width() + 3;
        setToolTip(wider ? plain : QString());
    }
}

// The first anchor containing the point is hovered. The cursor in use is saved before switching to
// the hand and restored once no anchor is hovered.
void TxHTMLLabel::UpdateHover(const QPoint& pos) {
    int hovered = -1;
    for (qsizetype i = 0; i < m_anchorInfoList.size(); ++i) {
        if (m_anchorInfoList[i].Contains(pos)) {
            hovered = int(i);
            break;
        }
    }
    if (hovered >= 0 && !m_handCursor) {
        m_ownCursor = cursor();
        setCursor(Qt::PointingHandCursor);
        m_handCursor = true;
    } else if (hovered < 0 && m_handCursor) {
        setCursor(m_ownCursor);
        m_handCursor = false;
    }
    // Only the rectangles of the old and new anchor are repainted; the old index is bounds-checked
    // because a later painting may have replaced the anchor list.
    if (hovered != m_actAnchorItem) {
        if (m_actAnchorItem >= 0 && m_actAnchorItem < m_anchorInfoList.size())
            update(m_anchorInfoList[m_actAnchorItem].Rect);
        if (hovered >= 0)
            update(m_anchorInfoList[hovered].Rect);
        m_actAnchorItem = hovered;
    }
}

void TxHTMLLabel::mouseMoveEvent(QMouseEvent* event) {
    UpdateHover(event->position().toPoint());
    QLabel::mouseMoveEvent(event);
}

void TxHTMLLabel::leaveEvent(QEvent* event) {
    if (m_handCursor) {
        setCursor(m_ownCursor);
        m_handCursor = false;
    }
    // A full repaint clears the hot colour of the anchor that was hovered.
    if (m_actAnchorItem >= 0) {
        m_actAnchorItem = -1;
        update();
    }
    QLabel::leaveEvent(event);
}

void TxHTMLLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // Only a left-button release inside the label counts; the hover is recomputed at the release
    // point so the click acts on the anchor under the pointer.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    UpdateHover(event->position().toPoint());
    Click();
}

void TxHTMLLabel::Click() {
    if (m_actAnchorItem >= 0 && m_actAnchorItem < m_anchorInfoList.size()) {
        // Taken as a copy, so a handler that causes a repaint and replaces the anchor list cannot
        // affect it. The cursor is restored before any handler runs.
        const TAnchorInfo anchor = m_anchorInfoList[m_actAnchorItem];
        if (m_handCursor) {
            setCursor(m_ownCursor);
            m_handCursor = false;
        }
        if (anchor.LinkType == QLatin1String("HREF"))
            sys::ShellOpen(anchor.LinkName);
        else if (OnAnchorClick)
            OnAnchorClick(this, anchor.LinkName);
    }
    // OnClick fires on every click, whether or not an anchor was hit.
    if (OnClick)
        OnClick(this);
}

void TxHTMLLabel::showEvent(QShowEvent* event) {
    if (!m_loaded) {
        m_loaded = true;
        // Decided once at the first show: the caption serves as tooltip only when no tooltip was
        // set by then.
        m_captionAsHint = toolTip().isEmpty();
    }
    QLabel::showEvent(event);
}

void TxHTMLLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // The anchors are reachable before the first painting (a page not shown yet).
    if (UsesMarkupRenderer(GetLabelText()))
        SyncAnchorButtons(ComputeLayout().Anchors);
}

void TxHTMLLabel::changeEvent(QEvent* event) {
    // Font and enabled changes alter the measured size, the colours and the anchor buttons'
    // enabled state.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::EnabledChange)
        Changed();
    QLabel::changeEvent(event);
}

// --- TxURLLabel ---

TxURLLabel::TxURLLabel(QWidget* parent) : TxURLLabel(QString(), parent) {}

namespace {

// A link label as assistive technology sees it: a link named by its caption that can be pressed.
class URLLabelAccessible : public QAccessibleWidget {
public:
    explicit URLLabelAccessible(TxURLLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}
    // The accessible name falls back to the caption when no accessible name is set.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString own = widget()->accessibleName();
            return own.isEmpty() ? static_cast<TxURLLabel*>(widget())->text() : own;
        }
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString& action) override {
        // Queued, as buttons are pressed: a link that opens a modal dialog must not hold up the caller.
        if (action == pressAction())
            QMetaObject::invokeMethod(static_cast<TxURLLabel*>(widget()), &TxURLLabel::Activate,
                                      Qt::QueuedConnection);
        else
            QAccessibleWidget::doAction(action);
    }
};

// Matches by the class name QAccessible passes in; any other class gets null, leaving it to other
// factories.
QAccessibleInterface* urlLabelAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("tp::controls::TxURLLabel"))
        return new URLLabelAccessible(static_cast<TxURLLabel*>(object));
    return nullptr;
}

} // namespace

TxURLLabel::TxURLLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
    // The function-local static installs the accessibility factory once per process, at the first
    // URL label built.
    static const bool accessible = [] {
        QAccessible::installFactory(urlLabelAccessible);
        return true;
    }();
    (void)accessible;
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The colours are read from the palette at construction; later palette changes do not alter
    // them.
    m_fontColor = palette().color(QPalette::Active, QPalette::Highlight);
    m_hotColor = palette().color(QPalette::Active, QPalette::Link);
    ReportComponentCreated(this);
}

void TxURLLabel::SetFontColor(const QColor& color) {
    m_fontColor = color;
    update();
}

void TxURLLabel::SetHotColor(const QColor& color) {
    m_hotColor = color;
    update();
}

void TxURLLabel::SetURLCommand(const QString& command) {
    // The tooltip follows the command only while it still equals the previous command, so a
    // tooltip set by hand is kept.
    if (toolTip() == m_urlCommand)
        setToolTip(command);
    m_urlCommand = command;
}

void TxURLLabel::SetShowAccelChar(bool on) {
    m_showAccelChar = on;
    // The mnemonic setting changes the measured text, so the size hint is renewed.
    updateGeometry();
    update();
}

QFont TxURLLabel::LinkFont() const {
    QFont linkFont = font();
    linkFont.setUnderline(true);
    return linkFont;
}

int TxURLLabel::Flags() const {
    return int(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0) |
           (m_showAccelChar ? int(Qt::TextShowMnemonic) : 0);
}

QSize TxURLLabel::sizeHint() const {
    // Empty text is measured as one blank so the label keeps a line's height; wrapping is masked
    // out so the hint is the single-line extent, plus one pixel each way.
    const QString shown = text().isEmpty() ? QStringLiteral(" ") : text();
    const QRect bounds =
        QFontMetrics(LinkFont())
            .boundingRect(QRect(0, 0, kUnboundedWidth, kUnboundedWidth), Flags() & ~Qt::TextWordWrap, shown);
    return bounds.size() + QSize(1, 1);
}

void TxURLLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(LinkFont());
    if (isEnabled()) {
        // The hot colour marks both hover and keyboard focus; the style draws the focus frame over
        // the text.
        painter.setPen(m_mouseOver || hasFocus() ? m_hotColor : m_fontColor);
        painter.drawText(rect(), Flags(), text());
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
        return;
    }
    painter.setPen(BtnHighlight(palette()));
    painter.drawText(rect().translated(1, 1), Flags(), text());
    painter.setPen(BtnShadow(palette()));
    painter.drawText(rect(), Flags(), text());
}

void TxURLLabel::enterEvent(QEnterEvent* event) {
    m_mouseOver = true;
    update();
    QLabel::enterEvent(event);
}

void TxURLLabel::leaveEvent(QEvent* event) {
    m_mouseOver = false;
    update();
    QLabel::leaveEvent(event);
}

void TxURLLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    Activate();
}

// OnClick runs before the command is opened; with an empty command only OnClick runs.
void TxURLLabel::Activate() {
    if (OnClick)
        OnClick(this);
    if (!m_urlCommand.isEmpty())
        sys::ShellOpen(m_urlCommand);
}

void TxURLLabel::keyPressEvent(QKeyEvent* event) {
    // Return, Enter and Space activate the link and are consumed; other keys go to QLabel.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Activate();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

// Repainted so the colour and focus frame follow the focus.
void TxURLLabel::focusInEvent(QFocusEvent* event) {
    QLabel::focusInEvent(event);
    update();
}

void TxURLLabel::focusOutEvent(QFocusEvent* event) {
    QLabel::focusOutEvent(event);
    update();
}

void TxURLLabel::showEvent(QShowEvent* event) {
    // At the first show only, a label without a tooltip takes its URL command as tooltip.
    if (!m_loaded) {
        m_loaded = true;
        if (toolTip().isEmpty())
            setToolTip(m_urlCommand);
    }
    QLabel::showEvent(event);
}

} // namespace tp::controls
