#pragma once
// The --screenshot mode of the program: pictures of the main window and the import wizard for the
// documentation.

#include <QString>

namespace tp::app {

class TMain;

// Loads the demo configuration (when listed and none is loaded), runs it once so that the log pane shows
// a run, and saves a PNG of each tab into dir, then the import wizard's pages, the data viewer (sorted,
// filtered, with its footer and a selection), then the window while a run is in progress, after "Select file"
// with the demo workbook, the About box and the window at a small size. False when a picture could not be
// written.
bool SaveScreenshots(TMain& main, const QString& dir);
// Opens the import wizard on the loaded configuration, walks its five pages (running the import once) and
// saves a PNG of each into dir, then the memo and picture viewers and the grid's dialogs.
bool SaveWizardScreenshots(TMain& main, const QString& dir);

} // namespace tp::app
