#pragma once
// The --screenshot mode of the program: pictures of the main window's four tabs for the documentation.

#include <QString>

namespace tp::app {

class TMain;

// Loads the demo configuration (when listed and none is loaded), runs it once so that the log pane shows
// a run, and saves a PNG of each tab into dir. False when a picture could not be written.
bool SaveScreenshots(TMain& main, const QString& dir);

} // namespace tp::app
