#pragma once
// Starts a batch file or script the way the platform starts one, without waiting for it: on Windows
// through the command interpreter; elsewhere the file itself when it is executable, else "/bin/sh FILE".
// It runs in the program's current directory, without parameters.

#include <QString>

namespace tp::sys {

// Starts the script detached; false with the reason in error when it could not be started. With an
// output file, the script's standard output and error are appended to it instead of the program's.
bool StartScript(const QString& path, QString* error = nullptr, const QString& outputFile = QString());

} // namespace tp::sys
