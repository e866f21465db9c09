#pragma once
// Modal message and error boxes for window programs, installed as the hooks of Messages.h.

#include "Messages.h"

namespace tp::sys {

// Makes ShowMessage and ShowErrorBox show modal boxes (with a beep for the error box).
void InstallMessageBoxes();

} // namespace tp::sys
