// The xls reader on small workbooks built in the test (cell records, shared strings split over CONTINUE
// records, defined names, containers, old formats, damaged files) and on the real Formate.xls.

#include "ReaderTestSupport.h"
#include "TestSupport.h"
#include "XlsBuilder.h"
#include "XlsSource.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace tp::db::readers;
using namespace tp::db::readers::test;

namespace {

// Milliseconds since the epoch for a UTC date and time, the unit of a DateTime cell's msecs.
qint64 msecs(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, mi, s), Qt::UTC).toMSecsSinceEpoch();
}

// A workbook stream this small goes into the compound file's mini stream.
QByteArray workbookFile(const QByteArray& stream, const QString& name = QStringLiteral("Workbook")) {
    return CompoundFileImage({{name, stream}});
}

// A single framed record, for record types that XlsBuilder has no helper for.
QByteArray record(quint16 type, const BiffBytes& body) {
    BiffWriter w;
    w.record(type, body);
    return w.stream();
}

// An RK cell, whose value's two low bits are flags. The tests show their effect: (1234 << 2) | 3
// reads as 12.34, and (-7 << 2) | 2 reads as -7.
QByteArray rk(int row, int column, quint32 value, int xf = 15) {
    return record(0x027E, BiffBytes().u16(row).u16(column).u16(xf).u32(value));
}

// The rows of a table as the source gives them: row index and cells.
struct Rows {
    QList<qint64> index;
    QList<QList<Cell>> cells;
};

Rows scan(XlsSource& source, const QString& table) {
    Rows rows;
    // The callback returns true for every row, so the whole table is collected.
    source.scan(table, [&](qint64 i, const QList<Cell>& cells) {
        rows.index.append(i);
        rows.cells.append(cells);
        return true;
    });
    return rows;
}

class XlsReader : public ::testing::Test {
protected:
    // Opens the bytes as a workbook file; the source must open.
    XlsSource& open(const QByteArray& bytes) {
        // Each open writes a new numbered file and replaces the source, so a reference from an
        // earlier open must not be used after the next one.
        m_path = m_dir.write(QStringLiteral("book%1.xls").arg(++m_count), bytes);
        m_source = std::make_unique<XlsSource>();
        m_source->open(m_path, ReaderOptions());
        return *m_source;
    }
    // The error opening and reading every table of the bytes gives; empty when none.
    QString error(const QByteArray& bytes) {
        try {
            XlsSource& s = open(bytes);
            // Every table is scanned too, because some damage only shows when a sheet's records
            // are read.
            for (const TableInfo& t : s.tables())
                scan(s, t.name);
        } catch (const ReaderError& e) {
            return e.message();
        }
        return {};
    }
    QString path() const { return m_path; }

private:
    FixtureDir m_dir;
    QString m_path;
    int m_count = 0;
    std::unique_ptr<XlsSource> m_source;
};

