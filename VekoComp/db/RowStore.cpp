/*
 * Stores a dataset's rows column by column. Each column has a cell array that may widen from 1 or
 * 4 bytes to 8, and a null bitset with one 64-bit word per 64 rows. Text and bytes live in a
 * shared arena of blocks, each value written as a varint length followed by its bytes. setValue
 * converts a QVariant to the column's stored form (0/1, integer, double bits, Julian day, ms of
 * day, ms since the epoch, or arena reference), and value() turns it back. Rows must be added with
 * appendRow before their cells are set, and mark() with rollBack undoes appended rows and arena
 * use together.
 */
#include "RowStore.h"

#include "DbError.h"

#include <QLocale>
#include <algorithm>
#include <cstring>
#include <limits>

namespace tp::db {

namespace {

// Text is kept in blocks of kBlockSize bytes (a longer value in a block of its own, at its start); a cell
// refers to it by block number and offset, (block << kBlockBits) | offset, which fits 4 bytes for the first
// 2,048 blocks.
constexpr int kBlockBits = 20;
// A reference keeps the offset within a block in its low kBlockBits bits, so every offset in a
// block of this size fits.
constexpr std::size_t kBlockSize = std::size_t(1) << kBlockBits;

QString ConversionError(const QVariant& v, FieldType type) {
    return QStringLiteral("\"%1\" is not a valid %2 value.").arg(v.toString(), FieldTypeName(type));
}

// A decimal kept exactly as text, in one form ("-12.5", "3", no trailing zeros), so that equal values are
// equal texts.
QString DecimalText(const QVariant& v, FieldType type) {
    const int vt = v.typeId();
    if (vt == QMetaType::Double || vt == QMetaType::Float)
        return QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest);
    if (vt == QMetaType::LongLong || vt == QMetaType::Int || vt == QMetaType::ULongLong ||
        vt == QMetaType::UInt)
        return v.toString();
    QString s = v.toString().trimmed();
    bool ok = false;
    const double d = s.toDouble(&ok);
    if (!ok)
        throw DbError(ConversionError(v, type));
    // Exponent forms are written out in full through the double; for example, "1.5e2" gives "150".
    if (s.contains(u'e', Qt::CaseInsensitive))
        return QString::number(d, 'f', QLocale::FloatingPointShortest);
    if (s.startsWith(u'+'))
        s.remove(0, 1);
    // Trailing zeros are dropped only after a point, so "12.500" gives "12.5" and "7.0" gives "7",
    // while "100" keeps its zeros.
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    const bool negative = s.startsWith(u'-');
    qsizetype digits = negative ? 1 : 0;
    // Leading zeros go, except the one before a point. "007.5" gives "7.5" and "-00.5" gives
    // "-0.5".
    while (digits + 1 < s.size() && s[digits] == u'0' && s[digits + 1] != u'.')
        s.remove(digits, 1);
    // Zero in any spelling becomes "0". For example, "-0.0" is cut to "-0" by the steps above and
    // then lands here.
    if (s == QLatin1String("-0") || s.isEmpty() || s == QLatin1String("-"))
        return QStringLiteral("0");
    return s;
}

} // namespace

std::int64_t DateTimeToStored(const QDateTime& dt) {
    return StampOf(dt.date(), dt.time());
}

QDateTime StoredToDateTime(std::int64_t ms) {
    // The division is floored, so times before the epoch fall on the previous day: -1 ms gives day
    // -1 and 86399999 ms into it. 2440588 is the Julian day of 1970-01-01, matching StampOf.
    const std::int64_t day = ms >= 0 ? ms / 86400000 : (ms - 86399999) / 86400000;
    const auto inDay = static_cast<int>(ms - day * 86400000);
    return QDateTime(QDate::fromJulianDay(day + 2440588), QTime::fromMSecsSinceStartOfDay(inDay), Qt::UTC);
}

