#pragma once
// Finds a control of a window the way a user does: by its shown text or its accessible name.

#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

namespace tp::test {

template <class W> W* ControlByText(QWidget& form, const QString& text) {
    for (W* w : form.findChildren<W*>()) {
        if (w->text() == text)
            return w;
    }
    ADD_FAILURE() << "no control " << text.toStdString();
    return nullptr;
}

template <class W> W* ControlByName(QWidget& form, const QString& accessibleName) {
    for (W* w : form.findChildren<W*>()) {
        if (w->accessibleName() == accessibleName)
            return w;
    }
    ADD_FAILURE() << "no control " << accessibleName.toStdString();
    return nullptr;
}

} // namespace tp::test