TEST_F(XlsReader, CellsKeepTheirTypes) {
    // Row 0 covers the plain records: a number, a date through format 16 (43831.75 is 2020-01-01
    // 18:00), a Boolean, an error that becomes empty, and two RK values. Row 1 holds a multiple-RK
    // record from column 2, giving 5 and then 1 under the date format. Row 2 holds formula
    // results: a number, a string taken from the following string record, a Boolean, an error, an
    // empty result and a date, then a record at column 6 that carries no value.
    const QByteArray cells =
        Number(0, 0, 1.5) + Number(0, 1, 43831.75, 16) + BoolErr(0, 2, 1, false) + BoolErr(0, 3, 0x07, true) +
        rk(0, 4, (1234u << 2) | 3) + rk(0, 5, quint32(-7) << 2 | 2) +
        record(0x00BD, BiffBytes().u16(1).u16(2).u16(15).u32(5u << 2 | 2).u16(16).u32(1u << 2 | 2).u16(3)) +
        Formula(2, 0, BiffBytes().f64(42).bytes()) +
        Formula(2, 1, BiffBytes().u8(0).raw(QByteArray(5, 0)).u16(0xFFFF).bytes()) +
        StringRecord("text result") +
        Formula(2, 2, BiffBytes().u8(1).u8(0).u8(1).raw(QByteArray(3, 0)).u16(0xFFFF).bytes()) +
        Formula(2, 3, BiffBytes().u8(2).u8(0).u8(0x2A).raw(QByteArray(3, 0)).u16(0xFFFF).bytes()) +
        Formula(2, 4, BiffBytes().u8(3).raw(QByteArray(5, 0)).u16(0xFFFF).bytes()) +
        Formula(2, 5, BiffBytes().f64(43831).bytes(), 16) + record(0x0201, BiffBytes().u16(2).u16(6).u16(15));
    XlsSource& source = open(workbookFile(Biff8Workbook().sheet("Data", cells).stream()));
    EXPECT_EQ(source.tables(), QList<TableInfo>({{"Data$", true}}));
    const Rows rows = scan(source, "Data$");
    // Every row that holds records comes back: 0, 1 and 2.
    ASSERT_EQ(rows.index, QList<qint64>({0, 1, 2}));

    const QList<Cell>& r0 = rows.cells[0];
    ASSERT_EQ(r0.size(), 6);
    EXPECT_EQ(r0[0].kind, Cell::Kind::Number);
    EXPECT_EQ(r0[0].number, 1.5);
    EXPECT_EQ(r0[1].kind, Cell::Kind::DateTime);
    EXPECT_EQ(r0[1].msecs, msecs(2020, 1, 1, 18));
    EXPECT_EQ(r0[2].kind, Cell::Kind::Boolean);
    EXPECT_EQ(r0[2].number, 1);
    EXPECT_EQ(r0[3].kind, Cell::Kind::Empty) << "an error value has no value";
    EXPECT_EQ(r0[4].number, 12.34);
    EXPECT_EQ(r0[5].number, -7);

    const QList<Cell>& r1 = rows.cells[1];
    // The multiple-RK record starts at column 2, so columns 0 and 1 are filled with empty cells.
    ASSERT_EQ(r1.size(), 4);
    EXPECT_EQ(r1[2].number, 5);
    EXPECT_EQ(r1[3].kind, Cell::Kind::DateTime);
    // Serial 1 in the 1900 system is 1900-01-01.
    EXPECT_EQ(r1[3].msecs, msecs(1900, 1, 1));

    const QList<Cell>& r2 = rows.cells[2];
    // The record at column 6 carries no value and does not widen the row past six cells.
    ASSERT_EQ(r2.size(), 6);
    EXPECT_EQ(r2[0].number, 42);
    EXPECT_EQ(r2[1].kind, Cell::Kind::String);
    EXPECT_EQ(r2[1].text, "text result");
    EXPECT_EQ(r2[2].kind, Cell::Kind::Boolean);
    EXPECT_EQ(r2[2].number, 1);
    EXPECT_TRUE(r2[3].isEmpty()) << "a formula's error result has no value";
    EXPECT_TRUE(r2[4].isEmpty());
    EXPECT_EQ(r2[5].kind, Cell::Kind::DateTime);
    EXPECT_EQ(r2[5].msecs, msecs(2020, 1, 1));
}

TEST_F(XlsReader, DateSystemsAndRowOrder) {
    // 1904 system: day 0 is 1904-01-01. Cells written out of row order still come row by row.
    const QByteArray cells = Number(3, 0, 1, 16) + Number(0, 0, 0, 16) + Number(0, 1, 0.5, 16);
    // The extra global with value 1 is what puts this workbook in the 1904 system.
    XlsSource& source =
        open(workbookFile(Biff8Workbook().global(0x0022, BiffBytes().u16(1)).sheet("S", cells).stream()));
    const Rows rows = scan(source, "S$");
    // Rows 1 and 2 have no cells and are not reported, and row 3, written first, still comes last.
    ASSERT_EQ(rows.index, QList<qint64>({0, 3}));
    EXPECT_EQ(rows.cells[0][0].msecs, msecs(1904, 1, 1));
    EXPECT_EQ(rows.cells[0][1].msecs, msecs(1904, 1, 1, 12));
    EXPECT_EQ(rows.cells[1][0].msecs, msecs(1904, 1, 2));
}

