#include "SecretComponents.h"

#include "Messages.h"
#include "Secrets.h"

#include <stdexcept>

namespace tp::app {

namespace {
// The clear form of a stored value; a value that cannot be decrypted is kept as it is.
QString clearOf(const QString& stored, QString (*decrypt)(const QString&)) {
    try {
        return decrypt(stored);
    } catch (const std::exception&) {
        return stored;
    }
}

QString decryptSecret(const QString& s) {
    return sys::DecryptSecret(s);
}
QString decryptConnection(const QString& s) {
    return sys::DecryptConnectionStringSecrets(s);
}

// The stored form of a clear value: the previous stored form while it still stands for the same clear value.
// Without a usable key file a password cannot be protected: it is left out ("***" in a connection string)
// and the reason is shown once.
QString storedOf(const QString& clear, const QString& previous, QString (*decrypt)(const QString&),
                 QString (*encrypt)(const QString&), QString (*withheld)(const QString&)) {
    // A stored form that differs from the clear value holds it encrypted: it is kept while it stands for it.
    if (!previous.isNull() && previous != clear && clearOf(previous, decrypt) == clear)
        return previous;
    try {
        return encrypt(clear);
    } catch (const std::exception& e) {
        static bool shown = false;
        if (!shown) {
            shown = true;
            sys::ShowMessage(QString::fromUtf8(e.what()));
        }
        return withheld(clear);
    }
}

QString withheldSecret(const QString&) {
    return QString();
}
QString withheldConnection(const QString& s) {
    return sys::MaskConnectionStringSecrets(s);
}

QString encryptSecret(const QString& s) {
    return sys::EncryptSecret(s);
}
QString encryptConnection(const QString& s) {
    return sys::EncryptConnectionStringSecrets(s);
}
} // namespace

QString SecretEdit::Text() const {
    m_stored = storedOf(m_clear, m_stored, decryptSecret, encryptSecret, withheldSecret);
    return m_stored;
}

void SecretEdit::SetText(const QString& stored) {
    m_stored = stored;
    m_clear = clearOf(stored, decryptSecret);
}

QStringList TargetMemo::Lines() const {
    QStringList out;
    for (qsizetype i = 0; i < m_clear.size(); ++i)
        out << storedOf(m_clear[i], m_stored.value(i, QString()), decryptConnection, encryptConnection,
                        withheldConnection);
    m_stored = out;
    return out;
}

void TargetMemo::SetLines(const QStringList& stored) {
    m_stored = stored;
    m_clear.clear();
    for (const QString& line : stored)
        m_clear << clearOf(line, decryptConnection);
}

} // namespace tp::app
