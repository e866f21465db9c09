// tallyport-run: runs one configuration unattended, as the window does with /autorun, printing each line
// of the log to standard output and progress to standard error when it is a terminal.

#include "AppDir.h"
#include "CodePage.h"
#include "LogTime.h"
#include "MainModel.h"
#include "MemoryTuning.h"
#include "TerminationSignals.h"
#include "u_res.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// These values match the exit codes in the parser's description.
enum ExitCode { Clean = 0, RunErrors = 1, NotStarted = 2 };

// Progress is drawn only on a terminal; outside Unix this is always false, so no progress is shown
// there.
bool stderrIsTerminal() {
#ifdef Q_OS_UNIX
    return ::isatty(STDERR_FILENO);
#else
    return false;
#endif
}

// The configuration to run: a path to a .cfg file, or a name in the configuration folder.
QString resolveConfiguration(const QString& argument, const tp::app::TMainModel& model, bool& isPath) {
    // An argument with '/' or '\' is always a path. An argument that names an existing file is a
    // path only when the configuration folder does not also hold a file of that name. For example,
    // "daily.cfg" that exists in the working directory but not in CfgPath is a path; if it exists
    // in both, the name in the folder wins.
    const QFileInfo asPath(argument);
    isPath = argument.contains(u'/') || argument.contains(u'\\') ||
             (asPath.exists() && asPath.isFile() && !QFileInfo::exists(model.CfgPath + argument));
    if (isPath)
        return asPath.absoluteFilePath();
    // An empty result means the name was not found; main checks for that.
    return model.FindConfiguration(argument);
}

} // namespace

int main(int argc, char** argv) {
    // Both are called before the QCoreApplication is constructed.
    tp::sys::TuneMemoryForLargeData();
    tp::sys::CacheLocalTimeZone();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tallyport-run"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TALLYPORT_VERSION));
    tp::sys::LocateInstalledReader();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Runs one Tallyport configuration unattended and prints its log.\n"
                       "Exit code: 0 no error, 1 the run logged errors, 2 the run could not start.\n"
                       "Encrypted passwords need the key file of the account that saved them: "
                       "$TALLYPORT_KEY_FILE, else ~/.config/tallyport/secret.key (mode 0600)."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption home(
        QStringLiteral("home"),
        QStringLiteral("Program directory holding config/, log/ and udl_import/ (default: the "
                       "program's folder; ~/.local/share/tallyport when installed)."),
        QStringLiteral("DIR"));
    parser.addOption(home);
    const QCommandLineOption codePage(
        QStringLiteral("codepage"),
        QStringLiteral("Code page of configuration files that are not UTF-8 (default: $TALLYPORT_CODEPAGE, "
                       "CodePage= in [Settings] of DIR/tallyport.ini, the locale's, windows-1252)."),
        QStringLiteral("NAME"));
    parser.addOption(codePage);
    const QCommandLineOption check(QStringLiteral("check"),
                                   QStringLiteral("Runs the check pass only: prints the expected counts and "
                                                  "the check detail; writes nothing and runs no SQL, batch "
                                                  "file or mail."));
    parser.addOption(check);
    parser.addPositionalArgument(
        QStringLiteral("CONFIG"),
        QStringLiteral("Configuration: a name in DIR/config/ or a path to a .cfg file."));
    parser.process(app);
    // Anything but exactly one CONFIG prints the help text to standard error and gives 2.
    if (parser.positionalArguments().size() != 1) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.helpText()));
        return NotStarted;
    }
    // The directory is set before the code page is chosen, because the default code page can be
    // read from tallyport.ini in that directory.
    if (parser.isSet(home))
        tp::sys::SetAppDir(parser.value(home));
    QString codePageError;
    if (tp::app::ChooseLegacyCodePage(parser.value(codePage), &codePageError).isEmpty()) {
        // An unusable code page is reported on standard output, where the log lines go, and the
        // run does not start.
        std::fprintf(stdout, "%s\n", codePageError.toUtf8().constData());
        return NotStarted;
    }

    tp::app::TMainModel model;
    model.AutoRun = true;
    // Each log line is flushed at once, so a pipe or a log collector sees lines as they are added.
    QObject::connect(&model.Log, &tp::app::LogPane::lineAdded, [](const QString& line) {
        std::fprintf(stdout, "%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    });
    if (stderrIsTerminal()) {
        QObject::connect(&model, &tp::app::TMainModel::progressTextChanged, [](const QString& text) {
            // The leading '\r' returns to the start of the line, and padding to 60 columns blanks
            // what is left of a longer earlier text. The trailing '\r' puts the cursor back at the
            // start, so the next output overwrites the progress line.
            std::fprintf(stderr, "\r%-60s\r", text.toUtf8().constData());
            std::fflush(stderr);
        });
    }
    tp::sys::TerminationSignals terminations;
    // The first request aborts the run through the model, which still reaches the saves and the
    // exit code below. A second request ends the process at once with 130.
    QObject::connect(&terminations, &tp::sys::TerminationSignals::requested, [&model](int count) {
        if (count > 1)
            std::_Exit(130);
        model.Abort();
    });

    // The configuration list is filled before resolveConfiguration, which looks names up through
    // the model.
    model.ListConfigurations();
    bool isPath = false;
    const QString argument = parser.positionalArguments().front();
    const QString config = resolveConfiguration(argument, model, isPath);
    // A configuration that is not found is reported through the log, so it is printed by the
    // connection above, and gives 2.
    if (config.isEmpty() || (isPath && !QFileInfo(config).isFile())) {
        model.Log.AddLog(tp::app::res::ConfigurationNotFound().arg(argument));
        return NotStarted;
    }
    // A configuration that fails to load gives 2.
    if (!(isPath ? model.LoadConfigurationFile(config) : model.LoadConfiguration(config)))
        return NotStarted;
    if (parser.isSet(check)) {
        // A check changes nothing: no file is written, not even the configuration.
        model.PSFile().SetDisableAll(true);
        // The check pass ends the program with its own exit code; nothing is saved.
        model.CheckImport();
        return model.RunExitCode();
    }
    model.Log.AddLogTimed(tp::app::res::AutoStartPlanned());
    // Clear passwords written by hand are stored encrypted before the run; one that cannot be is reported.
    bool stored = model.SaveAll();

    model.RunImport();
    // SaveAll runs again even when the first save failed, and stored stays true only if both saves
    // succeed.
    stored = model.SaveAll() && stored;

    const int code = model.RunExitCode();
    // A clean run whose saves failed gives 1. Codes 1 and 2 from the run are kept as they are.
    return code == Clean && !stored ? RunErrors : code;
}
