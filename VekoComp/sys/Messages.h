#pragma once
// The channel through which non-visual code shows the system's messages and error boxes. A window
// program installs modal boxes (InstallMessageBoxes of tp_sys_gui); without them, and in unattended
// runs, the texts go to standard error. Tests and the batch driver may set their own hooks.

#include <QString>
#include <functional>

namespace tp::sys {

// A plain message box with the text ("Error during saving file "%s"." and the like).
void ShowMessage(const QString& text);

// The system's error box: a warning beep, then a modal box with an optional bold heading above
// "Error description:" and the message.
void ShowErrorBox(const QString& heading, const QString& message);

// The text of the error box as plain lines: heading (when given), "Error description:", the message.
QString ErrorBoxText(const QString& heading, const QString& message);

// The system's warning sound (a beep where a window exists; nothing without one).
void Beep();

using MessageHook = std::function<void(const QString& text)>;
using ErrorBoxHook = std::function<void(const QString& heading, const QString& message)>;

// Replace the way messages and error boxes are shown; an empty hook restores standard error.
// Each returns the previous hook.
MessageHook SetMessageHook(MessageHook hook);
ErrorBoxHook SetErrorBoxHook(ErrorBoxHook hook);
std::function<void()> SetBeepHook(std::function<void()> hook);

} // namespace tp::sys
