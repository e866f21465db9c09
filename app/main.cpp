// tallyport: the program with its main window. `tallyport /autorun /cfg=NAME` runs a configuration
// unattended (also without a display, QT_QPA_PLATFORM=offscreen) and ends with the exit code of
// tallyport-run: 0 clean, 1 the run logged errors, 2 the run could not start.

#include "AppDir.h"
#include "CommandLine.h"
#include "ErrorBox.h"
#include "MemoryTuning.h"
#include "Screenshots.h"
#include "f_main.h"
#include "xDBExportForm.h"
#include "xLoadwell.h"
#include "xLoadwellSetting.h"
#include "xLoadwellWindow.h"
#include "xProgress.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>

namespace {

// Modal boxes need someone to answer them; without a screen the texts go to standard error.
bool hasScreen() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

} // namespace

int main(int argc, char** argv) {
    tp::sys::TuneMemoryForLargeData();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallyport"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tallyport"));
    QApplication::setApplicationVersion(QStringLiteral(TALLYPORT_VERSION));

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    QString screenshotDir;
    const qsizetype screenshot = arguments.indexOf(QStringLiteral("--screenshot"));
    if (screenshot >= 0 && screenshot + 1 < arguments.size()) {
        screenshotDir = arguments.at(screenshot + 1);
        arguments.remove(screenshot, 2);
    }
    for (const tp::app::CommandLineAction& action : tp::app::ParseCommandLine(arguments)) {
        if (action.kind == tp::app::CommandLineAction::Home)
            tp::sys::SetAppDir(QDir(action.value).absolutePath());
    }

    if (hasScreen()) {
        tp::sys::InstallMessageBoxes();
        tp::exporting::InstallDesktopActionAfter();
    }
    tp::import::RegisterImportWizard();
    tp::import::SetDefaultProgressDisplay(
        [](const QString& text, int percent, const std::function<void()>& abort) {
            auto* owner = qobject_cast<QWidget*>(tp::import::LoadwellSetting().AutoRun_OwnerForm);
            tp::controls::ShowProgress(text, owner, percent, abort);
        });

    tp::app::TMain main(arguments);
    main.show();
    if (!screenshotDir.isEmpty())
        return tp::app::SaveScreenshots(main, screenshotDir) ? 0 : 1;
    app.exec();
    return main.ExitCode();
}
