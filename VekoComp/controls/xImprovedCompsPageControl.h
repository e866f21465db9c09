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

    TxButton* TabRightButton() const { return m_button; }
    bool TabRightButtonVisible() const { return m_buttonVisible; }
    void SetTabRightButtonVisible(bool on);
    TxHTMLLabel* TabRightLabel() const { return m_label; }
    bool TabRightLabelVisible() const { return m_labelVisible; }
    void SetTabRightLabelVisible(bool on);

private:
    void UpdateCorner();

    QWidget* m_corner;
    TxButton* m_button;
    TxHTMLLabel* m_label;
    bool m_buttonVisible = false;
    bool m_labelVisible = false;
};

} // namespace tp::controls