namespace {

struct WallClock {
    int year, month, day, hour, minute, second, msec;
};

// "yyyy-MM-dd HH:mm:ss[.zzz]" of a wall-clock time of a four-digit year, digit by digit; its length.
template <typename Char> int WallClockDigits(const WallClock& w, Char* text) {
    // Writes the value's low digits right-aligned with zero padding; for example, put(5, 7, 2)
    // writes "07".
    const auto put = [text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = Char('0' + value % 10);
    };
    put(0, w.year, 4);
    text[4] = Char('-');
    put(5, w.month, 2);
    text[7] = Char('-');
    put(8, w.day, 2);
    text[10] = Char(' ');
    put(11, w.hour, 2);
    text[13] = Char(':');
    put(14, w.minute, 2);
    text[16] = Char(':');
    put(17, w.second, 2);
    // Milliseconds are written only when non-zero, giving 19 characters rather than 23.
    if (!w.msec)
        return 19;
    text[19] = Char('.');
    put(20, w.msec, 3);
    return 23;
}

WallClock WallClockOf(const QDate& d, const QTime& t) {
    WallClock w{};
    d.getDate(&w.year, &w.month, &w.day);
    w.hour = t.hour();
    w.minute = t.minute();
    w.second = t.second();
    w.msec = t.msec();
    return w;
}

// The wall-clock time of ms since the epoch, by arithmetic on the proleptic Gregorian calendar (the
// calendar of QDate for the years after 0).
WallClock WallClockOf(std::int64_t ms) {
    const std::int64_t days = ms >= 0 ? ms / 86400000 : (ms - 86399999) / 86400000;
    const auto inDay = static_cast<int>(ms - days * 86400000);
    // Counts days from 0000-03-01, so a leap day falls at the end of a year. era is a 400-year
    // cycle of 146097 days, doe the day within it, yoe the year within it, doy the day of a
    // March-based year, and mp the month counted from March. For day 0: z 719468, era 4, doe
    // 135080, yoe 369, doy 306, mp 10, giving month 1, day 1 and year 369 + 1600 + 1 = 1970.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = std::int64_t(yoe) + era * 400 + (month <= 2 ? 1 : 0);
    WallClock w{};
    // Years past four digits, or below 0, become -1. Year 0 passes through and is turned away by
    // StoredWallClockUtf8's check for year >= 1.
    w.year = year < 0 || year > 9999 ? -1 : static_cast<int>(year);
    w.month = static_cast<int>(month);
    w.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    w.hour = inDay / 3600000;
    w.minute = inDay / 60000 % 60;
    w.second = inDay / 1000 % 60;
    w.msec = inDay % 1000;
    return w;
}

bool HasFourDigitYear(const QDate& d) {
    return d.isValid() && d.year() >= 1 && d.year() <= 9999;
}

} // namespace

