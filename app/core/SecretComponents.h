#pragma once
// Persisted components that keep passwords encrypted at rest: the stored text holds "enc:" values, the
// program works with the clear ones. An unchanged value keeps its stored form, so saving twice writes the
// same bytes.

#include "PropSaveMainModel.h"

namespace tp::app {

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

private:
    QString m_clear;
    mutable QString m_stored;
};

// A memo of key=value lines whose ConnectionString value may hold Password= or PWD=.
class TargetMemo : public propsave::ModelMemo {
public:
    using ModelMemo::ModelMemo;
    QStringList Lines() const override;
    void SetLines(const QStringList& stored) override;
    // The lines with clear passwords.
    QStringList ClearLines() const { return m_clear; }
    void SetClearLines(const QStringList& lines) { m_clear = lines; }

private:
    QStringList m_clear;
    mutable QStringList m_stored;
};

} // namespace tp::app