TEST_F(XlsReader, SharedStringsRunOnIntoContinueRecords) {
    // The second string starts compressed and goes on in UTF-16 in the next record, which repeats the
    // option byte; the third has a rich-text run whose bytes are split; the fourth carries phonetic data.
    const QByteArray part1 = BiffBytes().u32(4).u32(4).string8("Alpha").u16(7).u8(0).raw("Bet").bytes();
    // The repeated option byte 1 switches the last four characters to two bytes each. The third
    // string, "Red", declares one rich-text run, and the first two of its four run bytes end this
    // part.
    const QByteArray part2 = BiffBytes()
                                 .u8(1)
                                 .u16('a')
                                 .u16(0x00DF)
                                 .u16(' ')
                                 .u16(0x0416)
                                 .u16(3)
                                 .u8(0x08)
                                 .u16(1)
                                 .raw("Red")
                                 .u16(0)
                                 .bytes();
    // The run's other two bytes open this part; the fourth string, "Ph", is followed by 5 bytes of
    // phonetic data that must be skipped.
    const QByteArray part3 = BiffBytes().u16(1).u16(2).u8(0x04).u32(5).raw("Ph").raw("12345").bytes();
    const QByteArray cells = LabelSst(0, 0, 0) + LabelSst(0, 1, 1) + LabelSst(0, 2, 2) + LabelSst(0, 3, 3);
    XlsSource& source = open(
        workbookFile(Biff8Workbook().sharedStrings({part1, part2, part3}).sheet("Strings", cells).stream()));
    const Rows rows = scan(source, "Strings$");
    ASSERT_EQ(rows.cells.size(), 1);
    QStringList texts;
    for (const Cell& c : rows.cells[0])
        texts.append(c.text);
    // Neither run bytes nor phonetic bytes leak into any text.
    EXPECT_EQ(texts, QStringList({"Alpha", QString::fromUtf8("Betaß Ж"), "Red", "Ph"}));
}

TEST_F(XlsReader, DefinedNamesOfOneRangeAreTables) {
    // The names below cover these cases: Prices is an area over rows 1 to 2 and columns 1 to 2
    // (B2:C3); Local is a single cell, local to the third sheet; Hidden has option bit 1 set; and
    // Spanning is an area whose reference index is 2.
    auto name = [](int options, int localSheet, const QString& text, const QByteArray& formula) {
        return BiffBytes()
            .u16(options)
            .u8(0)
            .u8(int(text.size()))
            .u16(int(formula.size()))
            .u16(0)
            .u16(localSheet)
            .u32(0)
            .u8(0)
            .raw(text.toLatin1())
            .raw(formula);
    };
    auto area = [](int xti, int r1, int r2, int c1, int c2) {
        return BiffBytes().u8(0x3B).u16(xti).u16(r1).u16(r2).u16(c1 | 0xC000).u16(c2 | 0xC000).bytes();
    };
    const QByteArray cell = BiffBytes().u8(0x3A).u16(1).u16(0).u16(0).bytes();
    Biff8Workbook book;
    book.global(0x01AE, BiffBytes().u16(3).u16(0x0401))
        .global(0x0017, BiffBytes().u16(3).u16(0).u16(0).u16(0).u16(0).u16(2).u16(2).u16(0).u16(0).u16(2))
        .global(0x0018, name(0, 0, "Prices", area(0, 1, 2, 1, 2)))
        .global(0x0018, name(0, 3, "Local", cell))
        .global(0x0018, name(0x0001, 0, "Hidden", area(0, 0, 1, 0, 1)))
        .global(0x0018, name(0, 0, "Spanning", area(2, 0, 1, 0, 1)))
        .sheet("Data",
               Number(0, 0, 1) + Number(1, 1, 11) + Number(1, 2, 12) + Number(2, 1, 21) + Number(3, 1, 31))
        .sheet("Chart", QByteArray(), 2)
        .sheet("Other", Number(0, 0, 99));
    XlsSource& source = open(workbookFile(book.stream()));
    // Only worksheets are tables, so the chart sheet is absent, and neither Hidden nor Spanning is
    // listed. A name local to a sheet is listed as the sheet name, a dollar sign and then the
    // name.
    EXPECT_EQ(
        source.tables(),
        QList<TableInfo>({{"Data$", true}, {"Other$", true}, {"Prices", false}, {"Other$Local", false}}));
    Rows rows = scan(source, "Prices");
    // Row indexes count from the range's first row, and the value 31 in row 3 lies below the
    // range.
    ASSERT_EQ(rows.index, QList<qint64>({0, 1}));
    ASSERT_EQ(rows.cells[0].size(), 2);
    EXPECT_EQ(rows.cells[0][0].number, 11);
    EXPECT_EQ(rows.cells[0][1].number, 12);
    EXPECT_EQ(rows.cells[1][0].number, 21);
    // C3 has no cell; it comes back empty because it lies inside the range's width.
    EXPECT_TRUE(rows.cells[1][1].isEmpty());
    rows = scan(source, "Other$Local");
    ASSERT_EQ(rows.cells.size(), 1);
    // Local's cell A1 is read from Other, the sheet it is local to, and not from Data.
    EXPECT_EQ(rows.cells[0][0].number, 99);

    // Through the reader process, as the program reads it.
    const TableData t = ReadTable(ReaderKind::Xls, path(), "[Prices]");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.names(), QStringList({"11", "12"}));
    EXPECT_EQ(t.rows, QList<QVariantList>({{qlonglong(21), QVariant()}}));
}

