/*
 * The constructor redirects the program's home, key file and hooks; the destructor undoes each
 * step, restoring the hooks it saved rather than clearing them.
 */
#include "ProgramHome.h"

#include "AppDir.h"

namespace tp::test {

ProgramHome::ProgramHome() {
    sys::SetAppDir(m_dir.path());
    // Only the environment variable is set; nothing here creates the key folder or the key file.
    qputenv("TALLYPORT_KEY_FILE", m_dir.filePath(QStringLiteral("key/secret.key")).toLocal8Bit());
    m_previousMessages = sys::SetMessageHook([this](const QString& text) { messages << text; });
    m_previousBoxes = sys::SetErrorBoxHook([this](const QString&, const QString& text) { messages << text; });
}

ProgramHome::~ProgramHome() {
    sys::SetMessageHook(m_previousMessages);
    sys::SetErrorBoxHook(m_previousBoxes);
    sys::SetAppDir(QString());
    qunsetenv("TALLYPORT_KEY_FILE");
}

} // namespace tp::test
