#pragma once
// The system's error box: a warning beep, then a modal box with an optional bold heading above
// "Error description:" and the message.

#include <QString>
#include <functional>

namespace tp::sys {

// Shows the error box, or hands it to the hook when one is set (unattended runs and tests).
void ShowErrorBox(const QString& heading, const QString& message);

// The text of the box as plain lines: heading (when given), "Error description:", the message.
QString ErrorBoxText(const QString& heading, const QString& message);

using ErrorBoxHook = std::function<void(const QString& heading, const QString& message)>;
// Replaces the modal box; an empty hook restores it. Returns the previous hook.
ErrorBoxHook SetErrorBoxHook(ErrorBoxHook hook);

} // namespace tp::sys
