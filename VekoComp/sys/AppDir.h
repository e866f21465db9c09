#pragma once
// The program directory from which every path of the system starts.

#include <QString>

namespace tp::sys {

// The directory of the program file with a trailing "/". The case of the path is kept on file systems
// that tell cases apart; on Windows it is lower-cased. A directory set by SetAppDir takes its place.
QString GetAppDir();

// Makes dir the program directory (the runner's --home); an empty text returns to the program file's.
void SetAppDir(const QString& dir);

// The program file's base name ("tallyport"), used for its default settings file.
QString GetAppBaseName();

} // namespace tp::sys
