// dBase rules on small tables built here: code page by language driver and .cpg, numeric fields that
// stay exact, deleted records, memo files.

#include "ReaderTestSupport.h"

#include <QDate>
#include <QDateTime>
#include <QtEndian>

#include <gtest/gtest.h>

#include <bit>

using namespace tp::db::readers;
using namespace tp::db::readers::test;

namespace {

// Describes one field for the dbf builder; width and decimals go into the descriptor as single
// bytes.
struct FieldSpec {
    const char* name;
    char type;
    int width;
    int decimals;
    quint8 flags = 0; // Visual FoxPro field flags
};

// The version bytes 0x30 to 0x32 inclusive count as Visual FoxPro; only those tables get the
// back-link area.
bool isVisualFoxPro(quint8 version) {
    return version >= 0x30 && version <= 0x32;
}

// A table: the fields, then the records as raw field bytes ("*" first marks a deleted one). Visual FoxPro
// versions get the 263-byte back-link after the field list.
QByteArray dbf(const QList<FieldSpec>& fields, const QList<QByteArray>& records, quint8 driver = 0,
               quint8 version = 0x03) {
    // Each record begins with one deletion-flag byte, followed by the fields' widths.
    int recordLength = 1;
    for (const FieldSpec& f : fields)
        recordLength += f.width;
    const int backLink = isVisualFoxPro(version) ? 263 : 0;
    QByteArray b(32, '\0');
    b[0] = char(version);
    b[1] = 124;
    b[2] = 1;
    b[3] = 1;
    qToLittleEndian<quint32>(quint32(records.size()), b.data() + 4);
    // The header length is the 32-byte header, 32 bytes per field descriptor, the 0x0D terminator
    // and any back-link. With one field and no back-link, that is 65.
    qToLittleEndian<quint16>(quint16(32 + 32 * fields.size() + 1 + backLink), b.data() + 8);
    qToLittleEndian<quint16>(quint16(recordLength), b.data() + 10);
    // Byte 29 holds the language driver; 0 means the table carries no code-page mark.
    b[29] = char(driver);
    for (const FieldSpec& f : fields) {
        QByteArray d(32, '\0');
        const QByteArray name(f.name);
        // The field name fills the start of the descriptor; byte 11 is the type, 16 the width, 17
        // the decimals and 18 the flags.
        d.replace(0, name.size(), name);
        d[11] = f.type;
        d[16] = char(f.width);
        d[17] = char(f.decimals);
        d[18] = char(f.flags);
        b += d;
    }
    b += '\x0D';
    b += QByteArray(backLink, '\0');
    for (const QByteArray& r : records) {
        // A record given without a leading '*' gets a blank deletion flag. leftJustified then pads
        // it with spaces to the record length, or truncates it. For a single eight-byte field,
        // "\xE4" becomes a blank, that byte and seven spaces.
        QByteArray rec = r.startsWith('*') ? r : " " + r;
        rec = rec.leftJustified(recordLength, ' ', true);
        b += rec;
    }
    // 0x1A closes the file after the last record.
    b += '\x1A';
    return b;
}

template <typename T> QByteArray littleEndian(T v) {
    QByteArray b(sizeof(T), '\0');
    qToLittleEndian<T>(v, b.data());
    return b;
}

template <typename T> QByteArray bigEndian(T v) {
    QByteArray b(sizeof(T), '\0');
    qToBigEndian<T>(v, b.data());
    return b;
}

// A Visual FoxPro date-time: Julian day and milliseconds of the day.
QByteArray foxDateTime(const QDate& day, const QTime& time) {
    // Eight bytes, little-endian: the Julian day number, then the milliseconds since midnight.
    return littleEndian<qint32>(qint32(day.toJulianDay())) +
           littleEndian<qint32>(time.msecsSinceStartOfDay());
}

// A FoxPro memo file with 64-byte blocks; the memos start at block 8, one block each.
QByteArray fpt(const QList<QByteArray>& memos) {
    // The 512-byte header fills blocks 0 to 7 of 64 bytes. The big-endian value at offset 0 is the
    // next free block, 8 plus the memo count, and offset 6 holds the block size.
    QByteArray b(512, '\0');
    qToBigEndian<quint32>(quint32(8 + memos.size()), b.data());
    qToBigEndian<quint16>(64, b.data() + 6);
    for (const QByteArray& m : memos) {
        // Each block starts with a big-endian type of 1 and the memo's length. The memo must fit
        // into the remaining 56 bytes to stay within one block.
        QByteArray block = bigEndian<quint32>(1) + bigEndian<quint32>(quint32(m.size())) + m;
        b += block.leftJustified(64, '\0');
    }
    return b;
}

TEST(DbfReader, CodePageFromCpgFileDriverMarkOrDataCodePage) {
    FixtureDir dir;
    // Every table has one eight-byte character field and differs only in its driver byte, or in a
    // .cpg file that sits beside it.
    dir.write("oem.dbf", dbf({{"NAME", 'C', 8, 0}}, {"pened\x8As"}));          // no mark: OEM (850)
    dir.write("cyr.dbf", dbf({{"NAME", 'C', 8, 0}}, {"\xE4"}, 0xC9));          // 0xC9: windows-1251
    dir.write("dos852.dbf", dbf({{"NAME", 'C', 8, 0}}, {"\xE4"}, 0x64));       // 0x64: DOS 852
    dir.write("dos437.dbf", dbf({{"NAME", 'C', 8, 0}}, {"pened\x8As"}, 0x01)); // 0x01: DOS 437
    dir.write("maccyr.dbf", dbf({{"NAME", 'C', 8, 0}}, {"\x80"}, 0x96));       // 0x96: Macintosh Cyrillic
    dir.write("cpg.dbf", dbf({{"NAME", 'C', 8, 0}}, {"\xE4"}, 0x03));          // .cpg wins over the mark
    dir.write("cpg.cpg", "1251");
    const struct {
        const char* table;
        const char* text;
        bool noted; // the log says which code page an unmarked table was read in
    } cases[] = {{"oem", "pened\xC3\xA8s", true}, {"cyr", "\xD0\xB4", false},
                 {"dos852", "\xC5\x84", false},   {"dos437", "pened\xC3\xA8s", false},
                 {"maccyr", "\xD0\x90", false},   {"cpg", "\xD0\xB4", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        const TableData t = ReadTable(ReaderKind::Dbf, dir.path(), c.table);
        ASSERT_TRUE(t.ok) << t.error.toStdString();
        EXPECT_EQ(t.rows, QList<QVariantList>({{QString::fromUtf8(c.text)}}));
        // Only the table with no mark and no .cpg should log a warning, naming the code page it
        // was read in.
        EXPECT_EQ(t.warnings.size(), c.noted ? 1 : 0);
        if (c.noted) {
            EXPECT_TRUE(t.warnings.join('\n').contains("code page IBM850"))
                << t.warnings.join('\n').toStdString();
        }
    }

    // The data code page of unmarked tables: DataCodePage= of the connection string, else the setting.
    ReaderOptions ansi;
    // DataCodePage=ANSI changes how the unmarked table is decoded; marked tables are not part of
    // this check.
    ASSERT_EQ(ReaderRegistry::kindForExtendedProperties("dBASE IV;DataCodePage=ANSI", &ansi),
              ReaderKind::Dbf);
    TableData t = ReadTable(ReaderKind::Dbf, dir.path(), "oem", ansi);
    EXPECT_EQ(t.rows, QList<QVariantList>({{QString::fromUtf8("pened\xC5\xA0s")}}));
    qputenv("TALLYPORT_DBF_CODEPAGE", "1251");
    t = ReadTable(ReaderKind::Dbf, dir.path(), "oem");
    // The setting is cleared straight after the read so that it cannot reach other tests.
    qunsetenv("TALLYPORT_DBF_CODEPAGE");
    EXPECT_EQ(t.rows, QList<QVariantList>({{QString::fromUtf8("pened\xD0\x89s")}}));
}

TEST(DbfReader, FoxPro2TableWithMemo) {
    FixtureDir dir;
    // Version 0xF5 with a memo field: the ten memo bytes hold the block number as text, blocks 8
    // and 9, and a blank memo field reads as null.
    dir.write("fox2.dbf", dbf({{"NAME", 'C', 5, 0}, {"NOTE", 'M', 10, 0}},
                              {"alpha         8", "beta           ", "gamma         9"}, 0x03, 0xF5));
    dir.write("fox2.fpt", fpt({"first memo", "second\r\nmemo"}));
    const TableData t = ReadTable(ReaderKind::Dbf, dir.path(), "fox2");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.rows, QList<QVariantList>(
                          {{"alpha", "first memo"}, {"beta", QVariant()}, {"gamma", "second\r\nmemo"}}));

    // A memo block beyond the end of the memo file is damage, named with its record and field.
    dir.write("cut.dbf", dbf({{"NOTE", 'M', 10, 0}}, {"        40"}, 0x03, 0xF5));
    dir.write("cut.fpt", fpt({"only"}));
    const TableData cut = ReadTable(ReaderKind::Dbf, dir.path(), "cut");
    EXPECT_FALSE(cut.ok);
    EXPECT_TRUE(cut.error.contains("cut.dbf") && cut.error.contains("record 1, field NOTE"))
        << cut.error.toStdString();
}

TEST(DbfReader, UnsupportedDamagedAndEmptyTablesAreErrorsNamingTheFile) {
    FixtureDir dir;
    // A 521-byte file of zeros whose version byte is 0x02 is refused by version alone.
    QByteArray dBase2(521, '\0');
    dBase2[0] = 0x02;
    dir.write("old.dbf", dBase2);
    dir.write("nofields.dbf", dbf({}, {""}));
    // A D field that holds no YYYYMMDD date is not passed on reformatted or dropped.
    dir.write("baddate.dbf", dbf({{"DAY", 'D', 8, 0}}, {"20240229", "NotAYear"}));
    // 2023 has no 29 February, so this fails while 20240229 in baddate is accepted.
    dir.write("nodate.dbf", dbf({{"DAY", 'D', 8, 0}}, {"20230229"}));
    QByteArray cut = dbf({{"N", 'C', 10, 0}}, {"a", "b", "c"});
    // The three 11-byte records and the end marker take 34 bytes. Cutting 15 leaves record 1 whole
    // and 8 bytes of record 2, so the error names record 2 of 3.
    cut.chop(15);
    dir.write("cut.dbf", cut);
    const struct {
        const char* table;
        const char* reason;
    } cases[] = {{"old", "a dBase II table: not supported"},
                 {"nofields", "the table has no fields"},
                 {"baddate", "record 2, field DAY: \"NotAYear\" is no date"},
                 {"nodate", "record 1, field DAY: \"20230229\" is no date"},
                 {"cut", "the file ends before its record 2 of 3"}};
    for (const auto& c : cases) {
        const TableData t = ReadTable(ReaderKind::Dbf, dir.path(), c.table);
        EXPECT_FALSE(t.ok) << c.table;
        // A failed read returns no partial rows.
        EXPECT_TRUE(t.rows.isEmpty()) << c.table;
        EXPECT_TRUE(t.error.contains(QString(c.table) + ".dbf") && t.error.contains(c.reason))
            << t.error.toStdString();
    }
}

TEST(DbfReader, VisualFoxProVarcharVarbinaryNullsAndDatetimes) {
    // _NullFlags bits: NICK's length bit 0 and null bit 1, RAW's length bit 2, N's null bit 3, AT's 4.
    const QList<FieldSpec> fields = {{"NICK", 'V', 20, 0, 0x02},
                                     {"RAW", 'Q', 6, 0, 0x04},
                                     {"N", 'N', 5, 0, 0x02},
                                     {"AT", 'T', 8, 0, 0x02},
                                     {"_NullFlags", '0', 1, 0, 0x05}};
    // The last byte of the Varchar holds the value's length and is used only when that field's
    // length bit in _NullFlags is set.
    const QByteArray nick = QByteArray("Bad Meets Evil").leftJustified(19, ' ') + char(14);
    // Record 1 has flags 0x05: the length bits of NICK and RAW are set, so RAW is cut to its
    // trailing length of 2. Record 2 has flags 0x1A: NICK, N and AT are null, and RAW, with no
    // length bit, keeps all six bytes. Record 3 has flags 0x01: only NICK is cut, to one
    // character.
    const QByteArray records[] = {nick + QByteArray("\x01\x02\0\0\0\x02", 6) + "   42" +
                                      foxDateTime(QDate(2024, 3, 1), QTime(13, 35, 38, 999)) + char(0x05),
                                  QByteArray(20, ' ') + "ABCDEF" + "     " + QByteArray(8, '\0') + char(0x1A),
                                  QByteArray("x").leftJustified(19, ' ') + char(1) + "abcdef" + "    7" +
                                      foxDateTime(QDate(1899, 12, 30), QTime(8, 0, 0, 500)) + char(0x01)};
    FixtureDir dir;
    // Version 0x32 makes dbf add the 263-byte back-link, which the reader must skip to reach the
    // records.
    dir.write("vfp.dbf", dbf(fields, {records[0], records[1], records[2]}, 0x03, 0x32));
    const TableData t = ReadTable(ReaderKind::Dbf, dir.path(), "vfp");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.names(), QStringList({"NICK", "RAW", "N", "AT"}));
    EXPECT_EQ(t.types(), QList<ColumnType>({ColumnType::Text, ColumnType::Text, ColumnType::Integer,
                                            ColumnType::DateTime}));
    EXPECT_EQ(t.rows, QList<QVariantList>({{"Bad Meets Evil", QString::fromLatin1("\x01\x02"), qlonglong(42),
                                            QDateTime(QDate(2024, 3, 1), QTime(13, 35, 38, 999), Qt::UTC)},
                                           {QVariant(), "ABCDEF", QVariant(), QVariant()},
                                           {"x", "abcdef", qlonglong(7),
                                            QDateTime(QDate(1899, 12, 30), QTime(8, 0, 0, 500), Qt::UTC)}}));
}

