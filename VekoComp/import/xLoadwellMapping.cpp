/*
 * Compares incoming values with database fields, assigns a value only when it differs and records
 * each change as "Name: old => new" in a ChangeText. Every setter returns whether it changed the
 * field, asking holdsAlready first, which compares in the field's own type. DisplayValue supplies
 * the shortened, single-line text shown for the old and new sides, and binary content shows as
 * (BLOB). Booleans follow their own rules: a text counts as true only through IsTrueText, and a
 * null reads as false.
 */
#include "xLoadwellMapping.h"

#include "Field.h"
#include "FieldType.h"
#include "RowStore.h"
#include "xLoadwellSetting.h"

#include <QDateTime>
#include <cmath>

namespace tp::import {

namespace {

constexpr int kShownLength = 200;

bool isBlobType(db::FieldType t) {
    return t == db::FieldType::Blob || t == db::FieldType::Memo || t == db::FieldType::WideMemo;
}

// Texts over 200 characters keep their first 200 and get "..." appended.
QString cut(const QString& text) {
    return text.size() > kShownLength ? text.left(kShownLength) + QStringLiteral("...") : text;
}

int controlChars(const QString& text) {
    int n = 0;
    for (QChar c : text) {
        if (c.unicode() < 32)
            ++n;
    }
    return n;
}

// Whether a field holds a value already: the value converted to the field's type, compared exactly (integers
// and decimals digit for digit, doubles as doubles, texts with case). Null equals only null.
bool holdsAlready(const db::Field& d, const QVariant& value) {
    const bool incomingNull = value.isNull() || !value.isValid();
    if (incomingNull || d.isNull())
        return incomingNull && d.isNull();
    try {
        return d.convertedValue(value) == d.value();
    } catch (const std::exception&) {
        return false; // the assignment reports why the field cannot take it
    }
}

// Assigns a value and describes the change with what the field then holds.
template <typename Assign> void assignDescribed(db::Field& d, ChangeText& changes, Assign assign) {
    // The old text is taken before assign, so the description shows the field before and after.
    // With descriptions off, DisplayValue is not computed.
    if (!changes.Enabled()) {
        assign();
        return;
    }
    const QString old = DisplayValue(d);
    assign();
    changes.DescribeStored(d, old);
}

QString valueText(const QVariant& v, bool& ok) {
    ok = true;
    if (v.isNull() || !v.isValid())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return db::WallClockText(v.toDateTime());
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        break;
    }
    if (!v.canConvert<QString>()) {
        ok = false;
        return QString();
    }
    return v.toString();
}

} // namespace

// Bytes and VarBytes always show as (BLOB), and blob and memo fields show their text only with at
// most 20 control characters. Line breaks and NUL become " | " after the cut, so "a\r\nb" shows as
// "a | b".
QString DisplayValue(const db::Field& f) {
    if (f.isNull())
        return QString();
    const QString text = f.asString();
    if (isBlobType(f.dataType()) || f.dataType() == db::FieldType::Bytes ||
        f.dataType() == db::FieldType::VarBytes) {
        const bool textual = isBlobType(f.dataType()) && controlChars(text) <= 20;
        if (!textual)
            return QStringLiteral("(BLOB)");
    }
    QString shown = cut(text);
    shown.replace(QLatin1String("\r\n"), QLatin1String(" | "));
    shown.replace(u'\r', QLatin1String(" | "));
    shown.replace(u'\n', QLatin1String(" | "));
    shown.replace(QChar(0), QLatin1String(" | "));
    return shown;
}

QString NameValue(const db::Field& f) {
    const QString value = DisplayValue(f);
    if (value.isEmpty())
        return QString();
    return QStringLiteral("%1 = %2 ; ").arg(f.fieldName(), value);
}

void ChangeText::DescribeChange(const db::Field& d, const QVariant& newValue) {
    if (!m_enabled)
        return;
    const QString old = DisplayValue(d);
    QString shown;
    // When the old value could not be shown as text, the new one is not shown either.
    if (old.compare(QLatin1String("(BLOB)"), Qt::CaseInsensitive) == 0) {
        shown = QStringLiteral("(BLOB)");
    } else {
        bool ok = true;
        const QString text = valueText(newValue, ok);
        shown = ok ? cut(text) : QStringLiteral("???");
    }
    m_text += QStringLiteral("%1: %2 => %3").arg(d.fieldName(), old, shown);
    m_text += LoadwellSetting().ResultValueSeparator;
}

