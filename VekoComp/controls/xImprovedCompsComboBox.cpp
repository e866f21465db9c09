/*
 * An editable combo box that debounces its text: each edit restarts a single-shot timer whose
 * timeout calls OnUpdateTimer, while picking an item stops the timer and calls it at once. Before
 * the list opens, OnUpdateLoadItems may refill the items and the list's minimum width is set from
 * the widest item.
 */
#include "xImprovedCompsComboBox.h"

#include "xComponentEvents.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

namespace tp::controls {

TxComboBoxEx::TxComboBoxEx(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // NoInsert keeps Enter from adding the typed text as an item; the history grows through
    // AddTextToItems.
    setInsertPolicy(QComboBox::NoInsert);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TxComboBoxEx::Fire);
    connect(this, &QComboBox::editTextChanged, this, &TxComboBoxEx::TextEdited);
    connect(this, &QComboBox::activated, this, [this] {
        m_timer.stop();
        Fire();
    });
    ReportComponentCreated(this);
}

void TxComboBoxEx::TextEdited() {
    // m_enterPressed is set only while the base class handles Return or Enter, so a text change
    // made by that key starts no timer.
    if (m_enterPressed)
        return;
    m_timer.start(qMax(0, m_delay));
}

void TxComboBoxEx::Fire() {
    if (OnUpdateTimer)
        OnUpdateTimer(this);
}

void TxComboBoxEx::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    m_enterPressed = enter;
    QComboBox::keyPressEvent(event);
    m_enterPressed = false;
}

bool TxComboBoxEx::AddTextToItems(const QString& text) {
    const QString value = (text.isEmpty() ? currentText() : text).trimmed();
    // Example: " ab " is trimmed to "ab" and added once; "a" or an exact, case-sensitive duplicate
    // is refused.
    if (value.size() <= 1 || findText(value, Qt::MatchFixedString | Qt::MatchCaseSensitive) >= 0)
        return false;
    // Adding the first item makes it current and replaces the edit text, so the text shown before
    // is put back.
    const QString shown = currentText();
    addItem(value);
    setEditText(shown);
    return true;
}

bool TxComboBoxEx::RemoveTextFromItems(const QString& text) {
    const QString value = (text.isEmpty() ? currentText() : text).trimmed();
    const int index = findText(value, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index < 0)
        return false;
    const QString shown = currentText();
    removeItem(index);
    setEditText(shown);
    return true;
}

int TxComboBoxEx::DropDownWidth() const {
    int widest = 0;
    const QFontMetrics fm(view()->font());
    for (int i = 0; i < count(); ++i)
        widest = qMax(widest, fm.horizontalAdvance(itemText(i)));
    // Example: widest item 200 px, average character 7 px, scroll bar 17 px gives 231; with
    // maximum 600 and a box 150 wide the list gets 231.
    widest += 2 * fm.averageCharWidth() + view()->verticalScrollBar()->sizeHint().width();
    return qMax(width(), qMin(widest, m_dropDownMaxWidth));
}

void TxComboBoxEx::showPopup() {
    if (OnUpdateLoadItems)
        OnUpdateLoadItems(this);
    if (m_dropDownAutoWidth)
        view()->setMinimumWidth(DropDownWidth());
    QComboBox::showPopup();
}

} // namespace tp::controls
