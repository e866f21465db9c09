#pragma once
// Small parts the grid's dialogs share.

#include <QDate>
#include <QPushButton>
#include <functional>

class QMenu;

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

} // namespace tp::grid
