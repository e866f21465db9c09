/*
 * Reads a folder of dBase tables, each .dbf file being one table. openTable checks the header by
 * hand and then reads the fields through shapelib's DBF functions. declaredColumns turns field
 * types into type masks. scan decodes each record into Cells: binary numbers, timestamps and
 * logical values become typed cells here, dates and numeric text become Tokens for type inference,
 * and text and memos are decoded with the table's code page or the one chosen. Memos come from a
 * .dbt or .fpt file beside the table through MemoFile, and the limits in ReaderOptions bound file
 * size, columns, rows and memo length.
 */
#include "DbfSource.h"

#include "CodePages.h"
#include "TextCodec.h"
#include "TypeInference.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtEndian>

#include <shapefil.h>

#include <memory>

namespace tp::db::readers {

namespace {

// Code pages of the dBase language-driver ids.
int codePageOfDriver(int id) {
    // Gives the code page number that codePageName passes to CodePageName; 0 for any other id,
    // which leads to detection of the encoding.
    switch (id) {
    case 0x01:
        return 437;
    case 0x02:
        return 850;
    case 0x03:
        return 1252;
    case 0x04:
        return 10000;
    case 0x57:
        return 1252;
    case 0x58:
        return 1252;
    case 0x59:
        return 1252;
    case 0x64:
        return 852;
    case 0x65:
        return 866;
    case 0x66:
        return 865;
    case 0x67:
        return 861;
    case 0x6A:
        return 737;
    case 0x6B:
        return 857;
    case 0x78:
        return 950;
    case 0x79:
        return 949;
    case 0x7A:
        return 936;
    case 0x7B:
        return 932;
    case 0x7C:
        return 874;
    case 0x26:
        return 866;
    case 0x1F:
        return 852;
    case 0xC8:
        return 1250;
    case 0xC9:
        return 1251;
    case 0xCA:
        return 1254;
    case 0xCB:
        return 1253;
    case 0xCC:
        return 1257;
    default:
        return 0;
    }
}

// Mazovia (Polish DOS): code page 437 with Polish letters in place of some symbols.
QString decodeMazovia(const QByteArray& bytes) {
    // Bytes found in this table become the letters it lists, and every other byte is decoded
    // through IBM437 one byte at a time; the decoder is stateless, so each byte decodes on its
    // own.
    static const QHash<uchar, char16_t> polish = {
        {0x86, u'ą'}, {0x8D, u'ć'}, {0x8F, u'Ą'}, {0x90, u'Ę'}, {0x91, u'ę'}, {0x92, u'ł'},
        {0x95, u'Ć'}, {0x98, u'Ś'}, {0x9C, u'Ł'}, {0x9E, u'ś'}, {0xA0, u'Ź'}, {0xA1, u'Ż'},
        {0xA2, u'ó'}, {0xA3, u'Ó'}, {0xA4, u'ń'}, {0xA5, u'Ń'}, {0xA6, u'ź'}, {0xA7, u'ż'}};
    QStringDecoder dos("IBM437", QStringConverter::Flag::Stateless);
    QString out;
    for (char c : bytes) {
        const auto it = polish.constFind(uchar(c));
        out += it != polish.constEnd() ? QString(QChar(*it)) : QString(dos.decode(QByteArrayView(&c, 1)));
    }
    return out;
}

QString codePageName(const QString& dbfCodePage) {
    // A value of the form LDID/n carries a decimal driver id; for example "LDID/87" is id 0x57,
    // which codePageOfDriver maps to 1252. Any other text is passed to CodePageName as it is.
    if (dbfCodePage.startsWith(u"LDID/")) {
        const int id = dbfCodePage.mid(5).toInt();
        if (id == 0x69)
            return QStringLiteral("mazovia");
        const int cp = codePageOfDriver(id);
        return cp ? CodePageName(cp) : QString();
    }
    return CodePageName(dbfCodePage);
}

struct DbfCloser {
    // Lets DbfHandle close the shapelib table when its owner goes.
    void operator()(DBFInfo* h) const { DBFClose(h); }
};
using DbfHandle = std::unique_ptr<DBFInfo, DbfCloser>;

// The memo file of a table: dBase III/IV .dbt or FoxPro .fpt.
class MemoFile {
public:
    bool open(const QString& path, bool fox) {
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::ReadOnly))
            return false;
        m_fox = fox;
        // Up to 512 header bytes are read, and at least 32 are needed.
        const QByteArray head = m_file.read(512);
        if (head.size() < 32)
            return false;
        if (fox) {
            m_block = qFromBigEndian<quint16>(head.constData() + 6);
        } else {
            // The dBase IV layout, with its own block size at byte 20, is assumed when byte 16 is
            // not 0x03 and that size is not zero; otherwise blocks are 512 bytes.
            m_dbase4 = head.at(16) != 0x03 && qFromLittleEndian<quint16>(head.constData() + 20) != 0;
            m_block = m_dbase4 ? qFromLittleEndian<quint16>(head.constData() + 20) : 512;
        }
        // A zero block size falls back to the default, so that block × size never points every
        // memo at offset 0.
        if (m_block == 0)
            m_block = fox ? 64 : 512;
        return true;
    }