QString WallClockText(const QDateTime& dt) {
    const QDate d = dt.date();
    const QTime t = dt.time();
    // Dates outside years 1 to 9999, and invalid parts, fall back to Qt's own texts.
    if (!HasFourDigitYear(d) || !t.isValid()) {
        // What Qt's forms make of the rest (years outside 4 digits and invalid parts give empty texts).
        return d.toString(Qt::ISODate) + u' ' +
               t.toString(t.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
    }
    // The common case written digit by digit: the import writes it for every date-time into a text column.
    char16_t text[23];
    const int size = WallClockDigits(WallClockOf(d, t), text);
    return QString(reinterpret_cast<const QChar*>(text), size);
}

int StoredWallClockUtf8(std::int64_t ms, char* out) {
    const WallClock w = WallClockOf(ms);
    return w.year >= 1 ? WallClockDigits(w, out) : -1;
}

QTime ParseTimeText(const QString& text) {
    const QString t = text.trimmed();
    // The fixed forms are tried first and the first valid time wins; the locale's short format
    // comes last.
    for (const char* f : {"HH:mm:ss.zzz", "HH:mm:ss", "HH:mm", "H:mm:ss", "H:mm"}) {
        const QTime time = QTime::fromString(t, QString::fromLatin1(f));
        if (time.isValid())
            return time;
    }
    return QLocale().toTime(t, QLocale::ShortFormat);
}

QDateTime ParseDateTimeText(const QString& text) {
    QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    // The date and time are also accepted when only the whole QDateTime is invalid. Either way
    // they are rebuilt as UTC with the same fields and no conversion.
    if (dt.isValid() || (dt.date().isValid() && dt.time().isValid()))
        return QDateTime(dt.date(), dt.time(), Qt::UTC);
    const int space = t.indexOf(u' ');
    const QString datePart = space < 0 ? t : t.left(space);
    const QString timePart = space < 0 ? QString() : t.mid(space + 1).trimmed();
    QDate d = QDate::fromString(datePart, Qt::ISODate);
    // The locale's short format first (with a four-digit year), as the system writes dates in it.
    QString local = QLocale().dateFormat(QLocale::ShortFormat);
    // A two-digit year in the locale format is widened; for example, "dd.MM.yy" becomes
    // "dd.MM.yyyy".
    if (!local.contains(QLatin1String("yyyy")))
        local.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    if (!d.isValid())
        d = QDate::fromString(datePart, local);
    if (!d.isValid()) {
        // The other usual forms, but never one with the locale's own separator: for that separator the
        // locale decides the order of day and month, so 01/13/2024 is no date where 13/01/2024 is one.
        QChar localSeparator;
        // The first non-letter of the locale format is taken as its separator, such as '/' in
        // "dd/MM/yyyy".
        for (const QChar c : std::as_const(local)) {
            if (!c.isLetter()) {
                localSeparator = c;
                break;
            }
        }
        for (const char* f : {"d.M.yyyy", "M/d/yyyy", "d-M-yyyy", "yyyy/M/d"}) {
            const QString format = QString::fromLatin1(f);
            // Year-first formats are still tried: with a "dd/MM/yyyy" locale, "M/d/yyyy" is
            // skipped but "yyyy/M/d" is not.
            if (!localSeparator.isNull() && format.contains(localSeparator) && !format.startsWith(u'y'))
                continue;
            d = QDate::fromString(datePart, format);
            if (d.isValid())
                break;
        }
    }
    if (!d.isValid())
        return {};
    // A text without a time part reads as midnight.
    QTime time(0, 0);
    if (!timePart.isEmpty()) {
        time = ParseTimeText(timePart);
        if (!time.isValid())
            return {};
    }
    return QDateTime(d, time, Qt::UTC);
}

void RowStore::Cells::set(RowId row, std::uint64_t v) {
    // An 8-byte cell takes any value. A 4-byte cell takes values that sign-extend from 32 bits, so
    // -5 fits and 3000000000 widens. A 1-byte cell takes only 0 or 1.
    const bool fits = m_width == 8 ||
                      (m_width == 4 && static_cast<std::int64_t>(v) ==
                                           static_cast<std::int32_t>(static_cast<std::int64_t>(v))) ||
                      (m_width == 1 && v <= 1);
    if (!fits)
        widen();
    unsigned char* p = m_data.data() + std::size_t(row) * std::size_t(m_width);
    if (m_width == 1) {
        *p = static_cast<unsigned char>(v);
    } else if (m_width == 4) {
        const auto narrow = static_cast<std::int32_t>(static_cast<std::int64_t>(v));
        std::memcpy(p, &narrow, sizeof narrow);
    } else {
        std::memcpy(p, &v, sizeof v);
    }
}

void RowStore::Cells::widen() {
    // Every row is read through get, which sign-extends 4-byte cells, before the wider array
    // replaces the old one.
    const std::size_t rows = m_data.size() / std::size_t(m_width);
    GrowingArray<unsigned char> wide;
    wide.resize(rows * 8);
    for (std::size_t r = 0; r < rows; ++r) {
        const std::uint64_t v = get(static_cast<RowId>(r));
        std::memcpy(wide.data() + r * 8, &v, sizeof v);
    }
    m_data = std::move(wide);
    m_width = 8;
}

namespace {

// The narrowest cell a column of a type starts with.
int CellWidth(FieldType type) {
    if (type == FieldType::Boolean)
        return 1;
    // Text and bytes start at 4 bytes because a reference fits that width for the first 2,048
    // blocks. Later references widen the column. Doubles and date-time stamps fall to the default
    // of 8.
    switch (StorageOf(type)) {
    case Storage::Int:
    case Storage::Date:
    case Storage::Time:
    case Storage::Text:
    case Storage::Bytes:
        return 4;
    default:
        return 8;
    }
}

// The conversions of a value into a cell of a kind; each throws DbError when the value is none of the kind.
std::int64_t TruthOf(const QVariant& v, FieldType type) {
    // Non-strings go by QVariant::toBool. Strings accept only true, false, 1 or 0, ignoring case
    // and surrounding spaces.
    if (v.typeId() != QMetaType::QString)
        return v.toBool() ? 1 : 0;
    const QString s = v.toString().trimmed();
    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1"))
        return 1;
    if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0"))
        return 0;
    throw DbError(ConversionError(v, type));
}

std::int64_t IntegerOf(const QVariant& v, FieldType type) {
    const int vt = v.typeId();
    bool ok = false;
    qlonglong i = 0;
    // A double is taken when it is a whole number within the 64-bit range.
    const auto wholeOf = [&](double d) {
        // The bounds are -2^63 and 2^63. Converting back and comparing rejects fractions: 2.5
        // gives 2, which differs, so it is refused, while the string "1e3" fails toLongLong but
        // reads as 1000 here.
        ok = ok && d >= -9223372036854775808.0 && d < 9223372036854775808.0;
        i = ok ? static_cast<qlonglong>(d) : 0;
        ok = ok && static_cast<double>(i) == d;
    };
    if (vt == QMetaType::Double || vt == QMetaType::Float) {
        ok = true;
        wholeOf(v.toDouble());
    } else if (vt == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        i = s.toLongLong(&ok);
        if (!ok)
            wholeOf(s.toDouble(&ok));
    } else if (vt == QMetaType::ULongLong) {
        // Unsigned values above the largest qlonglong are refused rather than wrapped.
        ok = v.toULongLong() <= static_cast<qulonglong>(std::numeric_limits<qlonglong>::max());
        i = static_cast<qlonglong>(v.toULongLong());
    } else {
        i = v.toLongLong(&ok);
    }
    if (!ok)
        throw DbError(ConversionError(v, type));
    return i;
}

double FloatOf(const QVariant& v, FieldType type) {
    bool ok = false;
    const double d =
        v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    if (!ok)
        throw DbError(ConversionError(v, type));
    return d;
}

// A date, a date-time or a text of one; the time is midnight where the value has none.
struct DayAndTime {
    QDate day;
    QTime time{0, 0};
};

DayAndTime DateTimeOf(const QVariant& v, FieldType type) {
    const int vt = v.typeId();
    DayAndTime result;
    if (vt == QMetaType::QDate) {
        result.day = v.toDate();
    } else if (vt == QMetaType::QDateTime || vt == QMetaType::QString || vt == QMetaType::QByteArray) {
        // A QByteArray is read as text, the same as a string.
        const QDateTime dt = vt == QMetaType::QDateTime ? v.toDateTime() : ParseDateTimeText(v.toString());
        result = {dt.date(), dt.time()};
    }
    // Only the day is checked; a QDate value keeps the midnight default for its time.
    if (!result.day.isValid())
        throw DbError(ConversionError(v, type));
    return result;
}

QTime TimeOf(const QVariant& v, FieldType type) {
    const int vt = v.typeId();
    QTime t;
    if (vt == QMetaType::QTime)
        t = v.toTime();
    else if (vt == QMetaType::QDateTime)
        t = v.toDateTime().time();
    else if (vt == QMetaType::QString || vt == QMetaType::QByteArray)
        t = ParseTimeText(v.toString());
    if (!t.isValid())
        throw DbError(ConversionError(v, type));
    return t;
}

QString TextOf(const QVariant& v, FieldType type) {
    // FMTBcd columns keep the decimal's canonical text, so that equal values compare as equal
    // texts.
    if (type == FieldType::FMTBcd)
        return DecimalText(v, type);
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return WallClockText(v.toDateTime());
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return v.toString();
    }
}

} // namespace

