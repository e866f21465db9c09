/*
 * Reads the workbook globals of a BIFF stream into a BiffGlobals, from the first BOF record to its
 * matching EOF. The constructor learns the version and stream kind from the BOF, then passes each
 * top-level record to readGlobalRecord, which fills members at once or collects BOUNDSHEET and XF
 * data into GlobalRecords. Once every record is read, the XF number formats are turned into date
 * flags and the bound sheets are checked against their BOF records. Defined names are then
 * resolved into ranges. The code page decoder, version and format table are shared state that
 * later string reads depend on.
 */
#include "BiffGlobals.h"

#include "CodePages.h"
#include "NumberFormats.h"
#include "TextCodec.h"

#include <QtEndian>

namespace tp::db::readers {

namespace {

namespace rec {
constexpr quint16 FilePass = 0x002F;
constexpr quint16 CodePage = 0x0042;
constexpr quint16 DateMode = 0x0022;
constexpr quint16 Format2 = 0x001E;
constexpr quint16 Format4 = 0x041E;
constexpr quint16 Xf2 = 0x0043;
constexpr quint16 Xf3 = 0x0243;
constexpr quint16 Xf4 = 0x0443;
constexpr quint16 Xf5 = 0x00E0;
constexpr quint16 Sst = 0x00FC;
constexpr quint16 BoundSheet = 0x0085;
constexpr quint16 Name = 0x0018;
constexpr quint16 SupBook = 0x01AE;
constexpr quint16 ExternSheet = 0x0017;
} // namespace rec

constexpr quint16 BofGlobals = 0x0005;
constexpr quint16 BofWorksheet = 0x0010;
constexpr quint16 BofBiff4Workbook = 0x0100;

// Reads a little-endian 16-bit value at a byte offset; the caller must have checked that two bytes
// are there.
quint16 u16(QByteArrayView b, qsizetype at) {
    return qFromLittleEndian<quint16>(b.data() + at);
}

} // namespace

BiffGlobals::BiffGlobals(QByteArrayView stream) {
    // Set before any record is read, so byte strings that come before a CODEPAGE record still
    // decode.
    setCodePage(1252);
    BiffStream records(stream);
    BiffRecord r;
    if (!records.next(&r) || !biff::IsBof(r.type))
        throw ReaderError(QStringLiteral("not a workbook"));
    quint16 kind = 0;
    readBof(r, &kind);
    // A BIFF4 workbook of several sheets is refused outright, before any of its records are read.
    if (kind == BofBiff4Workbook)
        throw ReaderError(
            QStringLiteral("not a workbook of a supported kind (a BIFF4 workbook of several sheets)"));
    if (kind != BofGlobals && kind != BofWorksheet)
        throw ReaderError(QStringLiteral("not a workbook (it starts with a chart or macro sheet)"));

    const GlobalRecords globals = readGlobalRecords(records, kind);
    // Runs only after all records are read, because an XF's format can be named by a FORMAT record
    // that comes later, and isDateFormat needs the full table.
    for (quint16 format : globals.xfFormats)
        m_dateXf.append(isDateFormat(format));
    // A stream that is a single worksheet has no BOUNDSHEET records, so its one sheet starts at
    // offset 0, its own BOF.
    if (kind == BofWorksheet)
        m_sheets.append(BiffSheet{singleSheetName(), 0});
    else
        listBoundSheets(stream, globals.bound);
}

BiffGlobals::GlobalRecords BiffGlobals::readGlobalRecords(BiffStream& records, quint16 kind) {
    GlobalRecords globals;
    BiffRecord r;
    // Only depth 1 records are global; BOF and EOF of embedded charts raise and lower the depth so
    // their records are skipped.
    int depth = 1; // a worksheet may hold embedded charts, each from its own BOF to its EOF
    while (depth > 0 && records.next(&r)) {
        if (biff::IsBof(r.type))
            ++depth;
        else if (r.type == biff::Eof)
            --depth;
        else if (depth == 1)
            readGlobalRecord(r, kind, &globals);
    }
    // The stream ran out while a BOF was still open, so the last EOF is missing.
    if (depth > 0)
        throw ReaderError(
            QStringLiteral("damaged workbook (the workbook ends before its end record: a cut file?)"));
    return globals;
}

void BiffGlobals::readGlobalRecord(const BiffRecord& r, quint16 kind, GlobalRecords* globals) {
    const QByteArrayView body = r.body();
    switch (r.type) {
    case rec::FilePass:
        throw ReaderError(QStringLiteral("password-protected"));
    case rec::CodePage:
        if (body.size() >= 2)
            setCodePage(u16(body, 0));
        break;
    case rec::DateMode:
        // Only a value of exactly 1 selects the 1904 date system; a short body or any other value
        // keeps the 1900 system.
        m_date1904 = body.size() >= 2 && u16(body, 0) == 1;
        break;
    case rec::Format2:
    case rec::Format4:
        readFormat(r);
        break;
    case rec::Xf2:
        // In BIFF2 the XF number format is the low 6 bits of the third byte; BIFF3 and BIFF4 use
        // the whole second byte, and BIFF5 and later a 16-bit value at offset 2. Each appended
        // entry's position is its XF index.
        if (body.size() >= 3)
            globals->xfFormats.append(quint8(body[2]) & 0x3F);
        break;
    case rec::Xf3:
    case rec::Xf4:
        if (body.size() >= 2)
            globals->xfFormats.append(quint8(body[1]));
        break;
    case rec::Xf5:
        if (body.size() >= 4)
            globals->xfFormats.append(u16(body, 2));
        break;
    case rec::Sst:
        // Only BIFF8 has a shared string table; an SST record in an older stream is ignored.
        if (m_version == BiffVersion::Biff8)
            readSharedStrings(r);
        break;
    case rec::BoundSheet:
        // BOUNDSHEET layout read here: a 32-bit stream offset, one skipped byte, a type byte, then
        // a name with a one-byte length.
        if (kind == BofGlobals && m_version >= BiffVersion::Biff5) {
            BiffCursor c(r);
            BoundSheet b;
            b.offset = c.u32();
            c.u8();
            b.type = c.u8();
            b.name = readString(c, 1);
            globals->bound.append(b);
        }
        break;
    case rec::Name:
        if (kind == BofGlobals && m_version >= BiffVersion::Biff5)
            readName(r);
        break;
    case rec::SupBook:
        // One flag per SUPBOOK in record order, so an EXTERNSHEET entry's supbook index can look
        // it up; a body shorter than 4 bytes counts as not this workbook.
        m_internalSupbook.append(body.size() >= 4 && u16(body, 2) == 0x0401);
        break;
    case rec::ExternSheet:
        // Each entry is three 16-bit values (supbook, first sheet, last sheet); a count larger
        // than the body makes the cursor throw.
        if (m_version == BiffVersion::Biff8) {
            BiffCursor c(r);
            const quint16 count = c.u16();
            for (quint16 i = 0; i < count; ++i) {
                const int book = c.u16();
                const int first = c.u16();
                m_externSheets.append({book, first, int(c.u16())});
            }
        }
        break;
    default:
        break;
    }
}

void BiffGlobals::listBoundSheets(QByteArrayView stream, const QList<BoundSheet>& bound) {
    // boundNames and sheetOfBound stay parallel to bound, one entry per BOUNDSHEET, so a name's
    // sheet index can be mapped to its position in m_sheets; -1 marks a bound sheet that is not a
    // worksheet.
    QStringList boundNames;
    QList<int> sheetOfBound;
    for (const BoundSheet& b : bound) {
        boundNames.append(b.name);
        sheetOfBound.append(-1);
        if (b.type != 0)
            continue; // chart, macro and module sheets are not tables
        BiffStream at(stream, b.offset);
        BiffRecord bof;
        // The offset must fall inside the stream and point at a BOF with at least 4 bytes of body,
        // where the sheet kind is read.
        if (b.offset < 0 || b.offset >= stream.size() || !at.next(&bof) || !biff::IsBof(bof.type) ||
            bof.body().size() < 4)
            throw ReaderError(
                QStringLiteral("damaged workbook (sheet %1 does not start where the workbook says)")
                    .arg(b.name));
        // A sheet of type 0 whose own BOF is not a worksheet kind is left out but keeps its -1 in
        // sheetOfBound.
        if (u16(bof.body(), 2) != BofWorksheet)
            continue;
        sheetOfBound.last() = int(m_sheets.size());
        m_sheets.append(BiffSheet{b.name, b.offset});
    }
    resolveNames(boundNames, sheetOfBound);
}

void BiffGlobals::readBof(const BiffRecord& record, quint16* kind) {
    const QByteArrayView body = record.body();
    if (body.size() < 4)
        throw ReaderError(QStringLiteral("not a workbook"));
    *kind = u16(body, 2);
    switch (record.type) {
    case 0x0009:
        m_version = BiffVersion::Biff2;
        break;
    case 0x0209:
        m_version = BiffVersion::Biff3;
        break;
    case 0x0409:
        m_version = BiffVersion::Biff4;
        break;
    default: {
        // Records 0x0009, 0x0209 and 0x0409 fix BIFF2 to BIFF4; otherwise the version field
        // decides. For example, 0x0600 gives BIFF8 and 0x0500 gives BIFF5; any other value gives
        // BIFF8 when the body has at least 16 bytes, and BIFF5 otherwise.
        const quint16 version = u16(body, 0);
        m_version = version == 0x0600 || (version != 0x0500 && body.size() >= 16) ? BiffVersion::Biff8
                                                                                  : BiffVersion::Biff5;
        break;
    }
    }
}

void BiffGlobals::setCodePage(quint16 codePage) {
    int cp = codePage;
    switch (codePage) {
    case 367:   // ASCII
    case 1200:  // Unicode: BIFF8 strings do not use the code page
    case 32769: // Windows ANSI as BIFF2 to BIFF4 name it
        cp = 1252;
        break;
    case 32768: // Apple Roman
        cp = 10000;
        break;
    default:
        break;
    }
    // Stateless, so each decode call starts clean and the const decode method leaves no partial
    // state between strings.
    m_decoder = QStringDecoder(CodePageName(cp).toLatin1().constData(), QStringConverter::Flag::Stateless);
    // A code page with no known converter falls back to the system's legacy code page.
    if (!m_decoder.isValid())
        m_decoder = QStringDecoder(tp::sys::LegacyCodePage().toLatin1().constData(),
                                   QStringConverter::Flag::Stateless);
}

QString BiffGlobals::decode(QByteArrayView bytes) const {
    bool ascii = true;
    for (char c : bytes)
        ascii = ascii && uchar(c) < 0x80;
    // Text that is all 7-bit bytes is read as Latin-1 without the decoder, and so is any text when
    // no decoder could be made.
    if (ascii || !m_decoder.isValid())
        return QString::fromLatin1(bytes);
    return m_decoder.decode(bytes);
}

QString BiffGlobals::readString(BiffCursor& cursor, int lengthBytes) const {
    if (m_version == BiffVersion::Biff8)
        return cursor.unicodeString(lengthBytes);
    // Strings before BIFF8 are a one- or two-byte length followed by that many bytes in the code
    // page.
    const qsizetype length = lengthBytes == 1 ? cursor.u8() : cursor.u16();
    return decode(cursor.bytes(length));
}

bool BiffGlobals::isDateFormat(int format) const {
    // A FORMAT record in the file overrides the built-in meaning of its index; built-in date
    // formats are assumed only from BIFF5 on.
    const auto it = m_dateFormats.constFind(format);
    if (it != m_dateFormats.cend())
        return it.value();
    return m_version >= BiffVersion::Biff5 && IsBuiltinDateFormat(format);
}

void BiffGlobals::readFormat(const BiffRecord& record) {
    BiffCursor c(record);
    int index = 0;
    QString code;
    // BIFF2 to BIFF4 FORMAT records carry no index, so they are numbered in the order they appear.
    // For example, the third such record gets index 2. FORMAT4 records have two leading bytes
    // before the string.
    if (m_version <= BiffVersion::Biff4) {
        if (record.type == rec::Format4)
            c.skip(2);
        index = m_implicitFormats++;
        code = readString(c, 1);
    } else {
        index = c.u16();
        code = readString(c, m_version == BiffVersion::Biff8 ? 2 : 1);
    }
    m_dateFormats.insert(index, IsDateFormatCode(code));
}

void BiffGlobals::readSharedStrings(const BiffRecord& record) {
    BiffCursor c(record);
    // The strings are read until the body, with its CONTINUE parts, runs out, rather than up to
    // the stated count.
    c.skip(8); // the total and unique counts, which writers do not always get right
    try {
        while (c.remaining() > 0)
            m_sst.append(c.unicodeString(2));
    } catch (const ReaderError&) {
        // a table cut short keeps the strings before the cut; cells that use a lost one fail
    }
}

void BiffGlobals::readName(const BiffRecord& record) {
    BiffCursor c(record);
    RawName n;
    // NAME fields in read order: options, one skipped byte, name length, formula size, one skipped
    // 16-bit field, sheet number, four skipped bytes, then the name and formula.
    n.options = c.u16();
    c.u8();
    const quint8 length = c.u8();
    const quint16 formulaBytes = c.u16();
    c.u16();
    // A sheet number of 0 becomes -1 (a global name); 1 becomes bound sheet 0.
    n.localSheet = int(c.u16()) - 1;
    c.skip(4);
    if (m_version == BiffVersion::Biff8)
        n.name = c.unicodeChars(length, c.u8());
    else
        n.name = decode(c.bytes(length));
    n.formula = c.bytes(formulaBytes);
    // hidden, function, command, built-in names are not tables
    if (!(n.options & 0x002F) && !n.name.isEmpty())
        m_names.append(n);
}

void BiffGlobals::resolveNames(const QStringList& boundSheets, const QList<int>& sheetOfBound) {
    for (const RawName& n : m_names) {
        const QByteArray& f = n.formula;
        if (f.isEmpty())
            continue;
        // Only a formula made of a single 3-D area or 3-D cell token is turned into a range;
        // anything else is skipped.
        const quint8 token = quint8(f[0]) & 0x1F; // without the token class
        const bool area = token == 0x1B, cell = token == 0x1A;
        int bound = -1;
        BiffRange r;
        if (m_version == BiffVersion::Biff8) {
            // The BIFF8 sizes follow from the reads below: 1 token byte, 2 for the EXTERNSHEET
            // index, then 2+2 rows and 2+2 columns make 11 for an area; one row and one column
            // make 7 for a cell.
            if (!((area && f.size() == 11) || (cell && f.size() == 7)))
                continue;
            const quint16 xti = u16(f, 1);
            if (xti >= m_externSheets.size())
                continue;
            const auto& e = m_externSheets[xti];
            // The reference must go through a SUPBOOK of this workbook and cover exactly one sheet
            // (first equals last).
            if (e[0] >= m_internalSupbook.size() || !m_internalSupbook[e[0]] || e[1] != e[2])
                continue;
            bound = e[1];
            r.firstRow = u16(f, 3);
            if (area) {
                r.lastRow = u16(f, 5);
                // Columns keep only their low 14 bits.
                r.firstColumn = u16(f, 7) & 0x3FFF;
                r.lastColumn = u16(f, 9) & 0x3FFF;
            } else {
                r.lastRow = r.firstRow;
                r.firstColumn = r.lastColumn = u16(f, 5) & 0x3FFF;
            }
        } else {
            // In the older layout both sheet numbers sit at offsets 11 and 13 and must be equal.
            // Rows start at 15, so an area ends with two column bytes at 19 and 20 (21 bytes), and
            // a cell with one column byte at 17 (18 bytes).
            if (!((area && f.size() == 21) || (cell && f.size() == 18)))
                continue;
            const qint16 first = qint16(u16(f, 11)), last = qint16(u16(f, 13));
            if (first != last)
                continue;
            bound = first;
            r.firstRow = u16(f, 15) & 0x3FFF;
            if (area) {
                r.lastRow = u16(f, 17) & 0x3FFF;
                r.firstColumn = quint8(f[19]);
                r.lastColumn = quint8(f[20]);
            } else {
                r.lastRow = r.firstRow;
                r.firstColumn = r.lastColumn = quint8(f[17]);
            }
        }
        // Names on sheets that are not kept worksheets, and reversed ranges, give no range.
        if (bound < 0 || bound >= sheetOfBound.size() || sheetOfBound[bound] < 0 || r.lastRow < r.firstRow ||
            r.lastColumn < r.firstColumn)
            continue;
        r.sheet = sheetOfBound[bound];
        if (n.localSheet >= 0) {
            if (n.localSheet >= boundSheets.size())
                continue;
            // A local name is qualified by the name of the sheet it belongs to, which may be a
            // different sheet from the one the range points at.
            r.name = boundSheets[n.localSheet] + u'$' + n.name;
        } else {
            r.name = n.name;
        }
        m_ranges.append(r);
    }
}

} // namespace tp::db::readers
