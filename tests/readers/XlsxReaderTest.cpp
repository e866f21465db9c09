// Workbook rules on packages written here: empty cached values, part names with backslashes, parts larger
// than one unpacked chunk and worksheets cut short.

#include "ReaderTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>
#include <zip.h>

using namespace tp::db::readers;
using namespace tp::db::readers::test;

namespace {

using Parts = QList<std::pair<QString, QByteArray>>;

// Writes a zip package of the parts, named as given.
void writePackage(const QString& path, const Parts& parts) {
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, bytes] : parts) {
        zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, nullptr);
        ASSERT_NE(source, nullptr);
        zip_source_begin_write(source);
        zip_source_write(source, bytes.constData(), zip_uint64_t(bytes.size()));
        zip_source_commit_write(source);
        ASSERT_GE(zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

// A workbook of one sheet "S" with the sheet's <sheetData> content and the shared strings; sep is the
// separator of the part names.
Parts workbook(const QByteArray& sheetData, const QList<QByteArray>& shared, QChar sep = u'/') {
    const auto name = [sep](QString n) { return n.replace(u'/', sep); };
    QByteArray strings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    for (const QByteArray& s : shared)
        strings += "<si><t>" + s + "</t></si>";
    strings += "</sst>";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    return {
        {name("_rels/.rels"),
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" +
             rel +
             "officeDocument\" Target=\"xl/workbook.xml\"/>"
             "</Relationships>"},
        {name("xl/workbook.xml"),
         "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" + rel +
             "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {name("xl/_rels/workbook.xml.rels"),
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" +
             rel +
             "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"" +
             rel +
             "sharedStrings\" Target=\"sharedStrings.xml\"/>"
             "</Relationships>"},
        {name("xl/sharedStrings.xml"), strings},
        {name("xl/worksheets/sheet1.xml"),
         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
             sheetData + "</sheetData></worksheet>"},
    };
}

const QByteArray header = R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>)";

TEST(XlsxReader, EmptyCachedValuesAreEmptyCells) {
    FixtureDir dir;
    const QString path = QDir(dir.path()).filePath("empty.xlsx");
    writePackage(path, workbook(header + R"(<row r="2"><c r="A2"><v>3</v></c><c r="B2" t="s"><v/></c></row>)"
                                         R"(<row r="3"><c r="A3"><f>A2*2</f><v></v></c>)"
                                         R"(<c r="B3" t="s"><v>2</v></c></row>)",
                                {"n", "name", "x"}));
    const TableData t = ReadTable(ReaderKind::Xlsx, path, "S$");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.rows, QList<QVariantList>({{qlonglong(3), QVariant()}, {QVariant(), "x"}}));

    // A shared-string index beyond the table is damage, named with its row.
    writePackage(path, workbook(header + R"(<row r="2"><c r="A2" t="s"><v>7</v></c></row>)", {"n", "name"}));
    const TableData bad = ReadTable(ReaderKind::Xlsx, path, "S$");
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.error.contains("row 2: no shared string 7")) << bad.error.toStdString();
}

TEST(XlsxReader, PartNamesWithBackslashes) {
    FixtureDir dir;
    const QString path = QDir(dir.path()).filePath("windows.xlsx");
    writePackage(path,
                 workbook(header + R"(<row r="2"><c r="A2"><v>1</v></c><c r="B2" t="s"><v>0</v></c></row>)",
                          {"n", "name"}, u'\\'));
    const TableData t = ReadTable(ReaderKind::Xlsx, path, "S$");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.rows, QList<QVariantList>({{qlonglong(1), "n"}}));
}

TEST(XlsxReader, CellsAndStringsAcrossTheUnpackedChunksAreAllRead) {
    // Sheet and shared strings of several hundred KB: cells, inline strings and string items fall across
    // every boundary of the chunks the parts are unpacked in.
    const int n = 12000;
    QList<QByteArray> shared{"n", "name", "inline"};
    QByteArray rows = R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>)"
                      R"(<c r="C1" t="s"><v>2</v></c></row>)";
    QList<QVariantList> expected;
    for (int r = 2; r <= n + 1; ++r) {
        const QByteArray item = "shared string of row " + QByteArray::number(r) + ", with &amp; in it";
        shared << item;
        rows +=
            QStringLiteral(R"(<row r="%1"><c r="A%1"><v>%1</v></c><c r="B%1" t="s"><v>%2</v></c>)"
                           R"(<c r="C%1" t="inlineStr"><is><t>inline text %1 &lt;x&gt;</t></is></c></row>)")
                .arg(r)
                .arg(shared.size() - 1)
                .toUtf8();
        expected.append({qlonglong(r), QStringLiteral("shared string of row %1, with & in it").arg(r),
                         QStringLiteral("inline text %1 <x>").arg(r)});
    }
    FixtureDir dir;
    const QString path = QDir(dir.path()).filePath("large.xlsx");
    writePackage(path, workbook(rows, shared));
    const TableData t = ReadTable(ReaderKind::Xlsx, path, "S$");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    ASSERT_EQ(t.rows.size(), n);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(t.rows[i], expected[i]) << "row " << i + 2;
}

