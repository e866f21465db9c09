#pragma once
// What a field reads and writes through: the current record of the dataset that holds the field. Fields
// know their record only by this interface, so the dataset depends on its fields and not the other way.

#include <QString>
#include <QVariant>

namespace tp::db {

class Field;

class FieldRecord {
public:
    virtual bool isActive() const = 0;
    virtual Field* findField(const QString& name) const = 0;

    virtual QVariant fieldValue(int field) const = 0;
    virtual bool fieldIsNull(int field) const = 0;
    // The value as text, as Field::textOf makes it of the value.
    virtual QString fieldText(int field) const = 0;
    // The length in UTF-8 bytes of a stored text value (0 for null); -1 when the value is not a stored text.
    virtual qsizetype fieldTextBytes(int field) const = 0;
    virtual void setFieldValue(int field, const QVariant& value) = 0;
    // The value as the field would hold it once assigned; throws DbError when the field cannot take it.
    virtual QVariant convertedValue(int field, const QVariant& value) const = 0;
    // Sets a field to the value of a field of another record.
    virtual void assignField(int field, const Field& source) = 0;
    // Whether a field holds the very stored value of a field of another record; false also when that is not
    // known without converting values.
    virtual bool fieldHoldsStoredValueOf(int field, const Field& source) const = 0;

protected:
    ~FieldRecord() = default;
};

} // namespace tp::db