    // The offset is the block number times the block size, for example block 3 at 64 bytes gives
    // 192; block 0 or a negative block gives an empty memo.
    QByteArray read(qint64 block, qint64 maxBytes) {
        if (block <= 0 || !m_file.seek(block * m_block))
            return {};
        if (m_fox || m_dbase4) {
            const QByteArray head = m_file.read(8);
            if (head.size() < 8)
                return {};
            qint64 length = 0;
            if (m_fox) {
                // FoxPro memos have a big-endian length at byte 4 of their 8-byte head.
                length = qFromBigEndian<quint32>(head.constData() + 4);
            } else {
                // A dBase IV memo without the FF FF start is read as dBase III text that ends at
                // 0x1A, starting with the 8 bytes already read. The length stored at byte 4 counts
                // those 8 head bytes, which is why 8 is taken off.
                if (uchar(head.at(0)) != 0xFF || uchar(head.at(1)) != 0xFF)
                    return readToEnd(maxBytes, head);
                length = qint64(qFromLittleEndian<quint32>(head.constData() + 4)) - 8;
            }
            if (length < 0 || length > maxBytes)
                throw ReaderError(QStringLiteral("a memo is longer than %1 bytes").arg(maxBytes));
            return m_file.read(length);
        }
        return readToEnd(maxBytes, {});
    }

private:
    // dBase III memos end at the byte 0x1A.
    QByteArray readToEnd(qint64 maxBytes, QByteArray text) {
        // Reads one block at a time. The limit is checked only while no end mark is found, so text
        // beyond maxBytes throws only once its end has not appeared in time.
        for (;;) {
            const qsizetype end = text.indexOf('\x1A');
            if (end >= 0)
                return text.left(end);
            if (text.size() > maxBytes)
                throw ReaderError(QStringLiteral("a memo is longer than %1 bytes").arg(maxBytes));
            const QByteArray more = m_file.read(m_block);
            if (more.isEmpty())
                return text;
            text += more;
        }
    }

    QFile m_file;
    bool m_fox = false;
    bool m_dbase4 = false;
    qint64 m_block = 512;
};

// offset and width place the field in the record bytes returned by DBFReadTuple.
struct Field {
    QString name;
    char type = 'C';
    int width = 0;
    int decimals = 0;
    int offset = 0;
};

// Both declaredColumns and scan skip these fields, so their column lists stay in step.
bool hiddenField(const Field& f) {
    return f.type == '0'; // FoxPro _NullFlags
}

// The match ignores case, and the suffixes are tried in the order given, so a dBase table prefers
// .dbt over .fpt.
QString findBeside(const QString& dir, const QString& base, const QStringList& suffixes) {
    const QStringList entries = QDir(dir).entryList(QDir::Files);
    for (const QString& suffix : suffixes)
        for (const QString& e : entries)
            if (e.compare(base + u'.' + suffix, Qt::CaseInsensitive) == 0)
                return QDir(dir).filePath(e);
    return {};
}

} // namespace

