/*
 * Keeps three process-wide hooks in function-local statics. Each Show function uses its hook when
 * one is set and otherwise writes to standard error; ShowErrorBox beeps first.
 */
#include "Messages.h"

#include <QCoreApplication>
#include <cstdio>

namespace tp::sys {

namespace {
MessageHook& messageHook() {
    static MessageHook h;
    return h;
}
ErrorBoxHook& errorBoxHook() {
    static ErrorBoxHook h;
    return h;
}
std::function<void()>& beepHook() {
    static std::function<void()> h;
    return h;
}
} // namespace

void Beep() {
    if (beepHook())
        beepHook()();
}

std::function<void()> SetBeepHook(std::function<void()> hook) {
    // The old hook is moved out before the new one is stored, so a caller can restore it later
    // with a second call.
    std::function<void()> previous = std::move(beepHook());
    beepHook() = std::move(hook);
    return previous;
}

void ShowMessage(const QString& text) {
    if (messageHook())
        messageHook()(text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

QString ErrorBoxText(const QString& heading, const QString& message) {
    QString text;
    if (!heading.isEmpty())
        text = heading + u'\n';
    return text + QCoreApplication::translate("ErrorBox", "Error description:") + u'\n' + message;
}

void ShowErrorBox(const QString& heading, const QString& message) {
    // The beep runs before either path, so it also goes through the beep hook when no box hook is
    // set.
    Beep();
    if (errorBoxHook())
        errorBoxHook()(heading, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(ErrorBoxText(heading, message)));
}

MessageHook SetMessageHook(MessageHook hook) {
    MessageHook previous = std::move(messageHook());
    messageHook() = std::move(hook);
    return previous;
}

ErrorBoxHook SetErrorBoxHook(ErrorBoxHook hook) {
    ErrorBoxHook previous = std::move(errorBoxHook());
    errorBoxHook() = std::move(hook);
    return previous;
}

} // namespace tp::sys
