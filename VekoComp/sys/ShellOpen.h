#pragma once
// Opening a file or address with the desktop's default action.

#include <QString>

namespace tp::sys {

// Opens the file or address; a failure shows the error box "Cannot open file "%s"." and returns false.
bool ShellOpen(const QString& fileOrAddress);

} // namespace tp::sys
