#pragma once
// The import engine's own texts.

#include <QCoreApplication>

namespace tp::import::strings {

inline QString UnknownField() {
    return QCoreApplication::translate("xLoadwell", "Unknown field \"%1\" in row no. %2");
}
inline QString UnknownCommand() {
    return QCoreApplication::translate("xLoadwell", "Unknown command \"%1\" in row no. %2");
}
inline QString CalcErrors() {
    return QCoreApplication::translate(
        "xLoadwell", "Calculation definition contains errors. Invalid rows will be ignored.");
}
inline QString Ok() {
    return QCoreApplication::translate("xLoadwell", "Ok");
}

} // namespace tp::import::strings
