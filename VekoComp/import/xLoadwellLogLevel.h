#pragma once
// The levels of the engine's log callback: which kind of line a text is. The batch driver's log filter, the
// run log and the tests read them by these names.

namespace tp::import {

enum TLogLevel : int {
    llBlank = 0,      // plain blank separator lines
    llPassStart = 1,  // the time-stamped start of a pass ("Checking of data", "Import of data")
    llProgress = 2,   // progress: the percentage as text
    llResults = 5,    // the time-stamped result headings and the totals lines
    llResultLine = 6, // "#RESULT#: Total=...;"
    llUpdateLog = 7,  // the whole update log as one text
    llNotFound = 9,   // the not-found heading and records of the check pass, source warnings
    llError = 10,     // errors, failure headings and "Action aborted."
};

} // namespace tp::import
