#pragma once
// A program directory of its own for a test: the program's home and key file point into a temporary folder,
// and the program's messages and error boxes are caught; the former settings come back when it goes.

#include "Messages.h"

#include <QStringList>
#include <QTemporaryDir>

namespace tp::test {

class ProgramHome {
public:
    ProgramHome();
    ~ProgramHome();
    ProgramHome(const ProgramHome&) = delete;
    ProgramHome& operator=(const ProgramHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // The texts of the messages and error boxes shown, in order.
    QStringList messages;

private:
    QTemporaryDir m_dir;
    sys::MessageHook m_previousMessages;
    sys::ErrorBoxHook m_previousBoxes;
};

} // namespace tp::test