// Unlike clearRows, this drops every arena block and rebuilds the columns at their starting
// widths.
void RowStore::reset(std::vector<FieldType> types) {
    m_columns.clear();
    for (FieldType t : types)
        m_columns.push_back(Column{t, StorageOf(t), Cells(CellWidth(t)), {}});
    m_rows = 0;
    m_blocks.clear();
    m_blockSizes.clear();
    m_blockUsed = 0;
}

void RowStore::reserve(std::size_t rows) {
    for (auto& c : m_columns) {
        c.cells.reserve(rows);
        c.nulls.reserve(rows / 64 + 1);
    }
}

RowId RowStore::appendRow() {
    const RowId row = m_rows++;
    for (auto& c : m_columns) {
        c.cells.push();
        // The first row of each group of 64 adds a word with every bit set; later rows set their
        // own bit. The new row is therefore null in every column, and row 64 opens nulls[1].
        if ((row & 63) == 0)
            c.nulls.push_back(~std::uint64_t(0));
        else
            c.nulls.back() |= std::uint64_t(1) << (row & 63);
    }
    return row;
}

double RowStore::floatAt(RowId row, int col) const {
    double d;
    const std::uint64_t bits = m_columns[col].cells.get(row);
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

std::pair<const char*, std::size_t> RowStore::rawAt(RowId row, int col) const {
    const std::uint64_t ref = m_columns[col].cells.get(row);
    // The reference's high bits select the block and its low kBlockBits bits give the offset.
    const char* p = m_blocks[ref >> kBlockBits].get() + (ref & (kBlockSize - 1));
    std::uint64_t len = 0;
    int shift = 0;
    // The length is read 7 bits per byte, low bits first, while the high bit is set. A length of
    // 300 is stored as 0xAC 0x02.
    for (;;) {
        const auto b = static_cast<unsigned char>(*p++);
        len |= std::uint64_t(b & 0x7f) << shift;
        if (!(b & 0x80))
            break;
        shift += 7;
    }
    return {p, static_cast<std::size_t>(len)};
}

QString RowStore::textAt(RowId row, int col) const {
    const auto [p, n] = rawAt(row, col);
    return QString::fromUtf8(p, static_cast<qsizetype>(n));
}

QByteArray RowStore::bytesAt(RowId row, int col) const {
    const auto [p, n] = rawAt(row, col);
    return QByteArray(p, static_cast<qsizetype>(n));
}

std::uint64_t RowStore::storeBytes(const char* data, std::size_t size) {
    // A 64-bit length takes at most 10 varint bytes.
    const std::size_t need = size + 10;
    // A new block is opened when there is none, when the value would overrun the current block, or
    // when the current block is already full.
    if (m_blocks.empty() || m_blockUsed + need > m_blockSizes.back() || m_blockUsed >= kBlockSize) {
        // A value longer than a block gets a block of its own size and sits at offset 0.
        const std::size_t blockSize = std::max(kBlockSize, need);
        m_blocks.push_back(std::unique_ptr<char[]>(new char[blockSize]));
        m_blockSizes.push_back(blockSize);
        m_blockUsed = 0;
    }
    char* start = m_blocks.back().get() + m_blockUsed;
    char* p = start;
    std::uint64_t len = size;
    do {
        unsigned char b = len & 0x7f;
        len >>= 7;
        if (len)
            b |= 0x80;
        *p++ = static_cast<char>(b);
    } while (len);
    if (size)
        std::memcpy(p, data, size);
    p += size;
    // The reference uses the offset before m_blockUsed advances past this value.
    const std::uint64_t ref = (std::uint64_t(m_blocks.size() - 1) << kBlockBits) | m_blockUsed;
    m_blockUsed += static_cast<std::size_t>(p - start);
    return ref;
}

void RowStore::setNull(RowId row, int col) {
    auto& c = m_columns[col];
    c.nulls[row >> 6] |= std::uint64_t(1) << (row & 63);
    // The cell is zeroed, which every width can hold, so setting a null never widens a column.
    c.cells.set(row, 0);
}

void RowStore::setInt(RowId row, int col, std::int64_t v) {
    m_columns[col].cells.set(row, static_cast<std::uint64_t>(v));
    setNotNull(row, col);
}

void RowStore::setFloat(RowId row, int col, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    m_columns[col].cells.set(row, bits);
    setNotNull(row, col);
}

void RowStore::setRaw(RowId row, int col, const char* data, std::size_t size) {
    m_columns[col].cells.set(row, storeBytes(data, size));
    setNotNull(row, col);
}

void RowStore::copyCell(RowId row, int col, const RowStore& from, RowId fromRow, int fromCol) {
    if (from.isNull(fromRow, fromCol)) {
        setNull(row, col);
        return;
    }
    const Storage storage = from.storage(fromCol);
    // Text and bytes are copied into this store's arena, since the source's references point into
    // its own blocks.
    if (storage == Storage::Text || storage == Storage::Bytes) {
        const auto [data, size] = from.rawAt(fromRow, fromCol);
        setRaw(row, col, data, size);
        return;
    }
    // Other kinds are copied as raw cell bits; set widens this column if the value needs it.
    m_columns[col].cells.set(row, from.m_columns[fromCol].cells.get(fromRow));
    setNotNull(row, col);
}

QVariant RowStore::value(RowId row, int col) const {
    if (isNull(row, col))
        return {};
    const Column& c = m_columns[col];
    switch (c.storage) {
    case Storage::Int:
        if (c.type == FieldType::Boolean)
            return QVariant(intAt(row, col) != 0);
        return QVariant(static_cast<qlonglong>(intAt(row, col)));
    case Storage::Float:
        return QVariant(floatAt(row, col));
    case Storage::Date:
        return QVariant(QDate::fromJulianDay(intAt(row, col)));
    case Storage::Time:
        return QVariant(QTime::fromMSecsSinceStartOfDay(static_cast<int>(intAt(row, col))));
    case Storage::DateTime:
        return QVariant(StoredToDateTime(intAt(row, col)));
    case Storage::Text:
        return QVariant(textAt(row, col));
    case Storage::Bytes:
        return QVariant(bytesAt(row, col));
    }
    return {};
}

void RowStore::setValue(RowId row, int col, const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        setNull(row, col);
        return;
    }
    const Column& c = m_columns[col];
    switch (c.storage) {
    case Storage::Int:
        // Boolean columns go through TruthOf and every other Int column through IntegerOf.
        return setInt(row, col, c.type == FieldType::Boolean ? TruthOf(v, c.type) : IntegerOf(v, c.type));
    case Storage::Float:
        return setFloat(row, col, FloatOf(v, c.type));
    case Storage::Date:
    case Storage::DateTime: {
        const DayAndTime dt = DateTimeOf(v, c.type);
        // A Date keeps only the Julian day. A DateTime keeps ms since the epoch; for example,
        // 1970-01-02 00:00:01 gives 86401000.
        return setInt(row, col, c.storage == Storage::Date ? dt.day.toJulianDay() : StampOf(dt.day, dt.time));
    }
    case Storage::Time:
        return setInt(row, col, TimeOf(v, c.type).msecsSinceStartOfDay());
    case Storage::Text: {
        // Text is kept as UTF-8, so textAt decodes it again on each read.
        const QByteArray u = TextOf(v, c.type).toUtf8();
        return setRaw(row, col, u.constData(), static_cast<std::size_t>(u.size()));
    }
    case Storage::Bytes: {
        const QByteArray b = v.toByteArray();
        return setRaw(row, col, b.constData(), static_cast<std::size_t>(b.size()));
    }
    }
}