void ChangeText::DescribeStored(const db::Field& d, const QString& old) {
    if (!m_enabled)
        return;
    m_text += QStringLiteral("%1: %2 => %3").arg(d.fieldName(), old, DisplayValue(d));
    m_text += LoadwellSetting().ResultValueSeparator;
}

// A field that is already null returns false, and no change is described.
bool SetFieldNull(db::Field& d, ChangeText& changes) {
    if (d.isNull())
        return false;
    changes.DescribeChange(d, QStringLiteral("(null)"));
    d.clear();
    return true;
}

bool SetFieldText(db::Field& d, const QString& text, ChangeText& changes) {
    // A null field reads as an empty text.
    if (text.isEmpty() ? d.asString().isEmpty() : holdsAlready(d, text))
        return false;
    assignDescribed(d, changes, [&] { d.setAsString(text); });
    return true;
}

bool SetFieldVariant(db::Field& d, const QVariant& value, ChangeText& changes) {
    if (holdsAlready(d, value))
        return false;
    assignDescribed(d, changes, [&] { d.setValue(value); });
    return true;
}

bool IsTrueText(const QString& text) {
    // Only whole, case-insensitive matches count, so " yes" with a space, or any other word, is
    // false.
    static const char* const words[] = {"1", "true", "t", "y", "yes", "a", "ano"};
    for (const char* w : words) {
        if (text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Tells whether copying s into d would leave d's value as it is. For a boolean, the incoming truth
// value is compared with d, with null counting as false. Any other null d counts as changed. A
// double into an integer field is compared after rounding, so 2.5 matches 3.
bool CopyLeavesUnchanged(const db::Field& d, const db::Field& s) {
    if (d.dataType() == db::FieldType::Boolean) {
        const bool incoming =
            s.dataType() == db::FieldType::Boolean ? s.asBoolean() : IsTrueText(s.asString());
        return (d.isNull() ? false : d.asBoolean()) == incoming;
    }
    if (d.isNull())
        return false;
    if (d.holdsStoredValueOf(s))
        return true;
    if (IsIntegerType(d.dataType()) && db::StorageOf(s.dataType()) == db::Storage::Float)
        return holdsAlready(d, QVariant(static_cast<qlonglong>(std::llround(s.asFloat()))));
    return holdsAlready(d, s.value());
}

bool CopyFieldValue(db::Field& d, const db::Field& s, ChangeText& changes, bool isNew) {
    if (d.dataType() == db::FieldType::Boolean) {
        // A new record with a null boolean field takes a non-null boolean source as it is.
        if (isNew && d.isNull() && s.dataType() == db::FieldType::Boolean && !s.isNull()) {
            if (changes.Enabled())
                changes.DescribeChange(d, s.asBoolean() ? QStringLiteral("1") : QStringLiteral("0"));
            d.assignFrom(s);
            return true;
        }
        const bool incoming =
            s.dataType() == db::FieldType::Boolean ? s.asBoolean() : IsTrueText(s.asString());
        const bool current = d.isNull() ? false : d.asBoolean();
        // A null reads as false for an existing record; a new record gets the value itself.
        if (current == incoming && !(isNew && d.isNull()))
            return false;
        changes.DescribeChange(d, incoming ? QStringLiteral("1") : QStringLiteral("0"));
        d.setAsBoolean(incoming);
        return true;
    }
    // A value into an empty field of the same kind is copied as the source holds it, a date-time into a text
    // field of a new record as its wall-clock text.
    const bool stampAsText = isNew && db::StampGoesAsText(d.dataType(), s.dataType());
    if (d.isNull() && !s.isNull() && (db::StoredAlike(d.dataType(), s.dataType()) || stampAsText)) {
        // Numbers are described by their text form.
        if (changes.Enabled())
            changes.DescribeChange(d, IsNumericType(s.dataType()) ? QVariant(s.asString()) : s.value());
        d.assignFrom(s);
        return true;
    }
    // A double into an integer field is rounded; every other number goes over exactly.
    if (IsIntegerType(d.dataType()) && db::StorageOf(s.dataType()) == db::Storage::Float && !s.isNull())
        return SetFieldVariant(d, QVariant(static_cast<qlonglong>(std::llround(s.asFloat()))), changes);
    return SetFieldVariant(d, s.value(), changes);
}

} // namespace tp::import
