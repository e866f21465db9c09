#pragma once
// TxDBGridFilterForm: the value list that drops down from a title's funnel button: "(select all)" and every
// value of the column, checked as the filter leaves them; "Ok" filters by the checked values.

#include <QFrame>
#include <functional>

class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

namespace tp::db {
class Field;
} // namespace tp::db

namespace tp::grid {

class TxDBGrid;

class TxDBGridFilterForm : public QFrame {
    Q_OBJECT
public:
    explicit TxDBGridFilterForm(TxDBGrid* grid);

    // Loads the column's values and shows the list under the point (global coordinates).
    void ShowForColumn(int column, const QPoint& globalPos);
    int Column() const { return m_column; }
    QListWidget* List() const { return m_list; }
    QPushButton* OkButton() const { return m_ok; }
    // The checked values (without "(select all)"); empty when "(select all)" is checked.
    QStringList CheckedValues() const;
    // Applies the checked values as the column's filter; false when refused (nothing applied).
    bool ApplyChecked();
    // "Filter...": hides the list and asks the column's condition (the list's values as text choices); a
    // condition given is applied as the list's would be.
    bool FilterClick();
    QToolButton* FilterButton() const { return m_filter; }
    // Asks the condition; the column's condition dialog unless a test replaces it. Empty: cancelled.
    std::function<QString(const db::Field& field, const QStringList& textChoices)> AskCondition;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    // "(select all)" checks or unchecks every value; a value makes it checked when all are.
    void ItemChanged(QListWidgetItem* changed);
    void ClearClick();

    TxDBGrid* m_grid;
    int m_column = -1;
    QListWidget* m_list;
    QCheckBox* m_addToFilter;
    QToolButton* m_clear;
    QToolButton* m_filter;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    bool m_updating = false;
};

} // namespace tp::grid
