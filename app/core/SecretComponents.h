#pragma once
// Persisted components that keep passwords encrypted at rest: the stored text holds "enc:" values, the
// program works with the clear ones. An unchanged value keeps its stored form, so saving twice writes the
// same bytes; a value that cannot be decrypted or encrypted keeps its stored text as it was and is reported.

#include "PropSaveMainModel.h"

#include <functional>

namespace tp::app {

// Receives what could not be decrypted or encrypted (the reason names the key file).
using SecretProblemHandler = std::function<void(const QString& reason)>;

// An edit holding a password (the SMTP password).
class SecretEdit : public propsave::ModelEdit {
public:
    using ModelEdit::ModelEdit;
    // What the settings file stores and reads.
    QString Text() const override;
    void SetText(const QString& stored) override;
    // The password itself.
    QString ClearText() const { return m_clear; }
    void SetClearText(const QString& clear) { m_clear = clear; }
    // Why the stored value could not be decrypted; empty when it could.
    QString DecryptProblem() const { return m_decryptProblem; }
    SecretProblemHandler OnEncryptProblem;

private:
    QString m_clear;
    QString m_decryptProblem;
    mutable QString m_stored;
};

// A memo of key=value lines whose ConnectionString values may hold Password= or PWD= (the target, and the
// import definition with its source connection).
class ConnectionLinesMemo : public propsave::ModelMemo {
public:
    using ModelMemo::ModelMemo;
    QStringList Lines() const override;
    void SetLines(const QStringList& stored) override;
    // The lines with clear passwords.
    QStringList ClearLines() const { return m_clear; }
    void SetClearLines(const QStringList& lines) { m_clear = lines; }
    QString DecryptProblem() const { return m_decryptProblem; }
    SecretProblemHandler OnEncryptProblem;

private:
    QStringList m_clear;
    QString m_decryptProblem;
    mutable QStringList m_stored;
};

using TargetMemo = ConnectionLinesMemo;

} // namespace tp::app
