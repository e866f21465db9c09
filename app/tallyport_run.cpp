// tallyport-run: runs one configuration unattended, printing the log to standard output.

#include "AppDir.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tallyport-run"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TALLYPORT_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Runs one Tallyport configuration unattended and prints its log."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption home(QStringLiteral("home"),
                                  QStringLiteral("Program directory holding config/, log/ and udl_import/."),
                                  QStringLiteral("DIR"));
    parser.addOption(home);
    parser.addPositionalArgument(
        QStringLiteral("CONFIG"),
        QStringLiteral("Configuration: a name in DIR/config/ or a path to a .cfg file."));
    parser.process(app);

    if (parser.isSet(home))
        tp::sys::SetAppDir(parser.value(home));
    if (parser.positionalArguments().size() != 1) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.helpText()));
        return 2;
    }
    std::fprintf(stderr, "Running configurations is not available in this build yet.\n");
    return 2;
}
