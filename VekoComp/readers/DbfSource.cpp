/*
 * Reads dBase and FoxPro tables, the .dbf files of a directory, as rows of typed cells. scan opens
 * the table, picks one code page for its text, opens the memo file only when a visible field needs
 * it, then turns each record that is not deleted into cells and passes them to the sink.
 * declaredColumns gives the same visible fields as names, type masks and widths without reading
 * records. Errors raised while decoding a field are rethrown with the record number and field
 * name.
 */
#include "DbfSource.h"

#include "CodePages.h"
#include "DbfMemo.h"
#include "DbfTable.h"
#include "TypeInference.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtEndian>

#include <bit>
#include <cmath>
#include <memory>

namespace tp::db::readers {

namespace {

constexpr qint64 MsecsPerDay = 86'400'000;

// Code pages of the dBase and FoxPro language-driver marks; 0 for an unknown mark.
int codePageOfDriver(int id) {
    // QHash::value gives 0 for a mark that is not listed, which callers treat as unknown.
    static const QHash<int, int> pages = {
        {0x01, 437},  {0x02, 850},   {0x03, 1252},  {0x04, 10000}, {0x08, 865},  {0x09, 437},  {0x0A, 850},
        {0x0B, 437},  {0x0D, 437},   {0x0E, 850},   {0x0F, 437},   {0x10, 850},  {0x11, 437},  {0x12, 850},
        {0x13, 932},  {0x14, 850},   {0x15, 437},   {0x16, 850},   {0x17, 865},  {0x18, 437},  {0x19, 437},
        {0x1A, 850},  {0x1B, 437},   {0x1C, 863},   {0x1D, 850},   {0x1F, 852},  {0x22, 852},  {0x23, 852},
        {0x24, 860},  {0x25, 850},   {0x26, 866},   {0x37, 850},   {0x40, 852},  {0x4D, 936},  {0x4E, 949},
        {0x4F, 950},  {0x50, 874},   {0x57, 1252},  {0x58, 1252},  {0x59, 1252}, {0x64, 852},  {0x65, 866},
        {0x66, 865},  {0x67, 861},   {0x6A, 737},   {0x6B, 857},   {0x6C, 863},  {0x78, 950},  {0x79, 949},
        {0x7A, 936},  {0x7B, 932},   {0x7C, 874},   {0x7D, 1255},  {0x7E, 1256}, {0x86, 737},  {0x87, 852},
        {0x88, 857},  {0x96, 10007}, {0x97, 10029}, {0x98, 10006}, {0xC8, 1250}, {0xC9, 1251}, {0xCA, 1254},
        {0xCB, 1253}, {0xCC, 1257}};
    return pages.value(id);
}

constexpr int MazoviaDriver = 0x69;

// Turns the 8-bit text of a table into text, in one code page, chosen once per table.
class DbfText {
public:
    // Stateless conversion keeps no state between calls, so the Mazovia path can decode one byte
    // at a time; a code page Qt does not know throws here, before any record is read.
    explicit DbfText(const QString& codePage)
        : m_utf8(codePage == u"UTF-8"), m_mazovia(codePage == u"mazovia") {
        if (!m_utf8)
            m_decoder = QStringDecoder(m_mazovia ? "IBM437" : codePage.toLatin1().constData(),
                                       QStringConverter::Flag::Stateless);
        if (!m_utf8 && !m_decoder.isValid())
            throw ReaderError(QStringLiteral("the code page %1 is not known").arg(codePage));
    }