// dBase 7 keeps numbers big-endian with the sign bit inverted (all bits of a negative double).
QByteArray dBase7Double(double v) {
    // Positive values only gain the sign bit, and negative ones have every bit inverted. For
    // example, 1.25 keeps its bits with the top bit set, so the encoded bytes sort in numeric
    // order.
    quint64 bits = std::bit_cast<quint64>(v);
    bits = v >= 0 ? bits | 0x8000000000000000ull : ~bits;
    return bigEndian<quint64>(bits);
}

QByteArray dBase7Integer(qint32 v) {
    // Flipping the sign bit maps 1 to 0x80000001 and -5 to 0x7FFFFFFB, so zero is 0x80000000 and
    // an all-zero field encodes no number.
    return bigEndian<quint32>(quint32(v) ^ 0x80000000u);
}

TEST(DbfReader, DBase7Table) {
    const QList<FieldSpec> fields = {{"ID", '+', 4, 0},
                                     {"COUNT", 'I', 4, 0},
                                     {"AMOUNT", 'O', 8, 0},
                                     {"AT", '@', 8, 0},
                                     {"NAME", 'C', 12, 0}};
    // This layout uses a 68-byte header and 48-byte field descriptors: the name is at the start,
    // the type at byte 32 and the width at byte 33. That gives a header length of 68 + 48 * 5 + 1
    // = 309.
    QByteArray b(68, '\0');
    b[0] = 0x04;
    qToLittleEndian<quint32>(2, b.data() + 4);
    qToLittleEndian<quint16>(quint16(68 + 48 * fields.size() + 1), b.data() + 8);
    qToLittleEndian<quint16>(1 + 4 + 4 + 8 + 8 + 12, b.data() + 10);
    b[29] = 0x03;
    for (const FieldSpec& f : fields) {
        QByteArray d(48, '\0');
        d.replace(0, qsizetype(qstrlen(f.name)), f.name);
        d[32] = f.type;
        d[33] = char(f.width);
        b += d;
    }
    b += '\x0D';
    const QDateTime at(QDate(2024, 3, 1), QTime(13, 35, 38, 999), Qt::UTC);
    // The timestamp field is the number of milliseconds since Julian day 0, stored as an encoded
    // double.
    const double atMsecs =
        double(QDate(2024, 3, 1).toJulianDay()) * 86400000.0 + at.time().msecsSinceStartOfDay();
    b += " " + dBase7Integer(1) + dBase7Integer(-5) + dBase7Double(-1.25) + dBase7Double(atMsecs) +
         QByteArray("Seventh").leftJustified(12, ' ');
    // The second record has zero bytes for every numeric field and a blank name, and all four are
    // expected as null.
    b += " " + dBase7Integer(2) + QByteArray(4 + 8 + 8, '\0') + QByteArray(12, ' ');
    b += '\x1A';
    FixtureDir dir;
    dir.write("seven.dbf", b);
    const TableData t = ReadTable(ReaderKind::Dbf, dir.path(), "seven");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.types(), QList<ColumnType>({ColumnType::Integer, ColumnType::Integer, ColumnType::Float,
                                            ColumnType::DateTime, ColumnType::Text}));
    EXPECT_EQ(t.rows, QList<QVariantList>({{qlonglong(1), qlonglong(-5), -1.25, at, "Seventh"},
                                           {qlonglong(2), QVariant(), QVariant(), QVariant(), QVariant()}}));
}

