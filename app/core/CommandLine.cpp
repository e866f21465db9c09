/*
 * Turns each argument into zero or more actions. The prefix is stripped, the part before the first
 * '=' is the name, and the text after it, up to any second '=', is the value, trimmed. Names are
 * compared without regard to case.
 */
#include "CommandLine.h"

namespace tp::app {

QList<CommandLineAction> ParseCommandLine(const QStringList& arguments) {
    QList<CommandLineAction> actions;
    for (const QString& argument : arguments) {
        QString text = argument;
        if (text.startsWith(QLatin1String("--")))
            text = text.mid(2, 200);
        else if (text.startsWith(u'/') || text.startsWith(u'-'))
            text = text.mid(1, 200);

        const qsizetype eq = text.indexOf(u'=');
        const QString name = eq < 0 ? text : text.left(eq);
        QString value;
        if (eq >= 0) {
            const qsizetype second = text.indexOf(u'=', eq + 1);
            // "/cfg= a.cfg =x" gives the name "cfg" and the value "a.cfg". The text after the
            // second '=' is dropped.
            value = (second < 0 ? text.mid(eq + 1) : text.mid(eq + 1, second - eq - 1)).trimmed();
        }

        // autorun is matched against the whole text, so "autorun=1" gives no action.
        if (text.compare(QLatin1String("autorun"), Qt::CaseInsensitive) == 0)
            actions.append({CommandLineAction::AutoRun, {}, 0});
        if (name.compare(QLatin1String("cfg"), Qt::CaseInsensitive) == 0)
            actions.append({CommandLineAction::Cfg, value, 0});
        if (name.compare(QLatin1String("delay"), Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const int seconds = value.toInt(&ok);
            // Only a positive whole number counts. "delay=0" and "delay=x" give no action.
            if (ok && seconds > 0)
                actions.append({CommandLineAction::Delay, {}, seconds});
        }
        if (name.compare(QLatin1String("home"), Qt::CaseInsensitive) == 0 && !value.isEmpty())
            actions.append({CommandLineAction::Home, value, 0});
        if (name.compare(QLatin1String("codepage"), Qt::CaseInsensitive) == 0 && !value.isEmpty())
            actions.append({CommandLineAction::CodePage, value, 0});
    }
    return actions;
}

} // namespace tp::app
