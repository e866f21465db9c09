#pragma once
// Small parts the grid's dialogs share.

#include <QDate>
#include <QPushButton>
#include <functional>

class QMenu;
class QVariant;

namespace tp::db {
class Field;
class QueryDataSet;
} // namespace tp::db

namespace tp::grid {

// A push button that Enter in another control does not press.
inline QPushButton* DialogButton(const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setAutoDefault(false);
    return button;
}

// The "Set period" menu: its groups and items; an item passes the first and last day of its period.
QMenu* NewPeriodMenu(QWidget* parent,
                     const std::function<void(const QDate& first, const QDate& last)>& choose);

// Writes a value into a field of the dataset's current record: only assigned while the record is edited
// already (its own post writes it), else through edit and post. Returns the table's refusal, with the edit
// begun here cancelled, or an empty text.
QString WriteFieldValue(db::QueryDataSet& dataSet, db::Field& field, const QVariant& value);

} // namespace tp::grid
