#pragma once
// The program directory from which every path of the system starts.

#include <QString>

namespace tp::sys {

// The directory of the program's own files (config/, log/, udl_import/) with a trailing "/": the directory
// set by SetAppDir; else, for a program installed into <prefix>/bin (<prefix>/share/tallyport/data exists,
// no data/ beside the program file), the user's data folder (UserDataDir); else the program file's
// directory (the build tree, a copied program folder). The case of the path is kept on file systems that tell
// cases apart; on Windows it is lower-cased.
QString GetAppDir();

// Makes dir the program directory (--home, /home=); an empty text returns to the default above.
void SetAppDir(const QString& dir);

// Whether programDir is an installed program's folder: <prefix>/bin beside <prefix>/share/tallyport/data,
// without a data/ folder of its own.
bool IsInstalledLayout(const QString& programDir);

// The user's data folder of an installed program: $XDG_DATA_HOME/tallyport (~/.local/share/tallyport),
// shared by the window and the command-line programs.
QString UserDataDir();

// The folder of installed files beside the executables' folder: <prefix>/<kind>/tallyport for the
// executable in <prefix>/bin (kind "share" or "lib").
QString InstalledDir(const QString& kind);

// For an installed program whose reader process lies in the library folder rather than beside it, points
// $TALLYPORT_READER at it (unless that is set already), so that the program and its children find it.
void LocateInstalledReader();

// The program file's base name ("tallyport"), used for its default settings file.
QString GetAppBaseName();

} // namespace tp::sys
