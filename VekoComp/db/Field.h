#pragma once
// One field of a query dataset: its metadata and typed access to its value in the current record.

#include "FieldRecord.h"
#include "FieldType.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace tp::db {

class Field {
public:
    Field(FieldRecord* dataSet, int index);

    FieldRecord* dataSet() const { return m_dataSet; }
    int index() const { return m_index; }
    QString fieldName() const { return m_name; }
    QString displayLabel() const { return m_displayLabel.isEmpty() ? m_name : m_displayLabel; }
    void setDisplayLabel(const QString& label) { m_displayLabel = label; }
    FieldType dataType() const { return m_type; }
    FieldKind kind() const { return m_kind; }
    QString keyFields() const { return m_keyFields; }
    int size() const { return m_size; }
    int precision() const { return m_precision; }
    int scale() const { return m_scale; }
    bool required() const { return m_required; }
    void setRequired(bool on) { m_required = on; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }
    bool visible() const { return m_visible; }
    void setVisible(bool on) { m_visible = on; }
    int displayWidth() const;
    void setDisplayWidth(int width) { m_displayWidth = width; }
    QString displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString& format) { m_displayFormat = format; }
    Qt::Alignment alignment() const;
    void setAlignment(Qt::Alignment alignment) { m_alignment = alignment; }
    bool isAutoIncrement() const { return m_type == FieldType::AutoInc; }
    // Whether the field maps to a column of the dataset's table (its values are written back).
    bool isWritable() const { return !m_baseColumn.isEmpty(); }
    // The table column the field writes to; empty when it writes nowhere.
    const QString& baseColumn() const { return m_baseColumn; }
    // Whether the table fills the field when an insert leaves it out (auto-increment, default).
    bool generatedByTable() const { return m_generated; }

    bool isNull() const;
    QVariant value() const;
    void setValue(const QVariant& value);
    // The value as this field would hold it once assigned; throws DbError when the field cannot take it.
    QVariant convertedValue(const QVariant& value) const;
    // Takes the value of another dataset's field (between datasets of a query, the stored value as it is).
    void assignFrom(const Field& source);
    // Whether the field holds exactly the stored value of another dataset's field (see
    // FieldRecord::fieldHoldsStoredValueOf); false also when that is not known without converting.
    bool holdsStoredValueOf(const Field& source) const;
    // The length in UTF-8 bytes of a stored text value (0 for null); -1 when the value is not a stored text.
    qsizetype storedTextBytes() const;
    void clear() { setValue(QVariant()); }
    QString asString() const;
    void setAsString(const QString& text) { setValue(text); }
    qint64 asInteger() const;
    void setAsInteger(qint64 v) { setValue(QVariant(static_cast<qlonglong>(v))); }
    double asFloat() const;
    void setAsFloat(double v) { setValue(v); }
    QDateTime asDateTime() const;
    void setAsDateTime(const QDateTime& v) { setValue(v); }
    bool asBoolean() const;
    void setAsBoolean(bool v) { setValue(v); }
    // The value as a grid shows it: with the display format when one is set.
    QString displayText() const;
    // A stored value as text in a display format: numbers as "0.00" or "#,##0", dates and times in the
    // letters the display formats use (d dd ddd dddd, m mm mmm mmmm, yy yyyy, h hh, n nn or m after h,
    // s ss, z zzz, AM/PM, am/pm); an empty format gives the plain text of textOf.
    static QString formatText(const QVariant& v, FieldType type, const QString& format);
    // A date or time display format in the notation of QDate::toString and its kin.
    static QString qtDateTimeFormat(const QString& displayFormat);

    // Converts a stored value to text the way asString does.
    static QString textOf(const QVariant& v, FieldType type);

private:
    friend class QueryDataSet;
    FieldRecord* m_dataSet;
    int m_index;
    QString m_name;
    QString m_displayLabel;
    FieldType m_type = FieldType::Unknown;
    FieldKind m_kind = FieldKind::Data;
    QString m_keyFields;
    int m_size = 0;
    int m_precision = 0;
    int m_scale = 0;
    bool m_required = false;
    bool m_readOnly = false;
    bool m_visible = true;
    int m_displayWidth = 0;
    QString m_displayFormat;
    Qt::Alignment m_alignment;
    QString m_baseColumn;
    bool m_generated = false; // the table fills it when an insert leaves it out (auto-increment, default)
};

} // namespace tp::db