// Without a known code page name, the encoding is detected by DecodeText.
QString DecodeDbfText(const QByteArray& bytes, const QString& codePage) {
    const QString name = codePageName(codePage);
    if (name == u"mazovia")
        return decodeMazovia(bytes);
    if (name.isEmpty())
        return tp::sys::DecodeText(bytes).text;
    if (name == u"UTF-8")
        return QString::fromUtf8(bytes);
    return tp::sys::DecodeText(bytes, name).text;
}

void DbfSource::open(const QString& path, const ReaderOptions& options) {
    m_options = options;
    // Every file in the folder whose suffix is dbf, in any case, is a table; the options are kept
    // for scan's limits and code page.
    openFolder(
        path,
        [](const QString& name) {
            return QFileInfo(name).suffix().compare(u"dbf", Qt::CaseInsensitive) == 0;
        },
        QDir::Files);
}

QString DbfSource::resolveTable(const QString& name) const {
    return findFile(name, true);
}

namespace {

// The handle keeps the shapelib table open for as long as this struct lives.
struct OpenTable {
    DbfHandle handle;
    QList<Field> fields;
    QString codePage;
    bool fox = false;
};

OpenTable openTable(const QString& path, const ReaderLimits& limits) {
    const QFileInfo info(path);
    // The size limit is checked before any byte is read.
    if (info.size() > limits.fileBytes)
        throw ReaderError(QStringLiteral("the file is larger than %1 bytes").arg(limits.fileBytes));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ReaderError(QStringLiteral("cannot read the file: %1").arg(file.errorString()));
    const QByteArray head = file.read(32);
    if (head.size() < 32)
        throw ReaderError(QStringLiteral("not a dBase table (the file is too short)"));
    // The header length and record length are little-endian at bytes 8 and 10. The header length
    // must be at least 33: the 32-byte head plus the end mark.
    const int headerLength = qFromLittleEndian<quint16>(head.constData() + 8);
    const int recordLength = qFromLittleEndian<quint16>(head.constData() + 10);
    if (headerLength < 33 || recordLength < 1)
        throw ReaderError(QStringLiteral("not a dBase table (damaged header)"));
    // The field list ends with 0x0D; FoxPro puts 263 more bytes after it.
    const bool fox = uchar(head.at(0)) == 0x30 || uchar(head.at(0)) == 0x31 || uchar(head.at(0)) == 0x32 ||
                     uchar(head.at(0)) == 0xF5;
    // For example, a header length of 97 gives (97 − 33) / 32 = 2 fields, and the end mark is
    // expected at 32 + 64 = 96; with FoxPro, 360 gives the same 2.
    const int fieldCount = (headerLength - 33 - (fox ? 263 : 0)) / 32;
    file.seek(32 + qint64(fieldCount) * 32);
    const QByteArray mark = file.read(1);
    // Finding the end mark where the count says it should be confirms the header before shapelib
    // opens the file.
    if (mark != "\x0D")
        throw ReaderError(QStringLiteral("damaged header: the field list has no end mark"));
    if (fieldCount > limits.columns)
        throw ReaderError(QStringLiteral("row 1: more than %1 columns").arg(limits.columns));

    OpenTable t;
    t.fox = fox;
    t.handle.reset(DBFOpen(QFile::encodeName(path).constData(), "rb"));
    if (!t.handle)
        throw ReaderError(QStringLiteral("not a dBase table"));
    const int n = DBFGetFieldCount(t.handle.get());
    for (int i = 0; i < n; ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        Field f;
        DBFGetFieldInfo(t.handle.get(), i, name, &f.width, &f.decimals);
        f.type = DBFGetNativeFieldType(t.handle.get(), i);
        f.name = QString::fromLatin1(name).trimmed();
        f.offset = t.handle->panFieldOffset[i];
        // Every field must lie inside the record, so the raw copies taken in scan stay within the
        // tuple.
        if (f.offset < 0 || f.width < 0 || f.offset + f.width > t.handle->nRecordLength)
            throw ReaderError(QStringLiteral("damaged header: field %1 lies outside the record").arg(f.name));
        t.fields.append(f);
    }
    // shapelib may report no code page, and then the name stays empty.
    if (const char* cp = DBFGetCodePage(t.handle.get()))
        t.codePage = QString::fromLatin1(cp);
    return t;
}

// These masks are the types a column may take in inference. 'N' without decimals may be integer or
// float, 'D' may be a date or a date and time, and a field type not listed gets no mask.
int maskOf(const Field& f) {
    switch (f.type) {
    case 'N':
        return f.decimals == 0 ? TypeMask::Integer | TypeMask::Float : TypeMask::Float;
    case 'F':
    case 'B':
    case 'Y':
        return TypeMask::Float;
    case 'I':
        return TypeMask::Integer;
    case 'D':
        return TypeMask::Date | TypeMask::DateTime;
    case 'T':
        return TypeMask::DateTime;
    case 'L':
        return TypeMask::Boolean;
    default:
        return TypeMask::None;
    }
}

bool isMemo(const Field& f, bool fox) {
    // 'B' is a memo only outside FoxPro; in FoxPro it is an 8-byte double that scan decodes.
    return f.type == 'M' || f.type == 'G' || (f.type == 'B' && !fox) || (f.type == 'P');
}

} // namespace