    QString decode(QByteArrayView bytes) {
        bool ascii = true;
        for (char c : bytes)
            if (c & 0x80) {
                ascii = false;
                break;
            }
        // Text with no byte above 127 is taken as Latin-1 whatever the code page.
        if (ascii)
            return QString::fromLatin1(bytes);
        if (m_utf8)
            return QString::fromUtf8(bytes);
        if (!m_mazovia)
            return m_decoder.decode(bytes);
        // Mazovia (Polish DOS): code page 437 with Polish letters in place of some symbols.
        static const QHash<uchar, char16_t> polish = {
            {0x86, u'ą'}, {0x8D, u'ć'}, {0x8F, u'Ą'}, {0x90, u'Ę'}, {0x91, u'ę'}, {0x92, u'ł'},
            {0x95, u'Ć'}, {0x98, u'Ś'}, {0x9C, u'Ł'}, {0x9E, u'ś'}, {0xA0, u'Ź'}, {0xA1, u'Ż'},
            {0xA2, u'ó'}, {0xA3, u'Ó'}, {0xA4, u'ń'}, {0xA5, u'Ń'}, {0xA6, u'ź'}, {0xA7, u'ż'}};
        // Each byte goes through the Polish table first and falls back to the IBM437 decoder, one
        // byte at a time.
        QString out;
        for (char c : bytes) {
            const auto it = polish.constFind(uchar(c));
            out += it != polish.constEnd() ? QString(QChar(*it))
                                           : QString(m_decoder.decode(QByteArrayView(&c, 1)));
        }
        return out;
    }

private:
    bool m_utf8;
    bool m_mazovia;
    QStringDecoder m_decoder;
};

// A YYYYMMDD date; invalid when the text is no such date.
QDate dbfDate(QByteArrayView d) {
    // Exactly eight ASCII digits are needed: "20240315" gives 2024, 3 and 15; QDate is invalid for
    // "20241315".
    if (d.size() != 8)
        return {};
    int parts[3] = {0, 0, 0};
    const int widths[3] = {4, 2, 2};
    qsizetype at = 0;
    for (int p = 0; p < 3; ++p)
        for (int k = 0; k < widths[p]; ++k, ++at) {
            const char c = d[at];
            if (c < '0' || c > '9')
                return {};
            parts[p] = parts[p] * 10 + (c - '0');
        }
    return QDate(parts[0], parts[1], parts[2]);
}

// Suffixes are tried in the order given and names are matched without case, so with {"dbt","fpt"}
// a .dbt beside the table wins over a .fpt.
QString findBeside(const QString& dir, const QString& base, const QStringList& suffixes) {
    const QStringList entries = QDir(dir).entryList(QDir::Files);
    for (const QString& suffix : suffixes)
        for (const QString& e : entries)
            if (e.compare(base + u'.' + suffix, Qt::CaseInsensitive) == 0)
                return QDir(dir).filePath(e);
    return {};
}

bool isMemo(const DbfField& f, const DbfTable& t) {
    // Type 'B' is a double in Visual FoxPro tables and a memo block otherwise.
    return f.type == 'M' || f.type == 'G' || f.type == 'P' || f.type == 'W' ||
           (f.type == 'B' && !t.visualFoxPro());
}

int maskOf(const DbfField& f, const DbfTable& t) {
    if (isMemo(f, t))
        return TypeMask::None;
    switch (f.type) {
    case 'N':
        // A numeric field without decimals allows both integer and float columns; with decimals
        // only float.
        return f.decimals == 0 ? TypeMask::Integer | TypeMask::Float : TypeMask::Float;
    case 'F':
    case 'B':
    case 'Y':
    case 'O':
        return TypeMask::Float;
    case 'I':
    case '+':
        return TypeMask::Integer;
    case 'D':
        return TypeMask::Date | TypeMask::DateTime;
    case 'T':
    case '@':
        return TypeMask::DateTime;
    case 'L':
        return TypeMask::Boolean;
    default:
        return TypeMask::None;
    }
}

// dBase 7 keeps numbers big-endian with the sign bit inverted, so that their bytes sort as the numbers do.
qint64 dBase7Integer(const char* p) {
    // Bytes 80 00 00 05 give 0x80000005, and flipping the sign bit leaves 5; 7F FF FF FF gives
    // 0xFFFFFFFF, which is -1 as qint32.
    return qint32(qFromBigEndian<quint32>(p) ^ 0x80000000u);
}

double dBase7Double(const char* p) {
    quint64 bits = qFromBigEndian<quint64>(p);
    // Positive values are stored with the sign bit set, so only that bit is cleared; negative
    // values are stored with every bit inverted, so all bits are inverted back.
    bits = (bits & 0x8000000000000000ull) ? bits ^ 0x8000000000000000ull : ~bits;
    return std::bit_cast<double>(bits);
}

bool allZero(QByteArrayView raw) {
    for (char c : raw)
        if (c != 0)
            return false;
    return true;
}

qint64 julianDayMsecs(qint64 julianDay) {
    // The result counts milliseconds from 1970-01-01: Julian day 2440589, the day after that date,
    // gives 86,400,000.
    static const qint64 epoch = QDate(1970, 1, 1).toJulianDay();
    return (julianDay - epoch) * MsecsPerDay;
}

// The code page of a table's text and where it came from.
struct CodePageChoice {
    QString name;
    QString origin; // empty when the table names it itself
};

CodePageChoice chooseCodePage(const ReaderOptions& options, const DbfTable& table, const QString& dir,
                              const QString& base) {
    // Order of choice: the code page of the options, a .cpg file beside the table, the Mazovia
    // mark, the table's own mark, and last the data code page with the reason for a warning.
    if (!options.codePage.isEmpty())
        return {CodePageName(options.codePage), {}};
    const QString cpg = findBeside(dir, base, {"cpg"});
    if (!cpg.isEmpty()) {
        QFile f(cpg);
        if (f.open(QIODevice::ReadOnly)) {
            // Only the first 64 bytes are read; a missing, unreadable, empty or blank .cpg is
            // passed over.
            const QString text = QString::fromLatin1(f.read(64)).trimmed();
            if (!text.isEmpty())
                return {CodePageName(text), {}};
        }
    }
    if (table.languageDriver() == MazoviaDriver)
        return {QStringLiteral("mazovia"), {}};
    if (const int cp = codePageOfDriver(table.languageDriver()))
        return {CodePageName(cp), {}};
    const QString data = DbfDataCodePage(options);
    return {CodePageName(data), table.languageDriver() == 0
                                    ? QStringLiteral("no code page mark")
                                    : QStringLiteral("unknown code page mark 0x%1")
                                          .arg(QString::number(table.languageDriver(), 16).toUpper())};
}

} // namespace

QString DbfDataCodePage(const ReaderOptions& options) {
    // The options win, then the TALLYPORT_DBF_CODEPAGE environment variable, then "OEM";
    // surrounding blanks are ignored in both.
    if (!options.dataCodePage.trimmed().isEmpty())
        return options.dataCodePage.trimmed();
    const QString setting = qEnvironmentVariable("TALLYPORT_DBF_CODEPAGE").trimmed();
    return setting.isEmpty() ? QStringLiteral("OEM") : setting;
}

void DbfSource::open(const QString& path, const ReaderOptions& options) {
    m_options = options;
    openFolder(
        path,
        [](const QString& name) {
            // Only files whose suffix is dbf, in any case, are tables.
            return QFileInfo(name).suffix().compare(u"dbf", Qt::CaseInsensitive) == 0;
        },
        QDir::Files);
}

QString DbfSource::resolveTable(const QString& name) const {
    return findFile(name, true);
}

QList<DeclaredColumn> DbfSource::declaredColumns(const QString& table) {
    const DbfTable t(QDir(m_dir).filePath(table), m_options.limits);
    QList<DeclaredColumn> columns;
    for (const DbfField& f : t.fields()) {
        if (f.hidden())
            continue;
        // Only character fields ('C' and 'V') report their width; every other type reports 0.
        columns.append({f.name, maskOf(f, t), f.type == 'C' || f.type == 'V' ? f.width : 0});
    }
    if (columns.isEmpty())
        throw ReaderError(QStringLiteral("the table has no fields"));
    return columns;
}

namespace {

// The value of a field that is not a memo, from its bytes in the record; null for an empty value. Throws
// ReaderError with the reason when the bytes hold no value of the field's type.
Cell FieldCell(const DbfTable& t, const DbfField& f, const char* record, DbfText& text) {
    // The switch either returns a cell or breaks to the null cell at the end, so unexpected widths
    // and blank bytes read as null rather than failing.
    const QByteArrayView raw(record + f.offset, f.width);
    switch (f.type) {
    case 'I':
    case '+':
        if (f.width != 4)
            break;
        // In dBase 7 an all-zero integer is null; other tables read any 4 bytes as a little-endian
        // qint32.
        if (t.dBase7()) {
            if (!allZero(raw))
                return Cell::numeric(double(dBase7Integer(raw.data())));
        } else {
            return Cell::numeric(qFromLittleEndian<qint32>(raw.data()));
        }
        break;
    case 'Y':
        // Currency is an integer of ten-thousandths: 123450 is read as 12.345.
        if (f.width == 8)
            return Cell::numeric(double(qFromLittleEndian<qint64>(raw.data())) / 10000.0);
        break;
    case 'B':
        if (f.width == 8)
            return Cell::numeric(qFromLittleEndian<double>(raw.data()));
        break;
    case 'O':
        if (f.width == 8 && !allZero(raw))
            return Cell::numeric(dBase7Double(raw.data()));
        break;
    case 'T': {
        if (f.width != 8 || allZero(raw) || raw.trimmed().isEmpty())
            break;
        // The first four bytes are a Julian day, the last four the milliseconds since midnight.
        const qint32 day = qFromLittleEndian<qint32>(raw.data());
        const qint32 ms = qFromLittleEndian<qint32>(raw.data() + 4);
        if (day <= 0 || ms < 0 || ms >= MsecsPerDay)
            throw ReaderError(QStringLiteral("no valid date and time"));
        return Cell::dateTime(julianDayMsecs(day) + ms);
    }
    case '@': {
        if (f.width != 8 || allZero(raw))
            break;
        const double ms = dBase7Double(raw.data());
        if (!std::isfinite(ms) || ms < 0 || ms > 1e17)
            throw ReaderError(QStringLiteral("no valid date and time"));
        // The stored double counts milliseconds from Julian day 0; adding julianDayMsecs(0), which
        // is negative, moves it to the 1970 epoch.
        return Cell::dateTime(qint64(std::llround(ms)) + julianDayMsecs(0));
    }
    case 'D': {
        const QByteArrayView d = raw.trimmed();
        // Blank and all-zero dates are null; any other text must be a valid YYYYMMDD date or the
        // record fails.
        if (d.isEmpty() || d == "00000000")
            break;
        const QDate date = dbfDate(d);
        if (!date.isValid())
            throw ReaderError(QStringLiteral("\"%1\" is no date (YYYYMMDD)").arg(text.decode(d)));
        return Cell::dateTime(julianDayMsecs(date.toJulianDay()));
    }
    case 'L': {
        // Letters other than T, t, Y, y, F, f, N and n, such as a blank or '?', give null.
        const char c = raw.isEmpty() ? ' ' : raw.at(0);
        if (c == 'T' || c == 't' || c == 'Y' || c == 'y')
            return Cell::boolean(true);
        else if (c == 'F' || c == 'f' || c == 'N' || c == 'n')
            return Cell::boolean(false);
        break;
    }
    case 'N':
    case 'F': {
        const QByteArrayView n = raw.trimmed();
        // Numbers go on as token text to be parsed later; a value that starts with '*' is null.
        if (!n.isEmpty() && !n.startsWith('*'))
            return Cell::token(QString::fromLatin1(n));
        break;
    }
    case 'V':
    case 'Q': {
        QByteArrayView value = raw;
        // When the record's length bit is set, the last byte holds the length, kept below the
        // width: width 10 with last byte 4 gives the first 4 bytes.
        if (t.flagSet(record, f.lengthBit) && !raw.isEmpty())
            value = raw.first(std::min<qsizetype>(quint8(raw.back()), raw.size() - 1));
        return Cell::string(text.decode(value));
    }
    default: {
        QByteArrayView value = raw;
        // Character fields are padded with blanks or NULs on the right; only that end is trimmed.
        while (!value.isEmpty() && (value.back() == ' ' || value.back() == '\0'))
            value.chop(1);
        return Cell::string(text.decode(value));
    }
    }
    return Cell();
}

// The value of a memo field: the text of the memo block the field's bytes point to.
Cell MemoCell(const DbfField& f, const char* record, DbfMemo* memo, DbfText& text, qint64 cellChars) {
    const QByteArrayView raw(record + f.offset, f.width);
    // A 4-byte field holds the block number in binary; wider fields hold it as text, where
    // non-digits make toLongLong return 0.
    const qint64 block =
        f.width == 4 ? qint64(qFromLittleEndian<quint32>(raw.data())) : raw.trimmed().toLongLong();
    // Block 0 or a missing memo file gives null, not an error.
    if (!memo || block <= 0)
        return Cell();
    // cellChars is passed as the byte limit, so an over-long memo throws ReaderError.
    return Cell::string(text.decode(memo->read(block, cellChars)));
}

} // namespace

std::unique_ptr<DbfMemo> DbfSource::openMemo(const DbfTable& t, const QString& path, const QString& base) {
    // Tables that mark FoxPro memos look only for .fpt; others try .dbt before .fpt. The found
    // file's suffix, not the table, decides how the memo is read.
    const QString memoPath =
        findBeside(m_dir, base, t.foxMemo() ? QStringList{"fpt"} : QStringList{"dbt", "fpt"});
    auto memo = std::make_unique<DbfMemo>();
    if (!memoPath.isEmpty() && memo->open(memoPath, memoPath.endsWith(u"fpt", Qt::CaseInsensitive)))
        return memo;
    // A missing or unreadable memo file is a warning, not an error: the memo fields of every
    // record then read as null.
    warn(QStringLiteral("%1: the memo file (%2) is missing; memo fields are empty")
             .arg(QDir::toNativeSeparators(path),
                  t.foxMemo() ? QStringLiteral(".fpt") : QStringLiteral(".dbt")));
    return nullptr;
}

void DbfSource::scan(const QString& table, const CellRowSink& sink) {
    const QString path = QDir(m_dir).filePath(table);
    DbfTable t(path, m_options.limits);
    const QString base = QFileInfo(table).completeBaseName();
    const CodePageChoice codePage = chooseCodePage(m_options, t, m_dir, base);
    if (!codePage.origin.isEmpty())
        warn(QStringLiteral("%1: %2; text read in code page %3")
                 .arg(QDir::toNativeSeparators(path), codePage.origin, codePage.name));
    DbfText text(codePage.name);

    // Hidden fields are dropped here, so cell i matches the i-th column of declaredColumns.
    QList<DbfField> fields;
    bool hasMemo = false;
    for (const DbfField& f : t.fields())
        if (!f.hidden()) {
            fields.append(f);
            hasMemo = hasMemo || isMemo(f, t);
        }
    if (fields.isEmpty())
        throw ReaderError(QStringLiteral("the table has no fields"));
    const std::unique_ptr<DbfMemo> memo = hasMemo ? openMemo(t, path, base) : nullptr;

    // One list of cells is reused for every record and overwritten field by field before the sink
    // sees it.
    QList<Cell> cells(fields.size());
    // index counts rows given to the sink, recordNo every record read, deleted ones too, so error
    // messages name the record's place in the file.
    qint64 index = 0;
    qint64 recordNo = 0;
    const char* record = nullptr;
    while (t.nextRecord(&record)) {
        ++recordNo;
        if (record[0] == '*')
            continue; // deleted
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const DbfField& f = fields[i];
            try {
                // A set null bit wins over the field's bytes, whatever its type.
                if (t.flagSet(record, f.nullBit))
                    cells[i] = Cell();
                else if (isMemo(f, t))
                    cells[i] = MemoCell(f, record, memo.get(), text, m_options.limits.cellChars);
                else
                    cells[i] = FieldCell(t, f, record, text);
            } catch (const ReaderError& e) {
                throw ReaderError(
                    QStringLiteral("record %1, field %2: %3").arg(recordNo).arg(f.name, e.message()));
            }
        }
        // The sink returns false to stop the scan early.
        if (!sink(index++, cells))
            return;
    }
}

} // namespace tp::db::readers
