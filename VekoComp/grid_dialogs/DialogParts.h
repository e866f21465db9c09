#pragma once
// Small parts the grid's dialogs share.

#include <QPushButton>

namespace tp::grid {

// A push button that Enter in another control does not press.
inline QPushButton* DialogButton(const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setAutoDefault(false);
    return button;
}

} // namespace tp::grid
