#pragma once
// The legacy code page in which configuration files that are not UTF-8 are read and written: the
// --codepage option, else $TALLYPORT_CODEPAGE, else "CodePage=" in the section [Settings] of tallyport.ini
// in the program directory, else the locale's 8-bit code page, else windows-1252.

#include <QString>

namespace tp::app {

// Chooses the code page by that order and sets it (tp::sys::SetLegacyCodePage); returns its name, or an
// empty text with the reason in error when the chosen name is no code page.
QString ChooseLegacyCodePage(const QString& option, QString* error = nullptr);

} // namespace tp::app
