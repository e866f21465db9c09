#pragma once
// Modal message and error boxes for window programs, installed as the hooks of Messages.h.

#include "Messages.h"

namespace tp::sys {

// Makes ShowMessage and ShowErrorBox show modal boxes and Beep sound the warning beep.
void InstallMessageBoxes();

} // namespace tp::sys
