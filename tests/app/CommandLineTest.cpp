/*
 * Checks that ParseCommandLine turns an argument list into an ordered list of actions. Each case
 * renders the parsed actions as short tokens and compares the joined string with the expected one.
 * The cases cover switch prefixes, letter case, rejected delays, repeated keys, unknown arguments
 * and the length limit.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

using namespace tp::app;

namespace {

// Turns each action into one token and joins them with spaces, so a whole parse compares as one
// string. An empty action list gives an empty string, which is how the cases that expect no action
// are written.
QString describe(const QList<CommandLineAction>& actions) {
    QStringList out;
    for (const auto& a : actions) {
        switch (a.kind) {
        case CommandLineAction::AutoRun:
            out << "autorun";
            break;
        case CommandLineAction::Cfg:
            out << "cfg:" + a.value;
            break;
        case CommandLineAction::Delay:
            out << "delay:" + QString::number(a.delaySeconds);
            break;
        case CommandLineAction::Home:
            out << "home:" + a.value;
            break;
        case CommandLineAction::CodePage:
            out << "codepage:" + a.value;
            break;
        }
    }
    return out.join(' ');
}

TEST(CommandLine, ParsesParametersInOrder) {
    // Per the rows: a slash or one or two dashes and any letter case are accepted, and values are
    // trimmed. A value stops at a second '='. A delay must be a positive whole number. A switch
    // without '=' gives an empty value, and /autorun with a value, unknown switches and bare file
    // names give nothing.
    const struct {
        QStringList args;
        const char* actions;
    } cases[] = {
        {{"/AUTORUN", "/CFG=Daily.cfg", "/DELAY=10"}, "autorun cfg:Daily.cfg delay:10"},
        {{"autorun", "cfg=x.cfg"}, "autorun cfg:x.cfg"},
        {{"--autorun", "-cfg=x.cfg", "--delay=5", "--home=/opt/tp"},
         "autorun cfg:x.cfg delay:5 home:/opt/tp"},
        {{"/autorun=1"}, ""},
        {{"/delay=0", "/delay=-5", "/delay=abc", "/delay="}, ""},
        {{"/cfg= a.cfg ", "/cfg=b.cfg"}, "cfg:a.cfg cfg:b.cfg"},
        {{"/cfg=a=b"}, "cfg:a"},
        {{"/cfg"}, "cfg:"},
        {{"/something", "file.txt"}, ""},
        {{"/codepage=windows-1250", "--CODEPAGE=ISO-8859-2", "/codepage="},
         "codepage:windows-1250 codepage:ISO-8859-2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(ParseCommandLine(c.args)), QString::fromUtf8(c.actions))
            << c.args.join(' ').toStdString();
}

TEST(CommandLine, KeepsAtMost200CharactersAfterTheSlash) {
    const QString name = QString(250, u'a');
    const auto actions = ParseCommandLine({"/cfg=" + name});
    ASSERT_EQ(actions.size(), 1);
    // Only 200 characters after the slash are kept, and "cfg=" uses 4 of them. So 250 letters
    // shrink to a value of 196.
    EXPECT_EQ(actions.front().value.size(), 200 - 4);
}

} // namespace