// Opens the table on every call. Memo columns get no type mask, and only 'C' fields report a
// width.
QList<DeclaredColumn> DbfSource::declaredColumns(const QString& table) {
    const OpenTable t = openTable(QDir(m_dir).filePath(table), m_options.limits);
    const bool fox = t.fox;
    QList<DeclaredColumn> columns;
    for (const Field& f : t.fields) {
        if (hiddenField(f))
            continue;
        columns.append({f.name, isMemo(f, fox) ? TypeMask::None : maskOf(f), f.type == 'C' ? f.width : 0});
    }
    return columns;
}

void DbfSource::scan(const QString& table, const CellRowSink& sink) {
    const QString path = QDir(m_dir).filePath(table);
    const OpenTable t = openTable(path, m_options.limits);
    DBFInfo* h = t.handle.get();
    const bool fox = t.fox;
    // A code page chosen in the options overrides the one the table declares.
    const QString codePage = !m_options.codePage.isEmpty() ? m_options.codePage : t.codePage;

    bool hasMemo = false;
    for (const Field& f : t.fields)
        hasMemo = hasMemo || isMemo(f, fox);
    std::unique_ptr<MemoFile> memo;
    if (hasMemo) {
        // "orders.dbf" gives "orders", so orders.dbt or orders.fpt is searched for.
        const QString base = QFileInfo(table).completeBaseName();
        const QString memoPath =
            findBeside(m_dir, base, fox ? QStringList{"fpt"} : QStringList{"dbt", "fpt"});
        memo = std::make_unique<MemoFile>();
        // Whether a memo is read the FoxPro way depends on the suffix of the file found, not on
        // the table's layout. A missing memo file is only a warning, and memo cells stay empty.
        if (memoPath.isEmpty() || !memo->open(memoPath, memoPath.endsWith(u"fpt", Qt::CaseInsensitive))) {
            memo.reset();
            warn(QStringLiteral("%1: the memo file (%2) is missing; memo fields are empty")
                     .arg(QDir::toNativeSeparators(path),
                          fox ? QStringLiteral(".fpt") : QStringLiteral(".dbt")));
        }
    }

    const int records = DBFGetRecordCount(h);
    // The row limit is checked against the record count, deleted records included.
    if (records > m_options.limits.rows)
        throw ReaderError(QStringLiteral("more than %1 rows").arg(m_options.limits.rows));
    QList<Cell> cells;
    // Counts only the rows passed on, so deleted records leave no gap: records 0 to 2 with record
    // 1 deleted get indexes 0 and 1.
    qint64 index = 0;
    for (int r = 0; r < records; ++r) {
        const char* tuple = DBFReadTuple(h, r);
        if (!tuple)
            throw ReaderError(QStringLiteral("row %1: cannot be read").arg(r + 1));
        // The first byte of each record is its deletion flag.
        if (tuple[0] == '*')
            continue; // deleted
        cells.clear();
        for (const Field& f : t.fields) {
            if (hiddenField(f))
                continue;
            const QByteArray raw(tuple + f.offset, f.width);
            Cell cell;
            if (isMemo(f, fox)) {
                qint64 block = 0;
                // A 4-byte field holds a binary block number; otherwise the block number is
                // written as text, so "        12" gives block 12. Block 0 leaves the cell empty.
                if (f.width == 4)
                    block = qFromLittleEndian<quint32>(raw.constData());
                else
                    block = raw.trimmed().toLongLong();
                if (memo && block > 0)
                    cell =
                        Cell::string(DecodeDbfText(memo->read(block, m_options.limits.cellChars), codePage));
            } else {
                switch (f.type) {
                case 'I':
                    // Only a 4-byte little-endian integer is read; any other width leaves the cell
                    // empty.
                    if (f.width == 4)
                        cell = Cell::numeric(qFromLittleEndian<qint32>(raw.constData()));
                    break;
                case 'Y':
                    // A 64-bit integer scaled by 10000, so 125000 gives 12.5.
                    if (f.width == 8)
                        cell = Cell::numeric(double(qFromLittleEndian<qint64>(raw.constData())) / 10000.0);
                    break;
                case 'B':
                    if (f.width == 8)
                        cell = Cell::numeric(qFromLittleEndian<double>(raw.constData()));
                    break;
                case 'T':
                    // A day number read as a Julian day plus milliseconds of that day; ms 3600000
                    // adds one hour to midnight. Built in UTC so the msecs stay zone-less, as Cell
                    // expects, and a day ≤ 0 or out-of-range ms leaves the cell empty.
                    if (f.width == 8) {
                        const qint32 day = qFromLittleEndian<qint32>(raw.constData());
                        const qint32 ms = qFromLittleEndian<qint32>(raw.constData() + 4);
                        if (day > 0 && ms >= 0 && ms < 86'400'000)
                            cell = Cell::dateTime(QDateTime(QDate::fromJulianDay(day), QTime(0, 0), Qt::UTC)
                                                      .toMSecsSinceEpoch() +
                                                  ms);
                    }
                    break;
                case 'D': {
                    const QByteArray d = raw.trimmed();
                    // Eight digits YYYYMMDD become the token YYYY-MM-DD; all zeros or blank give
                    // an empty cell, and any other text stays a token as written.
                    if (d.size() == 8 && d != "00000000")
                        cell = Cell::token(
                            QString::fromLatin1(d.left(4) + '-' + d.mid(4, 2) + '-' + d.mid(6, 2)));
                    else if (!d.isEmpty())
                        cell = Cell::token(QString::fromLatin1(d));
                    break;
                }
                case 'L': {
                    // Only the first byte counts; T, t, Y or y is true, F, f, N or n is false, and
                    // any other byte, a blank included, leaves the cell empty.
                    const char c = raw.isEmpty() ? ' ' : raw.at(0);
                    if (QByteArray("TtYy").contains(c))
                        cell = Cell::boolean(true);
                    else if (QByteArray("FfNn").contains(c))
                        cell = Cell::boolean(false);
                    break;
                }
                case 'N':
                case 'F': {
                    const QByteArray n = raw.trimmed();
                    // The trimmed text is left as a Token for type inference, and text starting
                    // with '*' gives an empty cell.
                    if (!n.isEmpty() && !n.startsWith('*'))
                        cell = Cell::token(QString::fromLatin1(n));
                    break;
                }
                default: {
                    QByteArray text = raw;
                    // Only trailing spaces and NUL padding are removed; leading spaces stay.
                    while (text.endsWith(' ') || text.endsWith('\0'))
                        text.chop(1);
                    cell = Cell::string(DecodeDbfText(text, codePage));
                    break;
                }
                }
            }
            // Each field that is not hidden adds exactly one cell, so every row has as many cells
            // as declaredColumns has columns.
            cells.append(cell);
        }
        // A sink that returns false ends the scan early.
        if (!sink(index++, cells))
            return;
    }
}

} // namespace tp::db::readers
