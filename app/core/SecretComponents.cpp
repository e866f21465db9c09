#include "SecretComponents.h"

#include "Secrets.h"

#include <stdexcept>

namespace tp::app {

namespace {

using Convert = QString (*)(const QString&);

// Applies the conversion to the value of a ConnectionString= line; other lines are kept as they are.
QString convertLine(const QString& line, QString (*convert)(const QString&)) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0 ||
        line.left(eq).trimmed().compare(QLatin1String("ConnectionString"), Qt::CaseInsensitive) != 0)
        return line;
    return line.left(eq + 1) + convert(line.mid(eq + 1));
}

QString decryptSecret(const QString& s) {
    return sys::DecryptSecret(s);
}
QString encryptSecret(const QString& s) {
    return sys::EncryptSecret(s);
}
QString decryptLine(const QString& s) {
    return convertLine(s, sys::DecryptConnectionStringSecrets);
}
QString encryptLine(const QString& s) {
    return convertLine(s, sys::EncryptConnectionStringSecrets);
}

// The clear form of a stored value; a value that cannot be decrypted is kept as it is and the reason is
// given in problem.
QString clearOf(const QString& stored, Convert decrypt, QString* problem = nullptr) {
    try {
        return decrypt(stored);
    } catch (const std::exception& e) {
        if (problem && problem->isEmpty())
            *problem = QString::fromUtf8(e.what());
        return stored;
    }
}

// The stored form of a clear value: the previous stored form while it still stands for the same clear
// value (also when it cannot be decrypted), else the value encrypted. When it cannot be encrypted the
// previous stored text is kept as it was (a clear value written by hand stays clear) and the reason reported.
QString storedOf(const QString& clear, const QString& previous, Convert decrypt, Convert encrypt,
                 const SecretProblemHandler& onProblem) {
    if (!previous.isNull() && previous != clear && clearOf(previous, decrypt) == clear)
        return previous;
    try {
        return encrypt(clear);
    } catch (const std::exception& e) {
        if (onProblem)
            onProblem(QString::fromUtf8(e.what()));
        return previous.isNull() ? QString() : previous;
    }
}

} // namespace

QString SecretEdit::Text() const {
    m_stored = storedOf(m_clear, m_stored, decryptSecret, encryptSecret, OnEncryptProblem);
    return m_stored;
}

void SecretEdit::SetText(const QString& stored) {
    m_stored = stored;
    m_decryptProblem.clear();
    m_clear = clearOf(stored, decryptSecret, &m_decryptProblem);
}

QStringList ConnectionLinesMemo::Lines() const {
    QStringList out;
    for (qsizetype i = 0; i < m_clear.size(); ++i)
        out << storedOf(m_clear[i], m_stored.value(i, QString()), decryptLine, encryptLine, OnEncryptProblem);
    m_stored = out;
    return out;
}

void ConnectionLinesMemo::SetLines(const QStringList& stored) {
    m_stored = stored;
    m_clear.clear();
    m_decryptProblem.clear();
    for (const QString& line : stored)
        m_clear << clearOf(line, decryptLine, &m_decryptProblem);
}

} // namespace tp::app
