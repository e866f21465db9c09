#include "ValueUtf8.h"

#include "Field.h"
#include "QueryDataSet.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace tp::exporting {

namespace {

void appendDigits(std::string& out, int value, int width) {
    char text[4];
    for (int i = width - 1; i >= 0; --i, value /= 10)
        text[i] = char('0' + value % 10);
    out.append(text, std::size_t(width));
}

// "yyyy-MM-dd" of a date with a four-digit year (Qt's ISO form); false for others.
bool appendDate(std::string& out, const QDate& date) {
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    if (!date.isValid() || year < 1 || year > 9999)
        return false;
    appendDigits(out, year, 4);
    out += '-';
    appendDigits(out, month, 2);
    out += '-';
    appendDigits(out, day, 2);
    return true;
}

// "HH:mm:ss", with ".zzz" when there are milliseconds; false for an invalid time.
bool appendTime(std::string& out, const QTime& time) {
    if (!time.isValid())
        return false;
    appendDigits(out, time.hour(), 2);
    out += ':';
    appendDigits(out, time.minute(), 2);
    out += ':';
    appendDigits(out, time.second(), 2);
    if (time.msec()) {
        out += '.';
        appendDigits(out, time.msec(), 3);
    }
    return true;
}

bool appendAsciiString(std::string& out, const QString& text) {
    const qsizetype start = qsizetype(out.size());
    out.resize(out.size() + std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80) {
            out.resize(std::size_t(start));
            return false;
        }
        out[std::size_t(start + i)] = char(c);
    }
    return true;
}

// The shortest digits that read back as a finite, non-zero number, without trailing zeros; point: the
// digits before the decimal point (0 or below for a number under 1).
struct ShortestDigits {
    char digits[24];
    int count = 0;
    int point = 0;
    bool negative = false;
};

ShortestDigits shortestDigits(double value) {
    // Read from the exponent form: [-]d[.ddd]e(+|-)dd[d].
    char sci[40];
    const char* const end = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
    ShortestDigits out;
    const char* p = sci;
    out.negative = *p == '-';
    if (out.negative)
        ++p;
    for (; p < end && *p != 'e'; ++p) {
        if (*p != '.')
            out.digits[out.count++] = *p;
    }
    ++p;
    const bool negativeExponent = *p++ == '-';
    int exponent = 0;
    for (; p < end; ++p)
        exponent = exponent * 10 + (*p - '0');
    out.point = (negativeExponent ? -exponent : exponent) + 1;
    return out;
}

int decimalLength(int value) {
    int length = 1;
    for (; value >= 10; value /= 10)
        ++length;
    return length;
}

} // namespace

bool AppendShortestNumber(std::string& out, double value, char form) {
    if (!std::isfinite(value))
        return false;
    if (value == 0) {
        out += '0'; // zero's sign is not written
        return true;
    }
    const ShortestDigits s = shortestDigits(value);
    const char* const digits = s.digits;
    const int count = s.count;
    const int point = s.point;
    bool fixed = form == 'f';
    if (!fixed) {
        // Qt's choice of the shorter form: the exponent form adds "e", a sign and at least two digits; the
        // fixed form pads the digits with zeros up to the point or after "0.".
        int bias = 4;
        if (count <= point && count > 1)
            ++bias;
        else if (count == 1 && point <= 0)
            --bias;
        fixed = point <= 0 ? 1 - point <= bias : point <= count || point <= count + bias;
    }
    if (s.negative)
        out += '-';
    if (fixed) {
        if (point <= 0) {
            out += "0.";
            out.append(std::size_t(-point), '0');
            out.append(digits, std::size_t(count));
        } else if (point >= count) {
            out.append(digits, std::size_t(count));
            out.append(std::size_t(point - count), '0');
        } else {
            out.append(digits, std::size_t(point));
            out += '.';
            out.append(digits + point, std::size_t(count - point));
        }
        return true;
    }
    out += digits[0];
    if (count > 1) {
        out += '.';
        out.append(digits + 1, std::size_t(count - 1));
    }
    out += 'e';
    out += point - 1 < 0 ? '-' : '+';
    const int magnitude = std::abs(point - 1);
    if (magnitude < 10)
        out += '0';
    char text[8];
    out.append(text, std::size_t(std::to_chars(text, text + sizeof text, magnitude).ptr - text));
    return true;
}

