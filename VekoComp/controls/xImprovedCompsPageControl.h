#pragma once
// TxPageControlEx: a tab widget with an extra button and a markup label at the right end of the tab row.

#include "xHTMLLabel.h"
#include "xImprovedCompsButton.h"

#include <QTabWidget>

namespace tp::controls {

class TxPageControlEx : public QTabWidget {
    Q_OBJECT
public:
    explicit TxPageControlEx(QWidget* parent = nullptr);

    TxButton* TabRightButton() const { return button_; }
    bool TabRightButtonVisible() const { return buttonVisible_; }
    void SetTabRightButtonVisible(bool on);
    TxHTMLLabel* TabRightLabel() const { return label_; }
    bool TabRightLabelVisible() const { return labelVisible_; }
    void SetTabRightLabelVisible(bool on);

private:
    void UpdateCorner();

    QWidget* corner_;
    TxButton* button_;
    TxHTMLLabel* label_;
    bool buttonVisible_ = false;
    bool labelVisible_ = false;
};

} // namespace tp::controls