TEST(DbfReader, NumbersDatesAndLogicalsStayExact) {
    FixtureDir dir;
    // ID is N with no decimals, so it reads as Integer. PRICE has two decimals, so it reads as
    // Float. CODE is character data, so "007" keeps its zeros. ODD holds "abc" in one record, so
    // the column becomes Text and its other value stays "1".
    dir.write("t.dbf", dbf({{"ID", 'N', 5, 0},
                            {"CODE", 'C', 5, 0},
                            {"PRICE", 'N', 8, 2},
                            {"DAY", 'D', 8, 0},
                            {"OK", 'L', 1, 0},
                            {"ODD", 'N', 5, 0}},
                           {"    1007  "
                            "    1.50"
                            "20240229"
                            "T"
                            "    1",
                            "*   2008  "
                            "    2.00"
                            "20240101"
                            "F"
                            "    2",
                            "    3     "
                            "   -0.25"
                            "        "
                            "?"
                            "  abc"}));
    // A bracketed name with its extension names the same table as the bare name.
    const TableData t = ReadTable(ReaderKind::Dbf, dir.path(), "[t.dbf]");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.types(), QList<ColumnType>({ColumnType::Integer, ColumnType::Text, ColumnType::Float,
                                            ColumnType::Date, ColumnType::Boolean, ColumnType::Text}));
    EXPECT_EQ(t.rows,
              QList<QVariantList>({{qlonglong(1), "007", 1.5, QDate(2024, 2, 29), true, "1"},
                                   {qlonglong(3), QVariant(), -0.25, QVariant(), QVariant(), "abc"}}));
}

TEST(DbfReader, DBaseIIIMemoFile) {
    FixtureDir dir;
    // Version 0x83 with driver 0x01: the memo field of the first record points at block 1, and a
    // blank one reads as null.
    dir.write("m.dbf", dbf({{"NAME", 'C', 3, 0}, {"NOTE", 'M', 10, 0}}, {"abc         1", "def          "},
                           0x01, 0x83));
    QByteArray dbt(512, '\0');
    // Block 1 begins right after the 512-byte header, and the memo runs up to the pair of 0x1A
    // bytes.
    dbt += QByteArray("first line\r\nsecond line\x1A\x1A");
    dir.write("m.dbt", dbt);
    const TableData t = ReadTable(ReaderKind::Dbf, dir.path(), "m");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    // The driver mark names a code page, so nothing is logged.
    EXPECT_TRUE(t.warnings.isEmpty());
    EXPECT_EQ(t.rows, QList<QVariantList>({{"abc", "first line\r\nsecond line"}, {"def", QVariant()}}));
}

} // namespace
