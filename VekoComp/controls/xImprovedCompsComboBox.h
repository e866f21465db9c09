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

    int UpdateTimerDelay() const { return delay_; }
    void SetUpdateTimerDelay(int ms) { delay_ = ms; }
    bool DropDownAutoWidth() const { return dropDownAutoWidth_; }
    void SetDropDownAutoWidth(bool on) { dropDownAutoWidth_ = on; }
    int DropDownMaxWidth() const { return dropDownMaxWidth_; }
    void SetDropDownMaxWidth(int width) { dropDownMaxWidth_ = width; }

    // Adds the trimmed text (the current text when none is given) when it is longer than one character and
    // not listed yet; returns whether it was added.
    bool AddTextToItems(const QString& text = QString());
    // Removes the trimmed text (the current text when none is given) from the items.
    bool RemoveTextFromItems(const QString& text = QString());
    // The width the drop-down list gets: its widest item, at most DropDownMaxWidth, at least the box's width.
    int DropDownWidth() const;
    bool UpdatePending() const { return timer_.isActive(); }

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void TextEdited();
    void Fire();

    QTimer timer_;
    int delay_ = 0;
    bool dropDownAutoWidth_ = true;
    int dropDownMaxWidth_ = 600;
    bool enterPressed_ = false;
};

} // namespace tp::controls
