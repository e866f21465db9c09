#pragma once
// The files installed with the program (data/ beside the executable or in the shared data folder) that are
// put into the program directory on first start when missing: the data-link templates and the demo with its
// configurations.

#include <QString>

namespace tp::app {

// The folder of installed program data: data/ in the program directory, else beside the executable, else
// <prefix>/share/tallyport/data for an executable installed into <prefix>/bin.
QString ProgramDataDir();

// Copies what is missing: data/udl_import/* to udlPath, data/demo/* (and its database, made from
// schema.sql) to <appDir>demo/, data/demo/*.cfg to cfgPath with {APPDIR} filled in. Nothing is overwritten.
void InstallProgramData(const QString& appDir, const QString& udlPath, const QString& cfgPath);

} // namespace tp::app
