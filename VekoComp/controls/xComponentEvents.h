#pragma once
// The general events every component of the library reports to the global configuration hook: 1101 after
// construction and, for widgets, 1102 when first shown (the point at which a window has finished loading).

class QObject;

namespace tp::controls {

// Reports 1101 for the component now and, when it is a widget, 1102 at its first show.
void ReportComponentCreated(QObject* component);

} // namespace tp::controls
