// tallyport: the program with its main window. `tallyport /autorun /cfg=NAME` runs a configuration
// unattended (also without a display, QT_QPA_PLATFORM=offscreen) and ends with the exit code of
// tallyport-run: 0 clean, 1 the run logged errors, 2 the run could not start.

#include "AppDir.h"
#include "CodePage.h"
#include "CommandLine.h"
#include "ErrorBox.h"
#include "MemoryTuning.h"
#include "Screenshots.h"
#include "TerminationSignals.h"
#include "f_main.h"
#include "xDBExportForm.h"
#include "xGlyphs.h"
#include "xProgress.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Modal boxes need someone to answer them; without a screen the texts go to standard error.
bool hasScreen() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

const char kUsage[] =
    "Usage: tallyport [OPTION]...\n"
    "The Tallyport window: configurations that load the rows of a source table into a target database.\n"
    "\n"
    "  /autorun            run the configuration of /cfg= unattended and close the window\n"
    "  /cfg=NAME           load the configuration NAME of the configuration folder\n"
    "  /delay=SECONDS      wait before an unattended run (default 3)\n"
    "  /home=DIR           program directory holding config/, log/ and udl_import/ (default: the\n"
    "                      program's folder; ~/.local/share/tallyport when installed)\n"
    "  /codepage=NAME      code page of configuration files that are not UTF-8 (default: "
    "$TALLYPORT_CODEPAGE,\n"
    "                      CodePage= in [Settings] of DIR/tallyport.ini, the locale's, windows-1252)\n"
    "  --version           print the version\n"
    "  --help              print this text\n"
    "Options may also be written with \"-\" or \"--\". Without a display the window runs offscreen.\n"
    "Exit code: 0 no error, 1 the run logged errors, 2 the run could not start.\n";

// Compares the raw argv entries from index 1 on, exactly and case-sensitively, against each of the
// names; any hit returns true. It needs no Qt object, so it works before a QApplication exists.
bool asked(int argc, char** argv, std::initializer_list<const char*> names) {
    for (int i = 1; i < argc; ++i) {
        for (const char* name : names) {
            if (std::strcmp(argv[i], name) == 0)
                return true;
        }
    }
    return false;
}

// A window started where there is no display (cron, a service) runs offscreen instead of ending.
void UseOffscreenWithoutDisplay() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // Only when none of the three variables is set is the platform forced: a QT_QPA_PLATFORM
    // chosen by the user is kept. It has to run before the QApplication is built, because the
    // platform plugin is chosen when it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
}

} // namespace

int main(int argc, char** argv) {
    // Help and version are answered from the raw arguments before memory tuning, the offscreen
    // choice or the QApplication, so they print and return 0 even where no window could be made.
    if (asked(argc, argv, {"--help", "-h", "/?", "-?", "/help"})) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (asked(argc, argv, {"--version", "-v", "/version"})) {
        std::printf("tallyport %s\n", TALLYPORT_VERSION);
        return 0;
    }
    tp::sys::TuneMemoryForLargeData();
    UseOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallyport"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tallyport"));
    QApplication::setApplicationVersion(QStringLiteral(TALLYPORT_VERSION));
    tp::sys::LocateInstalledReader();
    QApplication::setWindowIcon(tp::controls::ApplicationIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("tallyport"));

    // The program name is dropped; the rest goes to ParseCommandLine and to TMain.
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    QString screenshotDir;
    // "--screenshot DIR" is taken out as a pair, so neither ParseCommandLine nor TMain sees it. A
    // trailing "--screenshot" with no value after it is left in the list.
    const qsizetype screenshot = arguments.indexOf(QStringLiteral("--screenshot"));
    if (screenshot >= 0 && screenshot + 1 < arguments.size()) {
        screenshotDir = arguments.at(screenshot + 1);
        arguments.remove(screenshot, 2);
    }
    QString codePage;
    // Home is applied before ChooseLegacyCodePage because the default code page can come from
    // tallyport.ini in the program directory. A later CodePage action replaces an earlier one.
    for (const tp::app::CommandLineAction& action : tp::app::ParseCommandLine(arguments)) {
        if (action.kind == tp::app::CommandLineAction::Home)
            tp::sys::SetAppDir(QDir(action.value).absolutePath());
        if (action.kind == tp::app::CommandLineAction::CodePage)
            codePage = action.value;
    }
    QString codePageError;
    // An empty result means no usable code page. The message goes to standard error and the
    // program ends with 2, the "could not start" code, before any window is made.
    if (tp::app::ChooseLegacyCodePage(codePage, &codePageError).isEmpty()) {
        std::fprintf(stderr, "%s\n", codePageError.toUtf8().constData());
        return 2;
    }

    // Called only after the QApplication exists, since the platform name is only known then.
    if (hasScreen()) {
        tp::sys::InstallMessageBoxes();
    }

    tp::app::TMain main(arguments);
    tp::sys::TerminationSignals terminations;
    // The first termination request asks the window to end through Terminate. A second request
    // ends the process at once with 130: _Exit runs no destructors and no atexit handlers.
    QObject::connect(&terminations, &tp::sys::TerminationSignals::requested, &main, [&main](int count) {
        if (count > 1)
            std::_Exit(130);
        main.Terminate();
    });
    main.show();
    // Screenshot mode returns without entering the event loop: 0 when SaveScreenshots succeeds, 1
    // otherwise.
    if (!screenshotDir.isEmpty())
        return tp::app::SaveScreenshots(main, screenshotDir) ? 0 : 1;
    app.exec();
    // The exit code is read from the window only after the event loop has ended.
    return main.ExitCode();
}
