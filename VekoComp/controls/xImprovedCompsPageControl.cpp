/*
 * Creates one corner widget holding a markup label and a button, and places it at the top right of
 * the tab row. Both visibility flags start false, and UpdateCorner applies them. When both flags
 * are off the whole corner widget is hidden.
 */
#include "xImprovedCompsPageControl.h"

#include "xComponentEvents.h"
#include "xHTMLLabel.h"
#include "xImprovedCompsButton.h"

#include <QHBoxLayout>

namespace tp::controls {

TxPageControlEx::TxPageControlEx(QWidget* parent) : QTabWidget(parent) {
    m_corner = new QWidget(this);
    auto* layout = new QHBoxLayout(m_corner);
    // A 2-pixel right margin keeps the button off the widget's edge.
    layout->setContentsMargins(0, 0, 2, 0);
    m_label = new TxHTMLLabel(m_corner);
    m_label->setObjectName(QStringLiteral("TabRightLabel"));
    m_button = new TxButton(m_corner);
    m_button->setObjectName(QStringLiteral("TabRightButton"));
    layout->addWidget(m_label);
    layout->addWidget(m_button);
    setCornerWidget(m_corner, Qt::TopRightCorner);
    UpdateCorner();
    ReportComponentCreated(this);
}

void TxPageControlEx::SetTabRightButtonVisible(bool on) {
    m_buttonVisible = on;
    UpdateCorner();
}

void TxPageControlEx::SetTabRightLabelVisible(bool on) {
    m_labelVisible = on;
    UpdateCorner();
}

void TxPageControlEx::UpdateCorner() {
    m_button->setVisible(m_buttonVisible);
    m_label->setVisible(m_labelVisible);
    // The corner is shown when at least one of its two parts is visible.
    m_corner->setVisible(m_buttonVisible || m_labelVisible);
}

} // namespace tp::controls