void RowStore::clearRows() {
    for (auto& c : m_columns) {
        c.cells.clear();
        c.nulls.clear();
    }
    m_rows = 0;
    // The cells that referred to the arena are gone, so the arena can be reused from its start.
    recycleArena();
}

void RowStore::rollBack(const Mark& mark) {
    for (auto& c : m_columns) {
        c.cells.truncate(mark.rows);
        // Null words are rounded up, so a mark at 65 rows keeps 2 words. A later appendRow sets
        // the bit of each row it reuses.
        c.nulls.resize((std::size_t(mark.rows) + 63) / 64);
    }
    m_rows = mark.rows;
    // Blocks opened after the mark are freed, and moving m_blockUsed back lets new text overwrite
    // what followed the mark.
    m_blocks.resize(mark.blocks);
    m_blockSizes.resize(mark.blocks);
    m_blockUsed = mark.blockUsed;
}

void RowStore::recycleArena() {
    // A single standard-size block is kept for reuse. Several blocks, or one oversized block, are
    // all freed, and the next storeBytes opens a new one.
    if (m_blocks.size() > 1 || (!m_blocks.empty() && m_blockSizes.front() != kBlockSize)) {
        m_blocks.clear();
        m_blockSizes.clear();
    }
    m_blockUsed = 0;
}

} // namespace tp::db
