/*
 * Builds the period popup menu of the grid dialogs and writes one field value into the current
 * record, returning a database refusal as text.
 */
#include "DialogParts.h"

#include "DbError.h"
#include "Field.h"
#include "QueryDataSet.h"
#include "xDBPeriod.h"

#include <QMenu>

namespace tp::grid {

QMenu* NewPeriodMenu(QWidget* parent,
                     const std::function<void(const QDate& first, const QDate& last)>& choose) {
    auto* menu = new QMenu(parent);
    QMenu* group = nullptr;
    // Consecutive items with the same Group share a submenu; a group met again after another one
    // gets a new submenu.
    for (const TPeriodItem& item : PeriodMenuItems(QDate::currentDate())) {
        if (!group || group->title() != item.Group)
            group = menu->addMenu(item.Group);
        if (item.SeparatorBefore)
            group->addSeparator();
        const auto chosen = [choose, item] {
            // The range is computed from the date when the item is triggered, not from the date
            // when the menu was built.
            const auto [first, last] = PeriodRange(item.Kind, item.Tag, QDate::currentDate());
            choose(first, last);
        };
        QObject::connect(group->addAction(item.Caption), &QAction::triggered, menu, chosen);
    }
    return menu;
}

QString WriteFieldValue(db::QueryDataSet& dataSet, db::Field& field, const QVariant& value) {
    const bool editing =
        dataSet.state() == db::DataSetState::Edit || dataSet.state() == db::DataSetState::Insert;
    try {
        if (!editing)
            dataSet.edit();
        field.setValue(value);
        if (!editing)
            dataSet.post();
    } catch (const db::DbError& e) {
        // Cancels only an edit begun here that is still open after the failure.
        if (!editing && dataSet.state() == db::DataSetState::Edit)
            dataSet.cancel();
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace tp::grid