int GeneralNumberLength(double value) {
    if (value == 0 && !std::signbit(value))
        return 1; // "0", as blanks and truth values count in a column's width
    // Subnormal numbers are held so coarsely that their 15-digit form is longer than their shortest.
    if (!std::isfinite(value) || std::fabs(value) < std::numeric_limits<double>::min())
        return int(QString::number(value, 'g', 15).size());
    const ShortestDigits s = shortestDigits(value);
    if (s.count > 15) {
        // Rounding to 15 digits may meet a tie, which Qt rounds its own way.
        return int(QString::number(value, 'g', 15).size());
    }
    // Up to 15 shortest digits are the number rounded to 15 digits, trailing zeros dropped; the exponent
    // form is taken when the exponent is below -4 or 15 and above.
    const int sign = s.negative ? 1 : 0;
    if (s.point < -3 || s.point > 15) {
        const int magnitude = std::abs(s.point - 1);
        return sign + s.count + (s.count > 1 ? 1 : 0) + 2 + std::max(2, decimalLength(magnitude));
    }
    if (s.point <= 0)
        return sign + 2 - s.point + s.count;
    return sign + (s.point >= s.count ? s.point : s.count + 1);
}

void TrimAsciiBlanks(std::string& text) {
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    text = text.substr(begin, end - begin);
}

bool IsAscii(const char* data, std::size_t size) {
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; i < size; ++i) {
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return false;
    }
    return true;
}

FieldUtf8::FieldUtf8(const db::QueryDataSet& dataSet, const db::Field& field, Form form)
    : m_dataSet(&dataSet), m_field(&field),
      m_formatted(form == Form::Display && !field.displayFormat().isEmpty()),
      m_text(db::StorageOf(field.dataType()) == db::Storage::Text) {}

bool FieldUtf8::append(std::string& out, int position) const {
    if (m_formatted)
        return false;
    if (m_text && position >= 0) {
        if (const auto raw = m_dataSet->rawTextAt(position, m_field->index())) {
            // Plain ASCII reads back from UTF-8 unchanged; other bytes may not (an invalid sequence, a
            // leading byte-order mark).
            if (!IsAscii(raw->data(), std::size_t(raw->size())))
                return false;
            out.append(raw->data(), std::size_t(raw->size()));
            return true;
        }
    }
    const QVariant v = m_field->value();
    if (!v.isValid())
        return true;
    switch (v.typeId()) {
    case QMetaType::Bool:
        out += v.toBool() ? "True" : "False";
        return true;
    case QMetaType::LongLong:
    case QMetaType::Int: {
        char text[24];
        out.append(text, std::size_t(std::to_chars(text, text + sizeof text, v.toLongLong()).ptr - text));
        return true;
    }
    case QMetaType::Double: {
        const double d = v.toDouble();
        return AppendShortestNumber(out, d, std::fabs(d) < 1e15 ? 'f' : 'g');
    }
    case QMetaType::QDate:
        return appendDate(out, v.toDate());
    case QMetaType::QTime:
        return appendTime(out, v.toTime());
    case QMetaType::QDateTime: {
        const QDateTime moment = v.toDateTime();
        const std::size_t size = out.size();
        const QTime time = moment.time();
        if (!time.isValid() || !appendDate(out, moment.date()))
            return false;
        out += ' ';
        if (!appendTime(out, time)) {
            out.resize(size);
            return false;
        }
        return true;
    }
    case QMetaType::QString:
        return appendAsciiString(out, v.toString());
    default:
        return false;
    }
}

int CurrentPosition(const db::QueryDataSet& dataSet) {
    const db::Bookmark current = dataSet.bookmark();
    if (current.isNull())
        return -1;
    // The record number counts from the result's start; a dataset read forward-only holds a window of it
    // in natural order, from the record its first position names. A guess is taken only when the record at
    // it is the current one.
    const int guesses[] = {dataSet.recNo() - 1,
                           dataSet.recNo() - 1 - static_cast<int>(dataSet.bookmarkAt(0).row)};
    for (const int position : guesses) {
        if (dataSet.bookmarkAt(position) == current)
            return position;
    }
    return -1;
}

} // namespace tp::exporting
