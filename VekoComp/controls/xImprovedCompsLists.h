#pragma once
// TxListBox and TxCheckListBox: list boxes with the selected item's text at hand; the check list can
// toggle an item's check mark by a click or double click anywhere on the item. TxStringsHolder keeps a
// string list for its window.

#include <QListWidget>
#include <QStringList>
#include <functional>

namespace tp::controls {

class TxListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TxListBox(QWidget* parent = nullptr);
    // The text of the current item, empty when none is selected.
    QString SelectedItemText() const;
};

enum class TCheckboxUpdateMode { chmCheckboxClick, chmItemClick, chmItemDblClick };

class TxCheckListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TxCheckListBox(QWidget* parent = nullptr);

    // Raised when an item's check mark changes by the mouse or the keyboard.
    std::function<void(TxCheckListBox* sender, int index)> OnClickCheck;

    TCheckboxUpdateMode CheckboxUpdateMode() const { return m_mode; }
    void SetCheckboxUpdateMode(TCheckboxUpdateMode mode) { m_mode = mode; }

    // Adds a checkable item; returns its index.
    int AddItem(const QString& text, bool checked = false);
    bool Checked(int index) const;
    void SetChecked(int index, bool on);
    int CheckedCount() const;
    QString SelectedItemText() const;
    bool SelectedItemChecked() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void Toggle(QListWidgetItem* item);

    TCheckboxUpdateMode m_mode = TCheckboxUpdateMode::chmCheckboxClick;
    QListWidgetItem* m_pressedItem = nullptr;
    Qt::CheckState m_pressedState = Qt::Unchecked;
    bool m_toggling = false;
};

class TxStringsHolder : public QObject {
    Q_OBJECT
public:
    explicit TxStringsHolder(QObject* parent = nullptr);
    QStringList Strings;
};

} // namespace tp::controls
