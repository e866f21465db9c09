#include "xLoadwellMapping.h"

#include "Field.h"
#include "FieldType.h"
#include "xLoadwellSetting.h"

#include <QDateTime>
#include <cmath>

namespace tp::import {

namespace {

constexpr int kShownLength = 200;

bool isBlobType(db::FieldType t) {
    return t == db::FieldType::Blob || t == db::FieldType::Memo || t == db::FieldType::WideMemo;
}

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

// Two doubles are the same within the resolution of double arithmetic (relative 1e-12).
bool sameNumber(double a, double b) {
    const double resolution = 1e-12;
    const double epsilon = std::max(std::min(std::fabs(a), std::fabs(b)) * resolution, resolution);
    return std::fabs(a - b) <= epsilon;
}

bool isNumeric(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// The comparison of two values as variants: nulls are equal to each other only; numbers by value; dates and
// times by value; anything else by its text, with case.
bool sameValue(const QVariant& a, const QVariant& b) {
    const bool an = a.isNull() || !a.isValid();
    const bool bn = b.isNull() || !b.isValid();
    if (an || bn)
        return an && bn;
    if (isNumeric(a) && isNumeric(b))
        return a.toDouble() == b.toDouble();
    if (a.typeId() == QMetaType::Bool || b.typeId() == QMetaType::Bool)
        return a.toBool() == b.toBool() && a.typeId() == b.typeId();
    if (a.typeId() == b.typeId())
        return a == b;
    return a.toString() == b.toString();
}

QString valueText(const QVariant& v, bool& ok) {
    ok = true;
    if (v.isNull() || !v.isValid())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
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

bool SetFieldNull(db::Field& d, ChangeText& changes) {
    if (d.isNull())
        return false;
    changes.DescribeChange(d, QStringLiteral("(null)"));
    d.clear();
    return true;
}

bool SetFieldText(db::Field& d, const QString& text, ChangeText& changes) {
    // A null field reads as an empty text.
    if (d.asString() == text)
        return false;
    changes.DescribeChange(d, text);
    d.setAsString(text);
    return true;
}

bool SetFieldVariant(db::Field& d, const QVariant& value, ChangeText& changes) {
    bool differs = true;
    try {
        differs = !sameValue(d.value(), value);
    } catch (...) {
        differs = true;
    }
    if (!differs)
        return false;
    changes.DescribeChange(d, value);
    d.setValue(value);
    return true;
}

bool IsTrueText(const QString& text) {
    static const char* const words[] = {"1", "true", "t", "y", "yes", "a", "ano"};
    for (const char* w : words) {
        if (text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool CopyFieldValue(db::Field& d, const db::Field& s, ChangeText& changes, bool isNew) {
    if (d.dataType() == db::FieldType::Boolean) {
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
    // A value into an empty field of the same kind is copied as the source holds it.
    if (d.isNull() && !s.isNull() && db::StoredAlike(d.dataType(), s.dataType())) {
        if (changes.Enabled())
            changes.DescribeChange(d, IsNumericType(s.dataType()) ? QVariant(s.asString()) : s.value());
        d.assignFrom(s);
        return true;
    }
    if (IsNumericType(d.dataType()) && IsNumericType(s.dataType())) {
        const double incoming = s.asFloat();
        if (!d.isNull() && sameNumber(d.asFloat(), incoming))
            return false;
        if (changes.Enabled())
            changes.DescribeChange(d, s.asString());
        if (IsIntegerType(d.dataType()))
            d.setAsInteger(qint64(std::llround(incoming)));
        else
            d.setAsFloat(incoming);
        return true;
    }
    return SetFieldVariant(d, s.value(), changes);
}

} // namespace tp::import
