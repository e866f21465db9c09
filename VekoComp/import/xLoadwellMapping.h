#pragma once
// How one source record's values reach the destination fields: the typed copy, null and text assignment,
// change detection, and the descriptions of changes and values that the logs show.

#include <QString>
#include <QVariant>

namespace tp::db {
class Field;
}

namespace tp::import {

// Collects the descriptions of the changes of one record ("Name: old => new; ").
class ChangeText {
public:
    void Clear() { m_text.clear(); }
    // Only edited records are described (the update log); a new record's changes need no text.
    void SetEnabled(bool on) { m_enabled = on; }
    bool Enabled() const { return m_enabled; }
    const QString& Text() const { return m_text; }
    // DescribeChange: appends "field: old => new" and the separator; old is the field's value before the
    // change.
    void DescribeChange(const db::Field& d, const QVariant& newValue);
    // Appends "field: old => the value the field now holds" and the separator.
    void DescribeStored(const db::Field& d, const QString& old);

private:
    QString m_text;
    bool m_enabled = true;
};

// The text shown for a field's value in logs: empty for null, "(BLOB)" for binary and long multi-line
// memos, else the text cut to 200 characters with line breaks shown as " | ".
QString DisplayValue(const db::Field& f);
// "name = value ; ", or an empty text when the value shows as empty.
QString NameValue(const db::Field& f);

// The assignments; each returns whether the destination changed and describes the change.
bool SetFieldNull(db::Field& d, ChangeText& changes);
bool SetFieldText(db::Field& d, const QString& text, ChangeText& changes);
bool SetFieldVariant(db::Field& d, const QVariant& value, ChangeText& changes);
// isNew: the destination is a new record, where a null truth value takes false too.
bool CopyFieldValue(db::Field& d, const db::Field& s, ChangeText& changes, bool isNew = false);
// Whether CopyFieldValue would leave a field of a found record as it is (the source holds a value); told
// without assigning anything.
bool CopyLeavesUnchanged(const db::Field& d, const db::Field& s);

// The texts that count as true for a boolean destination fed from a non-boolean source.
bool IsTrueText(const QString& text);

} // namespace tp::import
