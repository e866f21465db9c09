// dBase rules on small tables built here: code page by language driver and .cpg, numeric fields that
// stay exact, deleted records, memo files.

#include "ReaderTestSupport.h"

#include <QDate>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace tp::db::readers;
using namespace tp::db::readers::test;

namespace {

struct FieldSpec {
    const char* name;
    char type;
    int width;
    int decimals;
};

// A dBase III table: the fields, then the records as raw field texts ("*" first marks a deleted one).
QByteArray dbf(const QList<FieldSpec>& fields, const QList<QByteArray>& records, quint8 driver = 0,
               quint8 version = 0x03) {
    int recordLength = 1;
    for (const FieldSpec& f : fields)
        recordLength += f.width;
    QByteArray b(32, '\0');
    b[0] = char(version);
    b[1] = 124;
    b[2] = 1;
    b[3] = 1;
    qToLittleEndian<quint32>(quint32(records.size()), b.data() + 4);
    qToLittleEndian<quint16>(quint16(32 + 32 * fields.size() + 1), b.data() + 8);
    qToLittleEndian<quint16>(quint16(recordLength), b.data() + 10);
    b[29] = char(driver);
    for (const FieldSpec& f : fields) {
        QByteArray d(32, '\0');
        const QByteArray name(f.name);
        d.replace(0, name.size(), name);
        d[11] = f.type;
        d[16] = char(f.width);
        d[17] = char(f.decimals);
        b += d;
    }
    b += '\x0D';
    for (const QByteArray& r : records) {
        QByteArray rec = r.startsWith('*') ? r : " " + r;
        rec = rec.leftJustified(recordLength, ' ', true);
        b += rec;
    }
    b += '\x1A';
    return b;
}

TEST(DbfReader, CodePageFromDriverByteOrCpgFile) {
    FixtureDir dir;
    dir.write("legacy.dbf", dbf({{"NAME", 'C', 4, 0}}, {"\xE4"}));    // no driver: legacy code page
    dir.write("cyr.dbf", dbf({{"NAME", 'C', 4, 0}}, {"\xE4"}, 0xC9)); // driver 0xC9: windows-1251
    dir.write("cpg.dbf", dbf({{"NAME", 'C', 4, 0}}, {"\xE4"}, 0x03)); // .cpg wins over the driver byte
    dir.write("cpg.cpg", "1251");
    const struct {
        const char* table;
        const char* text;
    } cases[] = {{"legacy", "\xC3\xA4"}, {"cyr", "\xD0\xB4"}, {"cpg", "\xD0\xB4"}};
    for (const auto& c : cases) {
        const TableData t = ReadTable(ReaderKind::Dbf, dir.path(), c.table);
        ASSERT_TRUE(t.ok) << t.error.toStdString();
        EXPECT_EQ(t.rows, QList<QVariantList>({{QString::fromUtf8(c.text)}})) << c.table;
    }
}

TEST(DbfReader, NumbersDatesAndLogicalsStayExact) {
    FixtureDir dir;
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
    dir.write("m.dbf",
              dbf({{"NAME", 'C', 3, 0}, {"NOTE", 'M', 10, 0}}, {"abc         1", "def          "}, 0, 0x83));
    QByteArray dbt(512, '\0');
    dbt += QByteArray("first line\r\nsecond line\x1A\x1A");
    dir.write("m.dbt", dbt);
    const TableData t = ReadTable(ReaderKind::Dbf, dir.path(), "m");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_TRUE(t.warnings.isEmpty());
    EXPECT_EQ(t.rows, QList<QVariantList>({{"abc", "first line\r\nsecond line"}, {"def", QVariant()}}));
}

} // namespace