TEST(XlsxReader, SheetCutShortIsAnErrorNamingTheFile) {
    QByteArray rows = header;
    for (int r = 2; r <= 126; ++r)
        rows += QStringLiteral(R"(<row r="%1"><c r="A%1"><v>%1</v></c></row>)").arg(r).toUtf8();
    Parts parts = workbook(rows, {"n", "name"});
    QByteArray& sheet = parts.last().second;
    sheet.truncate(sheet.size() / 2);
    FixtureDir dir;
    const QString path = QDir(dir.path()).filePath("cut.xlsx");
    writePackage(path, parts);
    const TableData t = ReadTable(ReaderKind::Xlsx, path, "S$");
    EXPECT_FALSE(t.ok);
    EXPECT_TRUE(t.rows.isEmpty());
    EXPECT_TRUE(t.error.contains("cut.xlsx") && t.error.contains("xl/worksheets/sheet1.xml"))
        << t.error.toStdString();
}

// A worksheet of some megabytes is read in two parts at once: the types of both parts count and every row
// comes once, in order, also where the middle falls in a comment that holds a row, where rows give no
// number, and with a namespace prefix.
TEST(XlsxReader, ALargeSheetReadInTwoPartsGivesEveryRowInOrder) {
    constexpr int rows = 60000; // about 10 MB of sheet
    const QByteArray padding(100, 'p');
    struct Case {
        const char* name;
        bool numbered; // rows give r="n"
        int commentAt; // a comment holding rows' text, far enough to cover the middle (-1: none); the rows
                       // after it are numbered on as if those rows were there, so they are empty rows
        const char* prefix; // of the sheet's element names
    };
    for (const Case& c : {Case{"numbered rows", true, -1, ""}, Case{"rows without numbers", false, -1, ""},
                          Case{"a comment across the middle", true, rows / 2 - 50, ""},
                          Case{"prefixed names", true, -1, "x:"}}) {
        const QByteArray p = c.prefix;
        QByteArray data = "<" + p + "row" + (c.numbered ? " r=\"1\"" : "") + "><" + p + "c t=\"s\"><" + p +
                          "v>0</" + p + "v></" + p + "c><" + p + "c t=\"s\"><" + p + "v>1</" + p + "v></" +
                          p + "c></" + p + "row>";
        constexpr int commented = 2000;
        int skipped = 0;
        for (int i = 0; i < rows; ++i) {
            if (i == c.commentAt) {
                data += "<!-- ";
                for (int k = 0; k < commented; ++k)
                    data +=
                        "<row r=\"" + QByteArray::number(i + 2 + k) + "\"><c><v>1</v></c></row> " + padding;
                data += " -->";
                skipped = commented;
            }
            const QByteArray n = QByteArray::number(i + 2 + skipped);
            // The second column is a number but for one text in the last rows.
            const QByteArray second = i == rows - 3
                                          ? "<" + p + "is><" + p + "t>text</" + p + "t></" + p + "is>"
                                          : "<" + p + "v>" + QByteArray::number(i % 7) + "</" + p + "v>";
            data += "<" + p + "row" + (c.numbered ? " r=\"" + n + "\"" : QByteArray()) + " spans=\"1:2\"><" +
                    p + "c><" + p + "v>" + QByteArray::number(i) + "</" + p + "v></" + p + "c><" + p + "c" +
                    (i == rows - 3 ? " t=\"inlineStr\"" : "") + ">" + second + "</" + p + "c><" + p +
                    "c t=\"str\"><" + p + "v>" + padding + "</" + p + "v></" + p + "c></" + p + "row>";
        }
        Parts parts = workbook(data, {"n", "second"});
        if (!p.isEmpty())
            parts.last().second =
                "<" + p +
                "worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><" + p +
                "sheetData>" + data + "</" + p + "sheetData></" + p + "worksheet>";
        FixtureDir dir;
        const QString path = dir.path() + "/big.xlsx";
        writePackage(path, parts);
        const TableData t = ReadTable(ReaderKind::Xlsx, path, "S$");
        ASSERT_TRUE(t.ok) << c.name << ": " << t.error.toStdString();
        EXPECT_EQ(t.types().mid(0, 2), (QList<ColumnType>{ColumnType::Integer, ColumnType::Text})) << c.name;
        const int gap = c.commentAt >= 0 ? commented : 0;
        ASSERT_EQ(t.rows.size(), rows + gap) << c.name;
        bool inOrder = true;
        for (int k = 0; k < rows + gap; ++k) {
            const bool empty = gap && k >= c.commentAt && k < c.commentAt + gap;
            const int i = k >= c.commentAt + gap ? k - gap : k;
            if (empty) {
                inOrder = inOrder && t.rows[k][0].isNull() && t.rows[k][1].isNull();
                continue;
            }
            inOrder =
                inOrder && t.rows[k][0].toLongLong() == i &&
                t.rows[k][1].toString() == (i == rows - 3 ? QStringLiteral("text") : QString::number(i % 7));
        }
        EXPECT_TRUE(inOrder) << c.name;
    }
}

} // namespace
