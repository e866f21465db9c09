#pragma once
// A date-time format of text files as schema.ini's DateTimeFormat gives it ("dd-mm-yy",
// "dd.mm.yyyy hh:nn:ss", "M/d/yyyy"): reads values of exactly that shape. Two-digit years 00-29 are
// 2000-2029, 30-99 are 1930-1999.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

namespace tp::db::readers {

class DatePattern {
public:
    // False (and an empty pattern) when the text holds no day, month and year.
    static bool parse(const QString& format, DatePattern* out);

    // The date and time of a value; hasTime tells whether the value gave a time of day. False when
    // the value has another shape or names no valid date.
    bool read(QStringView value, QDateTime* out, bool* hasTime) const;
    QString text() const { return m_text; }

private:
    enum class Part : quint8 { Day, Month, Year2, Year4, Hour, Minute, Second, Literal };
    struct Item {
        Part part;
        QChar literal;
    };
    QList<Item> m_items;
    QString m_text;
};

} // namespace tp::db::readers
