#include "xHTMLLabelAnchors.h"

#include "xHTMLLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace tp::controls {

TxHTMLAnchorButton::TxHTMLAnchorButton(TxHTMLLabel* label, const QString& linkType, const QString& linkName,
                                       const QString& text)
    : QWidget(label), m_label(label), m_linkType(linkType), m_linkName(linkName), m_text(text) {
    // The label keeps its own hover and click handling: the mouse passes through.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(text);
    setToolTip(label->toolTip());
}

void TxHTMLAnchorButton::Activate() {
    // Goes by name, so of several anchors sharing a name the first one acts.
    m_label->ClickAnchor(m_linkName);
}

void TxHTMLAnchorButton::paintEvent(QPaintEvent*) {
    // Draws nothing but the focus frame, so the anchor's text shows through from the label
    // beneath.
    if (!hasFocus())
        return;
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

void TxHTMLAnchorButton::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Activate();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

namespace {

// The label's processed caption with CRs turned into blanks, every <...> tag removed and
// whitespace collapsed.
QString plainCaption(TxHTMLLabel* label) {
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString text = label->GetLabelText();
    text.replace(u'\r', u' ');
    return text.remove(tag).simplified();
}

class HTMLLabelAccessible : public QAccessibleWidget {
public:
    explicit HTMLLabelAccessible(TxHTMLLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString own = widget()->accessibleName();
            return own.isEmpty() ? plainCaption(static_cast<TxHTMLLabel*>(widget())) : own;
        }
        return QAccessibleWidget::text(t);
    }
};

class AnchorAccessible : public QAccessibleWidget {
public:
    explicit AnchorAccessible(TxHTMLAnchorButton* anchor) : QAccessibleWidget(anchor, QAccessible::Link) {}
    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString& action) override {
        // Queued, as buttons are pressed: an anchor that opens a modal dialog must not hold up the caller.
        if (action == pressAction())
            QMetaObject::invokeMethod(static_cast<TxHTMLAnchorButton*>(widget()),
                                      &TxHTMLAnchorButton::Activate, Qt::QueuedConnection);
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
    // Matched by the qualified class name the meta-object reports; for any other class nullptr
    // leaves the interface to other factories.
    if (className == QLatin1String("tp::controls::TxHTMLAnchorButton"))
        return new AnchorAccessible(static_cast<TxHTMLAnchorButton*>(object));
    if (className == QLatin1String("tp::controls::TxHTMLLabel"))
        return new HTMLLabelAccessible(static_cast<TxHTMLLabel*>(object));
    return nullptr;
}

} // namespace

void InstallHTMLLabelAccessibility() {
    // The static's initialiser runs once, so repeated calls install the factory only once.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace tp::controls
