#pragma once
// The program's one progress window: a small tool window with a text, an optional progress bar and an
// optional "Abort" link, shown, updated and freed through ShowProgress.

#include <QString>
#include <functional>

class QWidget;

namespace tp::controls {

// Shows the text in the progress window, creating the window at first use; centred over the owner when one
// is given. A percent of 0 or more shows the progress bar, an abort handler the "Abort" link (a click calls
// it); without a handler the wait cursor is shown. Every call repaints the window and processes pending
// events. An empty text hides and frees the window and restores the cursor.
void ShowProgress(const QString& text, QWidget* owner = nullptr, int percent = -1,
                  std::function<void()> onAbort = {});

// The progress window while it is shown, else null.
QWidget* ProgressWindow();

} // namespace tp::controls