TEST_F(XlsReader, StreamsOfEveryContainerKind) {
    const QByteArray small = Biff8Workbook().sheet("S", Number(0, 0, 7)).stream();
    Biff8Workbook padded;
    // 1200 records of 4 + 2 bytes add 7200 bytes, well past the 4096 below which a stream goes
    // into the mini stream.
    for (int i = 0; i < 1200; ++i) // PROTECT records make the stream large
        padded.global(0x0012, QByteArray(2, 0));
    padded.sheet("S", Number(0, 0, 7));
    struct Case {
        const char* what;
        QByteArray file;
    };
    ASSERT_LT(small.size(), 4096);
    ASSERT_GE(padded.stream().size(), 4096);
    // The cases cover a mini stream, regular 512-byte sectors, version 4 with 4096-byte sectors,
    // and a stream named "Book" listed after another stream.
    const Case cases[] = {
        {"small stream in the mini stream", CompoundFileImage({{"Workbook", small}})},
        {"large stream in sectors", CompoundFileImage({{"Workbook", padded.stream()}})},
        {"4096-byte sectors", CompoundFileImage({{"Workbook", padded.stream()}}, 4)},
        {"older stream name, among others",
         CompoundFileImage({{"\x05SummaryInformation", QByteArray(300, 'x')}, {"Book", small}})},
    };
    for (const Case& c : cases) {
        XlsSource& source = open(c.file);
        const Rows rows = scan(source, "S$");
        ASSERT_EQ(rows.cells.size(), 1) << c.what;
        EXPECT_EQ(rows.cells[0][0].number, 7) << c.what;
    }
}

