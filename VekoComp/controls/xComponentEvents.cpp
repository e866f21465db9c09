/*
 * Reports the library's "component created" general event for any object at once, and for widgets
 * attaches a helper that reports "component loaded" at the first show. The helper is a child of
 * its widget, watches the widget's events, and on Show detaches itself before scheduling its own
 * deletion.
 */
#include "xComponentEvents.h"

#include "VekoCompGlobalCfg.h"

#include <QEvent>
#include <QWidget>

namespace tp::controls {

namespace {

// Waits for the first show of its widget, reports 1102 and removes itself.
class LoadedReporter : public QObject {
public:
    explicit LoadedReporter(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            VekoCompConfig().DoVekoCompGeneralEventSimple(watched, GeneralEvent::ComponentLoaded);
            deleteLater();
        }
        // Returning false lets every event, the Show included, reach the widget unchanged.
        return false;
    }
};

} // namespace

void ReportComponentCreated(QObject* component) {
    VekoCompConfig().DoVekoCompGeneralEventSimple(component, GeneralEvent::ComponentCreated);
    if (auto* widget = qobject_cast<QWidget*>(component))
        new LoadedReporter(widget);
}

} // namespace tp::controls
