/*
 * Decides, cell by cell, which column types a value can be read as without loss, and turns cells
 * into values of a chosen type. Each cell gives a bit mask of TypeMask flags. Stored numbers,
 * truth values and date-times are judged by their value. Text tokens are tried as an integer, a
 * decimal, an ISO or patterned date, a currency amount and a truth value by the parsers below. A
 * column's masks are intersected and TypeFromMask picks one type from the result. ConvertCell then
 * runs the same parsers with an output pointer, so a value that passed inference converts the same
 * way; with a null output pointer the parsers only test the token.
 */
#include "TypeInference.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace tp::db::readers {

namespace {

constexpr qint64 MsecsPerDay = 86'400'000;
constexpr double MaxExactInteger = 9007199254740992.0; // 2^53

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Digits without a leading zero, except the single digit "0".
bool plainDigits(QStringView s) {
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!isDigit(c))
            return false;
    // A lone "0" passes, while "07" and "00" fail, so zero-padded codes stay text.
    return s.size() == 1 || s.front() != u'0';
}

// Accepts optional surrounding spaces, an optional sign and 1 to 19 plain digits: "-0" reads as 0
// and "+5" as 5.
bool parseInteger(QStringView s, qint64* out) {
    s = s.trimmed();
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'-' || s.front() == u'+')) {
        negative = s.front() == u'-';
        s = s.sliced(1);
    }
    // At most nineteen digits keep the unsigned sum below 2^64 (the largest, 9999999999999999999,
    // is about 1e19), so the loop cannot wrap; the qint64 range is checked after it.
    if (!plainDigits(s) || s.size() > 19)
        return false;
    quint64 value = 0;
    for (QChar c : s)
        value = value * 10 + quint64(c.unicode() - u'0');
    // Only a 19-digit value can leave the qint64 range, and a negative one may reach one further:
    // "-9223372036854775808" is read, "9223372036854775808" is not.
    if (s.size() == 19 && value > quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0))
        return false;
    if (out)
        *out = negative ? qint64(0 - value) : qint64(value);
    return true;
}

// Reads an optional sign, integer digits, an optional `decimal` symbol with at least one digit
// after it, and an optional exponent, with nothing left over: ".5" and "1e3" pass, "5." and "1e"
// fail.
bool parseFloat(QStringView s, QChar decimal, double* out) {
    s = s.trimmed();
    qsizetype i = 0;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
        ++i;
    const qsizetype intStart = i;
    while (i < s.size() && isDigit(s[i]))
        ++i;
    const QStringView intPart = s.sliced(intStart, i - intStart);
    bool fraction = false;
    qsizetype point = -1;
    if (i < s.size() && s[i] == decimal) {
        point = i++;
        const qsizetype fracStart = i;
        while (i < s.size() && isDigit(s[i]))
            ++i;
        fraction = i > fracStart;
        if (!fraction)
            return false;
    }
    if (intPart.isEmpty() && !fraction)
        return false;
    // Leading zeros fail as for integers: "0.5" passes, "05.5" does not.
    if (!intPart.isEmpty() && !plainDigits(intPart))
        return false;
    bool exponent = false;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        exponent = true;
        ++i;
        if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
            ++i;
        const qsizetype expStart = i;
        while (i < s.size() && isDigit(s[i]))
            ++i;
        if (i == expStart)
            return false;
    }
    if (i != s.size())
        return false;
    // The significant digits of the mantissa (from the first to the last that is not 0); beyond 15 a decimal
    // may not survive a double.
    const QStringView mantissa = s.first(exponent ? s.indexOf(u'e', 0, Qt::CaseInsensitive) : s.size());
    // Example: "0.00120" sets firstDigit at the 1, lastDigit at the 2 and counted to 2; zeros
    // between them count, zeros outside do not.
    qsizetype firstDigit = -1, lastDigit = -1, count = 0, counted = 0;
    for (qsizetype k = 0; k < mantissa.size(); ++k) {
        if (!isDigit(mantissa[k]))
            continue;
        if (firstDigit >= 0)
            ++count;
        if (mantissa[k] != u'0') {
            if (firstDigit < 0) {
                firstDigit = k;
                count = 1;
            }
            lastDigit = k;
            counted = count;
        }
    }
    const bool exact = counted <= 15;
    // Only a yes-or-no test takes this path; a requested value, an exponent (which may overflow,
    // as in "1e400") or more than 15 significant digits goes through strtod below.
    if (!out && !exponent && s.size() < 300 && exact)
        return true; // without an exponent, fewer than 300 digits are always finite
    QByteArray text = s.toLatin1();
    // strtod is given a point in place of the format's decimal symbol, so "3,25" with ',' becomes
    // "3.25".
    if (point >= 0)
        text[point] = '.';
    const double value = std::strtod(text.constData(), nullptr);
    // A token that overflows to infinity stays text.
    if (!std::isfinite(value))
        return false;
    if (!exact) {
        // A number is a double only when the double is the number (2^63) or gives back its digits as the
        // shortest text of a double (0.30000000000000004); 12345678901234567890.1234567890 is neither and
        // stays text, exact.
        const auto significant = [](QByteArray t) {
            t.replace('.', "");
            qsizetype b = 0;
            while (b < t.size() && t[b] == '0')
                ++b;
            t.remove(0, b);
            while (t.endsWith('0'))
                t.chop(1);
            return QString::fromLatin1(t);
        };
        // The shortest round-trip digits of the double, mantissa only: "3.0000000000000004e-01" is
        // cut to "3.0000000000000004".
        QByteArray shortest = QByteArray::number(std::fabs(value), 'e', QLocale::FloatingPointShortest);
        shortest.truncate(shortest.indexOf('e'));
        // Fixed notation with as many fraction digits as the token has; this comparison is made
        // only without an exponent.
        const int fractionDigits = point >= 0 && !exponent ? int(s.size() - point - 1) : 0;
        QString digits;
        for (QChar c : mantissa.sliced(firstDigit, lastDigit - firstDigit + 1))
            if (isDigit(c))
                digits += c;
        const bool same =
            !exponent && significant(QByteArray::number(std::fabs(value), 'f', fractionDigits)) == digits;
        if (!same && significant(shortest) != digits)
            return false;
    }
    if (out)
        *out = value;
    return true;
}