TEST_F(XlsReader, OldFormatsDecodeTheirCodePage) {
    // A BIFF2 worksheet is a bare stream: cells carry their number format; texts are in the code page.
    const QByteArray cyrillic("\xCF\xF0\xE8\xE2\xE5\xF2", 6); // "Привет" in windows-1251
    BiffWriter biff2;
    biff2.record(0x0009, BiffBytes().u16(2).u16(0x0010))
        .record(0x0042, BiffBytes().u16(1251))
        .record(0x001E, BiffBytes().u8(7).raw("General"))
        .record(0x001E, BiffBytes().u8(10).raw("DD.MM.YYYY"))
        .record(0x0004, BiffBytes().u16(0).u16(0).u8(0).u8(0).u8(0).u8(6).raw(cyrillic))
        .record(0x0002, BiffBytes().u16(0).u16(1).u8(0).u8(1).u8(0).u16(367))
        .record(0x0003, BiffBytes().u16(0).u16(2).u8(0).u8(0).u8(0).f64(2.5))
        .record(0x0005, BiffBytes().u16(0).u16(3).u8(0).u8(0).u8(0).u8(1).u8(0))
        .record(0x000A, QByteArray());
    // The integer cell in column 1 differs from the others by an attribute byte of 1 and comes
    // back as a date: 367 in the 1900 system is 1901-01-01.
    XlsSource& s2 = open(biff2.stream());
    // A bare stream has no sheet names, so the table is named after the file's base name plus a
    // dollar sign; the name changes with each open, which is why it is taken from path().
    const QString bare = QFileInfo(path()).completeBaseName() + u'$';
    EXPECT_EQ(s2.tables(), QList<TableInfo>({{bare, true}}));
    Rows rows = scan(s2, bare);
    ASSERT_EQ(rows.cells.size(), 1);
    ASSERT_EQ(rows.cells[0].size(), 4);
    EXPECT_EQ(rows.cells[0][0].text, QString::fromUtf8("Привет"));
    EXPECT_EQ(rows.cells[0][1].msecs, msecs(1901, 1, 1));
    EXPECT_EQ(rows.cells[0][2].number, 2.5);
    EXPECT_EQ(rows.cells[0][3].kind, Cell::Kind::Boolean);

    // BIFF5: a workbook in a "Book" stream with byte strings for sheet names and labels.
    BiffWriter biff5;
    auto bof5 = [](int kind) { return BiffBytes().u16(0x0500).u16(kind).u16(0).u16(1993); };
    biff5.record(0x0809, bof5(0x0005)).record(0x0042, BiffBytes().u16(1251));
    // The +4 skips the record header to the offset field, which is patched once the globals are
    // written.
    const qsizetype offsetAt = biff5.size() + 4;
    // The sheet name is a byte string, decoded through the same code page as the label.
    biff5.record(0x0085, BiffBytes().u32(0).u8(0).u8(0).u8(6).raw(cyrillic)).record(0x000A, QByteArray());
    biff5.patch32(offsetAt, quint32(biff5.size()));
    biff5.record(0x0809, bof5(0x0010))
        .record(0x0204, BiffBytes().u16(0).u16(0).u16(15).u16(6).raw(cyrillic))
        .record(0x000A, QByteArray());
    XlsSource& s5 = open(workbookFile(biff5.stream(), "Book"));
    const QString sheet = QString::fromUtf8("Привет$");
    EXPECT_EQ(s5.tables(), QList<TableInfo>({{sheet, true}}));
    rows = scan(s5, sheet);
    ASSERT_EQ(rows.cells.size(), 1);
    EXPECT_EQ(rows.cells[0][0].text, QString::fromUtf8("Привет"));
}

