#pragma once
// TxComboBoxEx: an editable combo box that raises OnUpdateTimer a set delay after the text stops changing
// (at once when an item is picked from the list), keeps a history of texts and widens its drop-down list.

#include <QComboBox>
#include <QTimer>
#include <functional>

namespace tp::controls {

class TxComboBoxEx : public QComboBox {
    Q_OBJECT
public:
    explicit TxComboBoxEx(QWidget* parent = nullptr);

    std::function<void(TxComboBoxEx* sender)> OnUpdateTimer;
    // Asked to fill the items before the list drops down.
    std::function<void(TxComboBoxEx* sender)> OnUpdateLoadItems;

    int UpdateTimerDelay() const { return m_delay; }
    void SetUpdateTimerDelay(int ms) { m_delay = ms; }
    bool DropDownAutoWidth() const { return m_dropDownAutoWidth; }
    void SetDropDownAutoWidth(bool on) { m_dropDownAutoWidth = on; }
    int DropDownMaxWidth() const { return m_dropDownMaxWidth; }
    void SetDropDownMaxWidth(int width) { m_dropDownMaxWidth = width; }

    // Adds the trimmed text (the current text when none is given) when it is longer than one character and
    // not listed yet; returns whether it was added.
    bool AddTextToItems(const QString& text = QString());
    // Removes the trimmed text (the current text when none is given) from the items.
    bool RemoveTextFromItems(const QString& text = QString());
    // The width the drop-down list gets: its widest item, at most DropDownMaxWidth, at least the box's width.
    int DropDownWidth() const;
    bool UpdatePending() const { return m_timer.isActive(); }

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void TextEdited();
    void Fire();

    QTimer m_timer;
    int m_delay = 0;
    bool m_dropDownAutoWidth = true;
    int m_dropDownMaxWidth = 600;
    bool m_enterPressed = false;
};

} // namespace tp::controls
