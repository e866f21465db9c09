#pragma once
// The program's command line: /autorun, /cfg=NAME, /delay=SECONDS, /home=DIR and /codepage=NAME, also written
// with "-",
// "--" or no prefix; the actions in the order given, for the window or the runner to apply.

#include <QList>
#include <QString>
#include <QStringList>

namespace tp::app {

struct CommandLineAction {
    enum Kind { AutoRun, Cfg, Delay, Home, CodePage };
    Kind kind;
    QString value; // Cfg: the configuration name; Home: the directory; CodePage: its name
    int delaySeconds = 0;
};

// Parses the parameters (without the program name). Parameters that mean nothing give no action.
QList<CommandLineAction> ParseCommandLine(const QStringList& arguments);

} // namespace tp::app
