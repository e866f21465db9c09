#include "xImprovedCompsPageControl.h"

#include "xComponentEvents.h"
#include "xHTMLLabel.h"
#include "xImprovedCompsButton.h"

#include <QHBoxLayout>

namespace tp::controls {

TxPageControlEx::TxPageControlEx(QWidget* parent) : QTabWidget(parent) {
    corner_ = new QWidget(this);
    auto* layout = new QHBoxLayout(corner_);
    layout->setContentsMargins(0, 0, 2, 0);
    label_ = new TxHTMLLabel(corner_);
    label_->setObjectName(QStringLiteral("TabRightLabel"));
    button_ = new TxButton(corner_);
    button_->setObjectName(QStringLiteral("TabRightButton"));
    layout->addWidget(label_);
    layout->addWidget(button_);
    setCornerWidget(corner_, Qt::TopRightCorner);
    UpdateCorner();
    ReportComponentCreated(this);
}

void TxPageControlEx::SetTabRightButtonVisible(bool on) {
    buttonVisible_ = on;
    UpdateCorner();
}

void TxPageControlEx::SetTabRightLabelVisible(bool on) {
    labelVisible_ = on;
    UpdateCorner();
}

void TxPageControlEx::UpdateCorner() {
    button_->setVisible(buttonVisible_);
    label_->setVisible(labelVisible_);
    corner_->setVisible(buttonVisible_ || labelVisible_);
}

} // namespace tp::controls