TEST_F(XlsReader, DamagedAndProtectedFilesGiveClearErrors) {
    const QByteArray stream = Biff8Workbook().sheet("S", Number(0, 0, 1)).stream();
    QByteArray loop = CompoundFileImage({{"Workbook", stream}});
    // The directory's sector (right after the one allocation-table sector) points to itself.
    qToLittleEndian<quint32>(1, loop.data() + 512 + 4);
    // The sheet ends with an 18-byte NUMBER record and the 4-byte closing record, so cutting 9
    // bytes leaves 13 bytes of that NUMBER record.
    QByteArray cut = workbookFile(stream.left(stream.size() - 9)); // into the last NUMBER record
    QByteArray badOffset = stream;
    // The first BOUNDSHEET type bytes mark the record; 4 bytes further on is its offset field,
    // which is set to 100 bytes past the end of the stream.
    const qsizetype bound = badOffset.indexOf(QByteArray("\x85\x00", 2));
    qToLittleEndian<quint32>(quint32(stream.size() + 100), badOffset.data() + bound + 4);
    // A FILEPASS record among the globals is enough for the password message, with no encrypted
    // data after it.
    QByteArray filePass = Biff8Workbook().global(0x002F, BiffBytes().u16(0).u16(0x1234).u16(0x5678)).stream();
    struct Case {
        const char* what;
        QByteArray file;
        const char* reason;
    };
    // Each message only has to contain the reason. Row numbers in messages count from 1, so
    // zero-based row 3 appears as "row 4" and row 2 as "row 3".
    const Case cases[] = {
        {"plain text", QByteArray("name;value\nx;1\n"), "not a workbook"},
        {"container without a workbook", CompoundFileImage({{"Contents", stream}}), "not a workbook"},
        {"encrypted package", CompoundFileImage({{"EncryptedPackage", QByteArray(5000, 'x')}}),
         "password-protected"},
        {"FILEPASS record", workbookFile(filePass), "password-protected"},
        {"sector chain loop", loop, "damaged workbook"},
        {"stream cut inside a record", cut, "damaged workbook"},
        {"sheet offset past the end", workbookFile(badOffset), "damaged workbook"},
        {"shared string that is not there",
         workbookFile(Biff8Workbook().sheet("S", Number(0, 0, 1) + LabelSst(3, 0, 5)).stream()),
         "row 4: no shared string 5"},
        {"cell record too short",
         workbookFile(
             Biff8Workbook().sheet("S", record(0x0203, BiffBytes().u16(2).u16(0).u16(15).u16(0))).stream()),
         "row 3: damaged workbook"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(error(c.file).contains(c.reason)) << c.what << ": " << error(c.file).toStdString();
}

TEST_F(XlsReader, ColumnLimitNamesTheRow) {
    // The cell at column 9 of row 4 lies past a limit of 5 columns; the message names the row
    // counting from 1.
    const QByteArray file =
        workbookFile(Biff8Workbook().sheet("S", Number(0, 0, 1) + Number(4, 9, 2)).stream());
    ReaderOptions narrow;
    narrow.limits.columns = 5;
    XlsSource source;
    source.open(FixtureDir().write("wide.xls", file), narrow);
    try {
        scan(source, "S$");
        FAIL() << "a cell beyond the column limit was read";
    } catch (const ReaderError& e) {
        EXPECT_EQ(e.message(), "row 5: more than 5 columns");
    }
}

TEST_F(XlsReader, RealWorkbookWithManyFormats) {
    TP_REQUIRE_REAL_FIXTURES();
    // Formate.xls: dates, times and percentages by custom formats, umlauts in sheet names, a chart
    // embedded in a sheet. Values from its records (cell format → FORMAT record).
    XlsSource source;
    source.open(QDir(tp::test::RealFixturesDir()).filePath("xls/Formate.xls"), ReaderOptions());
    // The sheet names keep their umlauts as decoded from the file.
    EXPECT_EQ(source.tables(), QList<TableInfo>({{QString::fromUtf8("Blätt1$"), true},
                                                 {QString::fromUtf8("ÖÄÜ$"), true},
                                                 {QString::fromUtf8("Blätt3$"), true},
                                                 {"Formate$", true}}));
    Rows rows = scan(source, QString::fromUtf8("Blätt1$"));
    ASSERT_EQ(rows.cells.size(), 10);
    QStringList labels;
    for (const QList<Cell>& r : rows.cells)
        labels.append(r.value(0).text);
    EXPECT_EQ(labels, QStringList({"Huber", QString::fromUtf8("Äcker"), QString::fromUtf8("Öcker"), "Morgen",
                                   "Mittag", "Abends", "gut", "schlecht", "viel", "wenig"}));
    // A time alone is a fraction of day 0, read as 30 December 1899 as times alone are kept everywhere.
    const qint64 day0 = msecs(1899, 12, 30);
    // A time alone is added to day 0 in milliseconds: 6:34 adds 6 × 3,600,000 + 34 × 60,000.
    const qint64 dates[] = {msecs(1907, 7, 3),
                            msecs(2005, 2, 23),
                            msecs(1988, 5, 3),
                            day0 + 6 * 3600000 + 34 * 60000,
                            day0 + 12 * 3600000 + 56 * 60000,
                            day0 + 17 * 3600000 + 47 * 60000 + 13000};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(rows.cells[i][1].kind, Cell::Kind::DateTime) << i;
        EXPECT_EQ(rows.cells[i][1].msecs, dates[i]) << i;
    }
    // These four rows hold plain numbers such as 0.974, kept as stored whatever format they are
    // shown in.
    const double numbers[] = {0.974, 0.124, 1000.3, 1.2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows.cells[6 + i][1].kind, Cell::Kind::Number) << i;
        EXPECT_DOUBLE_EQ(rows.cells[6 + i][1].number, numbers[i]) << i;
    }
    rows = scan(source, QString::fromUtf8("Blätt3$"));
    ASSERT_EQ(rows.cells.size(), 12) << "the embedded chart's records are not cells of the sheet";
    // The twelfth row's first cell is the number 1200.
    EXPECT_EQ(rows.cells[11][0].number, 1200);
}

} // namespace
