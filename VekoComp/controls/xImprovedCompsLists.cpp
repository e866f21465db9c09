/*
 * Gives both list boxes the text of the selected item. The check list reports check changes
 * through OnClickCheck and, depending on its mode, toggles an item on a left release over the item
 * that was pressed or on a left double click. The press handler records the item and its check
 * state, so the release handler can tell whether the standard check-box click has already changed
 * it. TxStringsHolder only holds a public string list.
 */
#include "xImprovedCompsLists.h"

#include "xComponentEvents.h"

#include <QMouseEvent>

namespace tp::controls {

TxListBox::TxListBox(QWidget* parent) : QListWidget(parent) {
    ReportComponentCreated(this);
}

QString TxListBox::SelectedItemText() const {
    const QListWidgetItem* item = currentItem();
    // The current item can stay set after the selection is cleared, so isSelected is checked as
    // well.
    return item && item->isSelected() ? item->text() : QString();
}

TxCheckListBox::TxCheckListBox(QWidget* parent) : QListWidget(parent) {
    connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!m_toggling && OnClickCheck)
            OnClickCheck(this, row(item));
    });
    ReportComponentCreated(this);
}

int TxCheckListBox::AddItem(const QString& text, bool checked) {
    auto* item = new QListWidgetItem(text, this);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return row(item);
}

bool TxCheckListBox::Checked(int index) const {
    const QListWidgetItem* it = item(index);
    return it && it->checkState() == Qt::Checked;
}

void TxCheckListBox::SetChecked(int index, bool on) {
    if (QListWidgetItem* it = item(index)) {
        // The flag is held around the change so that SetChecked does not raise OnClickCheck
        // through the itemChanged handler.
        m_toggling = true;
        it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        m_toggling = false;
    }
}

int TxCheckListBox::CheckedCount() const {
    int checked = 0;
    for (int i = 0; i < count(); ++i)
        checked += Checked(i) ? 1 : 0;
    return checked;
}

QString TxCheckListBox::SelectedItemText() const {
    const QListWidgetItem* it = currentItem();
    return it && it->isSelected() ? it->text() : QString();
}

bool TxCheckListBox::SelectedItemChecked() const {
    const QListWidgetItem* it = currentItem();
    return it && it->isSelected() && it->checkState() == Qt::Checked;
}

void TxCheckListBox::Toggle(QListWidgetItem* it) {
    // Items that are disabled or not checkable are left alone, as a click on their check box would
    // leave them.
    if (!it || !(it->flags() & Qt::ItemIsEnabled) || !(it->flags() & Qt::ItemIsUserCheckable))
        return;
    it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void TxCheckListBox::mousePressEvent(QMouseEvent* event) {
    // The pressed item and its state are kept for mouseReleaseEvent to compare against.
    m_pressedItem = itemAt(event->position().toPoint());
    m_pressedState = m_pressedItem ? m_pressedItem->checkState() : Qt::Unchecked;
    QListWidget::mousePressEvent(event);
}

void TxCheckListBox::mouseReleaseEvent(QMouseEvent* event) {
    QListWidget::mouseReleaseEvent(event);
    // The base class runs first, so a click on the check box itself has already flipped the state.
    // The toggle below runs only when the state still equals the one seen at press, so one click
    // never flips an item twice.
    QListWidgetItem* it = itemAt(event->position().toPoint());
    // A click outside the check box leaves the state as it was; this mode toggles it then.
    if (m_mode == TCheckboxUpdateMode::chmItemClick && event->button() == Qt::LeftButton && it &&
        it == m_pressedItem && it->checkState() == m_pressedState)
        Toggle(it);
    // Cleared so that a later release with no press on this list cannot match a stale item.
    m_pressedItem = nullptr;
}

void TxCheckListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    // The base handling runs first; Toggle ignores a null item when the double click hit empty
    // space.
    if (m_mode == TCheckboxUpdateMode::chmItemDblClick && event->button() == Qt::LeftButton)
        Toggle(itemAt(event->position().toPoint()));
}

TxStringsHolder::TxStringsHolder(QObject* parent) : QObject(parent) {
    ReportComponentCreated(this);
}

} // namespace tp::controls