// Returns the value of `count` digits from `pos`, or -1 when the text is too short or a character
// is not a digit; each caller rejects -1, directly or through an invalid QDate.
int digitsAt(QStringView s, qsizetype pos, int count) {
    if (pos + count > s.size())
        return -1;
    int v = 0;
    for (int k = 0; k < count; ++k) {
        const QChar c = s[pos + k];
        if (!isDigit(c))
            return -1;
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

bool parseDate(QStringView s, QDate* out) {
    // Only the first ten characters are checked here; parseDateTime rejects whatever follows them
    // that is not a time.
    if (s.size() < 10 || s[4] != u'-' || s[7] != u'-')
        return false;
    const QDate d(digitsAt(s, 0, 4), digitsAt(s, 5, 2), digitsAt(s, 8, 2));
    if (!d.isValid())
        return false;
    if (out)
        *out = d;
    return true;
}

// yyyy-MM-dd, then optionally " HH:mm[:ss[.zzz]]" or with "T".
bool parseDateTime(QStringView s, QDateTime* out, bool* hasTime) {
    s = s.trimmed();
    QDate date;
    if (!parseDate(s, &date))
        return false;
    QTime time(0, 0);
    *hasTime = false;
    if (s.size() > 10) {
        if (s[10] != u' ' && s[10] != u'T')
            return false;
        const int h = digitsAt(s, 11, 2);
        // A minute needs the text to reach 16 characters with ':' at index 13, so "2024-03-31 13"
        // gets m -1 and fails.
        const int m = s.size() >= 16 && s[13] == u':' ? digitsAt(s, 14, 2) : -1;
        int sec = 0;
        int ms = 0;
        qsizetype end = 16;
        if (s.size() > 16) {
            if (s[16] != u':')
                return false;
            sec = digitsAt(s, 17, 2);
            end = 19;
            if (s.size() > 19) {
                // One to three fraction digits means a total length of 21 to 23.
                if (s[19] != u'.' || s.size() > 23 || s.size() < 21)
                    return false;
                const int n = int(s.size() - 20);
                ms = digitsAt(s, 20, n);
                // Scales the fraction to milliseconds: ".5" gives 500, ".05" gives 50 and ".123"
                // stays 123.
                for (int k = n; k < 3; ++k)
                    ms *= 10;
                end = s.size();
            }
        }
        if (end != s.size() || h < 0 || m < 0 || sec < 0 || ms < 0)
            return false;
        time = QTime(h, m, sec, ms);
        if (!time.isValid())
            return false;
        *hasTime = true;
    }
    if (out)
        *out = QDateTime(date, time, Qt::UTC);
    return true;
}

// An amount with the currency symbol before or after it ("€ 1.234,50", "-12,5 Kč"): the number without
// the symbol, its thousands symbols left out and its decimal symbol as a point.
bool parseCurrency(QStringView s, const TokenFormat& format, double* out) {
    // Without a currency symbol in the format, no token is an amount.
    if (format.currency.isEmpty())
        return false;
    s = s.trimmed();
    QString number;
    if (s.startsWith(format.currency))
        number = s.sliced(format.currency.size()).trimmed().toString();
    else if (s.startsWith(u'-') && s.sliced(1).trimmed().startsWith(format.currency))
        number = u'-' + s.sliced(1).trimmed().sliced(format.currency.size()).trimmed().toString();
    else if (s.endsWith(format.currency))
        number = s.chopped(format.currency.size()).trimmed().toString();
    else
        return false;
    // The currency's own decimal symbol if set, else the format's.
    const QChar decimal = format.currencyDecimal.isNull() ? format.decimal : format.currencyDecimal;
    if (!format.currencyThousands.isNull()) {
        // Groups of three digits between thousands symbols, none after the decimal symbol.
        const qsizetype point = number.indexOf(decimal);
        const QString whole = point < 0 ? number : number.left(point);
        const QStringList groups = whole.split(format.currencyThousands);
        // Only groups after the first must have three digits: "1.234,50" passes and "1.23,50"
        // fails, while the first group may be of any length.
        for (qsizetype g = 1; g < groups.size(); ++g)
            if (groups[g].size() != 3)
                return false;
        // Example: "1.234,50" with '.' and ',' becomes "1234,50", which parseFloat reads with ','
        // as 1234.5.
        number = groups.join(QString()) + (point < 0 ? QString() : number.mid(point));
    }
    // A minus sign left before the digits, as in "-12,5", is read by parseFloat.
    return parseFloat(number, decimal, out);
}

bool parseBoolean(QStringView s, bool* out) {
    s = s.trimmed();
    if (s.compare(u"true", Qt::CaseInsensitive) == 0) {
        if (out)
            *out = true;
        return true;
    }
    if (s.compare(u"false", Qt::CaseInsensitive) == 0) {
        if (out)
            *out = false;
        return true;
    }
    return false;
}

// A date or date-time in ISO form or in the format's date-time format.
bool parseAnyDateTime(QStringView s, const TokenFormat& format, QDateTime* out, bool* hasTime) {
    // The ISO form is tried first; the format's pattern is tried only when that fails and the
    // format has one.
    if (parseDateTime(s, out, hasTime))
        return true;
    return format.dates && format.dates->read(s, out, hasTime);
}

int tokenMask(QStringView s, const TokenFormat& format) {
    if (s.isEmpty())
        return TypeMask::None;
    // A token containing the currency symbol is judged only as an amount: Float or nothing, never
    // an integer, date or truth value.
    if (!format.currency.isEmpty() && s.contains(format.currency))
        return parseCurrency(s, format, nullptr) ? TypeMask::Float : TypeMask::None;
    const QChar first = s.front();
    // Only a token that starts like a number, a date or a space is parsed as one; any other is
    // tested only as a truth value.
    if (isDigit(first) || first == u'-' || first == u'+' || first == format.decimal || first == u' ') {
        // An integer is also a Float, so a column of "1" and "2.5" intersects to Float.
        if (parseInteger(s, nullptr))
            return TypeMask::Integer | TypeMask::Float;
        if (parseFloat(s, format.decimal, nullptr))
            return TypeMask::Float;
        bool hasTime = false;
        if (parseAnyDateTime(s, format, nullptr, &hasTime))
            return hasTime ? TypeMask::DateTime : TypeMask::Date | TypeMask::DateTime;
        return TypeMask::None;
    }
    return parseBoolean(s, nullptr) ? TypeMask::Boolean : TypeMask::None;
}

QString numberText(double d) {
    // Integral values below 1e15 print without a fraction or exponent (3.0 as "3"); others print
    // in shortest 'g' form, e.g. 0.1 as "0.1".
    if (std::floor(d) == d && std::fabs(d) < 1e15)
        return QString::number(qint64(d));
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

QDateTime msecsToDateTime(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// The token of a Utf8 cell as UTF-16 without allocating, when it is short and plain ASCII (every
// number, date and truth value is).
class AsciiToken {
public:
    // A token longer than Max bytes is left neither ok nor nonAscii, so callers fall back to
    // decoding it.
    explicit AsciiToken(QByteArrayView bytes) {
        if (bytes.size() > Max)
            return;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            // A byte with the high bit set is part of a multi-byte UTF-8 sequence, so the token is
            // not ASCII.
            if (c & 0x80) {
                m_nonAscii = true;
                return;
            }
            m_units[i] = char16_t(c);
        }
        m_size = bytes.size();
        m_ok = true;
    }
    bool ok() const { return m_ok; }
    bool nonAscii() const { return m_nonAscii; }
    // The view points into this object's array, so it is valid only while the AsciiToken lives.
    QStringView view() const { return QStringView(m_units, m_size); }

private:
    static constexpr qsizetype Max = 64;
    char16_t m_units[Max];
    qsizetype m_size = 0;
    bool m_ok = false;
    bool m_nonAscii = false;
};

int utf8Mask(QByteArrayView bytes, const TokenFormat& format) {
    const AsciiToken ascii(bytes);
    if (ascii.ok())
        return tokenMask(ascii.view(), format);
    // When every format symbol is ASCII, a token with non-ASCII bytes gets no type and is never
    // decoded.
    if (ascii.nonAscii() && format.asciiSymbols())
        return TypeMask::None;
    return tokenMask(QString::fromUtf8(bytes), format);
}

} // namespace

bool TokenFormat::asciiSymbols() const {
    // A null QChar counts as ASCII, and an empty currency passes all_of.
    const auto ascii = [](QChar c) { return c.unicode() < 0x80; };
    return ascii(decimal) && ascii(currencyDecimal) && ascii(currencyThousands) &&
           std::all_of(currency.begin(), currency.end(), ascii);
}

int CellTypeMask(const Cell& cell, const TokenFormat& format) {
    switch (cell.kind) {
    case Cell::Kind::Empty:
        // An empty cell allows every type, so it does not narrow its column's intersection.
        return TypeMask::All;
    case Cell::Kind::String:
        // A cell stored as a string is text even when it reads as a number.
        return cell.text.isEmpty() ? TypeMask::All : TypeMask::None;
    case Cell::Kind::Token:
        return cell.text.isEmpty() ? TypeMask::All : tokenMask(cell.text, format);
    case Cell::Kind::Utf8:
        return cell.utf8.isEmpty() ? TypeMask::All : utf8Mask(cell.utf8, format);
    case Cell::Kind::Number:
        // Integral and within 2^53 means exactly an integer; a larger integral double such as
        // 1e300 is only Float, and NaN or infinity is None.
        if (std::floor(cell.number) == cell.number && std::fabs(cell.number) <= MaxExactInteger)
            return TypeMask::Integer | TypeMask::Float;
        return std::isfinite(cell.number) ? TypeMask::Float : TypeMask::None;
    case Cell::Kind::Boolean:
        return TypeMask::Boolean;
    case Cell::Kind::DateTime:
        // A value at exactly midnight UTC is also a date; the remainder is zero at whole days on
        // either side of 1970.
        return cell.msecs % MsecsPerDay == 0 ? TypeMask::Date | TypeMask::DateTime : TypeMask::DateTime;
    }
    return TypeMask::None;
}

ColumnType TypeFromMask(int mask) {
    // All means every cell was empty; None means no type survived the intersection.
    if (mask == TypeMask::All || mask == TypeMask::None)
        return ColumnType::Text; // a column without values, or one that only text can hold
    // The first set bit in this order wins: Boolean, Integer, Float, Date, DateTime, so
    // Integer|Float gives Integer and Date|DateTime gives Date.
    if (mask & TypeMask::Boolean)
        return ColumnType::Boolean;
    if (mask & TypeMask::Integer)
        return ColumnType::Integer;
    if (mask & TypeMask::Float)
        return ColumnType::Float;
    if (mask & TypeMask::Date)
        return ColumnType::Date;
    return ColumnType::DateTime;
}

// Each mask here maps back to the same type through TypeFromMask; for example, Date|DateTime gives
// Date.
int MaskForType(ColumnType type) {
    switch (type) {
    case ColumnType::Text:
        return TypeMask::None;
    case ColumnType::Integer:
        return TypeMask::Integer;
    case ColumnType::Float:
        return TypeMask::Float;
    case ColumnType::Date:
        return TypeMask::Date | TypeMask::DateTime;
    case ColumnType::DateTime:
        return TypeMask::DateTime;
    case ColumnType::Boolean:
        return TypeMask::Boolean;
    }
    return TypeMask::None;
}

QString CellText(const Cell& cell) {
    switch (cell.kind) {
    case Cell::Kind::Empty:
        return {};
    case Cell::Kind::String:
    case Cell::Kind::Token:
        return cell.text;
    case Cell::Kind::Utf8:
        return QString::fromUtf8(cell.utf8);
    case Cell::Kind::Number:
        // A number cell's stored text takes precedence over its value.
        return cell.text.isEmpty() ? numberText(cell.number) : cell.text;
    case Cell::Kind::Boolean:
        // Truth values are held in number, and any nonzero value is TRUE.
        return cell.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Cell::Kind::DateTime: {
        const QDateTime dt = msecsToDateTime(cell.msecs);
        // Midnight prints as a date alone ("2024-03-31"); other times show milliseconds only when
        // they are nonzero.
        if (cell.msecs % MsecsPerDay == 0)
            return dt.date().toString(Qt::ISODate);
        return dt.toString(dt.time().msec() ? u"yyyy-MM-dd HH:mm:ss.zzz" : u"yyyy-MM-dd HH:mm:ss");
    }
    }
    return {};
}

QVariant ConvertCell(const Cell& cell, ColumnType type, const TokenFormat& format) {
    if (cell.isEmpty())
        return {};
    if (type == ColumnType::Text)
        return CellText(cell);
    // Only Token and Utf8 cells are parsed from text; the other kinds use their stored number or
    // msecs.
    const bool token = cell.kind == Cell::Kind::Token || cell.kind == Cell::Kind::Utf8;
    QString decoded;
    // Kept at function scope because text may view its buffer until the switch ends.
    std::optional<AsciiToken> ascii;
    QStringView text = cell.text;
    if (cell.kind == Cell::Kind::Utf8) {
        ascii.emplace(cell.utf8);
        if (ascii->ok()) {
            text = ascii->view();
        } else {
            decoded = QString::fromUtf8(cell.utf8);
            text = decoded;
        }
    }
    switch (type) {
    case ColumnType::Text:
        break;
    case ColumnType::Integer: {
        // qlonglong truncates, which is exact for values whose mask had Integer.
        if (!token)
            return qlonglong(cell.number);
        qint64 v = 0;
        if (parseInteger(text, &v))
            return qlonglong(v);
        break;
    }
    case ColumnType::Float: {
        if (!token)
            return cell.number;
        double v = 0;
        // A plain number is tried before a currency amount.
        if (parseFloat(text, format.decimal, &v) || parseCurrency(text, format, &v))
            return v;
        break;
    }
    case ColumnType::Date:
    case ColumnType::DateTime: {
        QDateTime dt;
        if (token) {
            bool hasTime = false;
            if (!parseAnyDateTime(text, format, &dt, &hasTime))
                break;
        } else {
            dt = msecsToDateTime(cell.msecs);
        }
        if (type == ColumnType::Date)
            return dt.date();
        return dt;
    }
    case ColumnType::Boolean: {
        if (!token)
            return cell.number != 0;
        bool v = false;
        if (parseBoolean(text, &v))
            return v;
        break;
    }
    }
    return CellText(cell); // unreachable for a column typed from its values
}

qint64 SerialToMsecs(double serial, bool date1904) {
    // 1900 system: day 1 is 1900-01-01 and day 60 the 1900-02-29 that never was; from day 61 on the
    // days count from 1899-12-30. Below day 1 is a time of day alone, kept on 1899-12-30 as times alone are.
    static const qint64 epoch1904 = QDate(1904, 1, 1).startOfDay(Qt::UTC).toMSecsSinceEpoch();
    static const qint64 epoch1900 = QDate(1899, 12, 30).startOfDay(Qt::UTC).toMSecsSinceEpoch();
    qint64 base = date1904 ? epoch1904 : epoch1900;
    // Example: serial 1 is 1899-12-31 plus one day, i.e. 1900-01-01; serial 61 is 1899-12-30 plus
    // 61 days, i.e. 1900-03-01; serial 0.5 is noon of 1899-12-30.
    if (!date1904 && serial >= 1 && serial < 61)
        base += MsecsPerDay;
    // The fraction of a day is rounded to the nearest millisecond, so 0.25 adds 21,600,000 ms, six
    // hours.
    return base + qint64(std::llround(serial * double(MsecsPerDay)));
}

QString ColumnTypeName(ColumnType type) {
    switch (type) {
    case ColumnType::Text:
        return QStringLiteral("text");
    case ColumnType::Integer:
        return QStringLiteral("integer");
    case ColumnType::Float:
        return QStringLiteral("float");
    case ColumnType::Date:
        return QStringLiteral("date");
    case ColumnType::DateTime:
        return QStringLiteral("datetime");
    case ColumnType::Boolean:
        return QStringLiteral("boolean");
    }
    return {};
}

} // namespace tp::db::readers
