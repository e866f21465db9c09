/*
 * Checks the fast UTF-8 writers used by the exports against Qt's own texts. AppendShortestNumber
 * and GeneralNumberLength must match QString::number, for chosen values and for several hundred
 * thousand seeded random ones. FieldUtf8 must append exactly what displayText() or asString()
 * gives, or append nothing and return false. Values are looked up both by a record position from
 * CurrentPosition and by value. The last test reads a CSV through the Jet text provider
 * forward-only. It checks that each record is found in place and that the export equals the one
 * made from the whole table.
 */
#include "ValueUtf8.h"
#include "Connection.h"
#include "Field.h"
#include "FileSourceProvider.h"
#include "QueryDataSet.h"
#include "TXTExport.h"
#include "TestSupport.h"

#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>
#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

using namespace tp;
using namespace tp::exporting;

namespace {

// "(none)" marks a value AppendShortestNumber declines, that is one for which it returns false,
// such as infinity or NaN.
std::string shortest(double value, char form) {
    std::string out;
    return AppendShortestNumber(out, value, form) ? out : "(none)";
}

// Each number as QString::number writes it, in both forms, and the length of its 15-digit form.
void expectAsQt(double value) {
    for (const char form : {'f', 'g'}) {
        // Both 'f' and 'g' must match Qt's shortest round-trip form. The message prints the raw
        // bits so a failing double can be rebuilt exactly.
        ASSERT_EQ(shortest(value, form),
                  QString::number(value, form, QLocale::FloatingPointShortest).toStdString())
            << form << " of " << std::bit_cast<std::uint64_t>(value);
    }
    // The length of the 15-significant-digit 'g' form: 0.30000000000000004 gives "0.3", length 3.
    ASSERT_EQ(GeneralNumberLength(value), QString::number(value, 'g', 15).size())
        << std::bit_cast<std::uint64_t>(value);
}

TEST(ValueUtf8, NumbersAsQtWritesThem) {
    // Powers of ten, values around where 'g' switches between plain digits and an exponent,
    // negatives, the largest and smallest normal doubles, the smallest subnormal, and zero.
    for (const double v : {1.0,
                           10.0,
                           1e4,
                           1e5,
                           4e4,
                           12e5,
                           123e5,
                           1e15,
                           1.5e15,
                           1e16,
                           1.2345678901234568e17,
                           0.001,
                           0.0001,
                           1e-5,
                           1.5e-5,
                           0.000125,
                           0.1,
                           0.14,
                           -0.1,
                           -2.5,
                           36527.0,
                           2958465.0,
                           1e20,
                           1.23e21,
                           1e100,
                           1e-100,
                           9.999999999999999e22,
                           123456.789,
                           0.30000000000000004,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::denorm_min(),
                           0.0})
        expectAsQt(v);
    // Negative zero is written "0", with its sign dropped.
    EXPECT_EQ(shortest(-0.0, 'g'), "0");
    EXPECT_EQ(GeneralNumberLength(-0.0), QString::number(-0.0, 'g', 15).size());
    // Infinity and NaN make the call return false, so shortest gives "(none)".
    EXPECT_EQ(shortest(std::numeric_limits<double>::infinity(), 'f'), "(none)");
    EXPECT_EQ(shortest(std::nan(""), 'g'), "(none)");

    // Any bit pattern, decimals of a few places and round numbers of every size.
    std::mt19937_64 random(20261213);
    for (int i = 0; i < 100000; ++i) {
        const double bits = std::bit_cast<double>(random());
        // Non-finite patterns are skipped. Zero was checked above.
        if (std::isfinite(bits) && bits != 0)
            expectAsQt(bits);
        const auto places = int(random() % 8);
        // Integers within ±1e9 divided by 10^0 to 10^7 give decimals of up to seven places.
        expectAsQt(double(std::int64_t(random() % 2000000000) - 1000000000) / std::pow(10.0, places));
        // Up to 999 times a power of ten from 10^-20 to 10^19.
        expectAsQt(double(random() % 1000) * std::pow(10.0, int(random() % 40) - 20));
    }
}

class FieldUtf8Test : public ::testing::Test {
protected:
    void SetUp() override {
        m_con = std::make_unique<db::Connection>("Provider=SQLite;Data Source=" + m_dir.filePath("t.db"));
        m_con->open();
    }
    QTemporaryDir m_dir;
    std::unique_ptr<db::Connection> m_con;
};

// Whatever the quick way makes is what the field's own texts give; it makes every value but those it
// cannot make the same.
TEST_F(FieldUtf8Test, TextsAreTheFieldsOwn) {
    m_con->execute("CREATE TABLE t (s VARCHAR(20), m TEXT, i INTEGER, b BOOLEAN, r REAL, n NUMERIC(20,4), "
                   "d DATE, tm TIME, dt DATETIME, fd DATE)");
    // Row 3 is NULL except an empty memo and a negative-zero real, so nulls and empty values are
    // checked in every column.
    m_con->execute(
        "INSERT INTO t VALUES "
        "('plain \"x\"; y', 'a\r\nb', -42, 1, 0.1, 12345678901234.5678, '2024-02-29', '23:59:58.5', "
        "'1899-12-30 00:00:01.25', '2024-01-02'), "
        "('caf\u00e9', x'efbbbf6162', 9007199254740993, 0, 1e20, 0.5, '0800-01-01', '00:00:00', "
        "'9999-12-31 23:59:59', '2024-01-02'), "
        "(NULL, '', NULL, NULL, -0.0, NULL, NULL, NULL, NULL, NULL)");
    db::QueryDataSet ds(m_con.get());
    ds.setSql("SELECT * FROM t");
    ds.open();
    // Only fd gets a display format, so its Display form differs from its plain text.
    ds.field(9)->setDisplayFormat("dd.MM.yyyy");
    QStringList slow; // row, field, form (d: display, p: plain) and way (r: read in place, v: by its value)
    for (ds.first(); !ds.eof(); ds.next()) {
        for (int c = 0; c < ds.fieldCount(); ++c) {
            const db::Field& f = *ds.field(c);
            for (const auto form : {FieldUtf8::Form::Display, FieldUtf8::Form::Plain}) {
                const FieldUtf8 text(ds, f, form);
                const QString expected = form == FieldUtf8::Form::Display ? f.displayText() : f.asString();
                // CurrentPosition(ds) reads the value in place ("r"), and -1 makes FieldUtf8 use
                // the field's value ("v").
                for (const int position : {CurrentPosition(ds), -1}) {
                    std::string out = "<";
                    // A false return must leave out unchanged. The leading "<" shows that nothing
                    // was appended and nothing already there was lost.
                    if (text.append(out, position)) {
                        EXPECT_EQ(out, "<" + expected.toStdString()) << f.fieldName().toStdString();
                    } else {
                        EXPECT_EQ(out, "<") << f.fieldName().toStdString();
                        slow << QStringLiteral("%1 %2 %3%4")
                                    .arg(ds.recNo())
                                    .arg(f.fieldName(), form == FieldUtf8::Form::Display ? "d" : "p",
                                         position < 0 ? "v" : "r");
                    }
                }
            }
        }
    }
    // Left to QString: the formatted dates, the non-ASCII letter, and the text with a byte-order mark read
    // in place (its value, which has lost the mark, is plain).
    EXPECT_EQ(slow, (QStringList{"1 fd dr", "1 fd dv", "2 s dr", "2 s dv", "2 s pr", "2 s pv", "2 m dr",
                                 "2 m pr", "2 fd dr", "2 fd dv", "3 fd dr", "3 fd dv"}));
}

// A data file's table read forward-only comes a window of records at a time: the records are found in place
// in each window, and the export is the one of the table read whole.
TEST_F(FieldUtf8Test, AForwardOnlyDatasetExportsAsAWholeOne) {
    db::files::RegisterFileProviders();
    QByteArray csv = "id,name\r\n";
    // Every 700th record, 700, 1400, 2100 and 2800, gets the non-ASCII name "né…", four in all.
    for (int i = 1; i <= 3000; ++i)
        csv += QByteArray::number(i) + (i % 700 == 0 ? ",n\xC3\xA9" : ",n") + QByteArray::number(i) + "\r\n";
    test::WriteAll(m_dir.filePath("src.csv"), csv);
    db::Connection files("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + m_dir.path() +
                         ";Extended Properties=\"text;HDR=YES;FMT=Delimited\"");
    files.open();
    const auto exported = [&](bool forwardOnly) {
        db::QueryDataSet ds(&files);
        ds.setSql("SELECT * FROM [src.csv]");
        ds.setForwardOnly(forwardOnly);
        ds.open();
        TTXTExport exp;
        exp.ExportFile = m_dir.filePath(forwardOnly ? "forward.txt" : "whole.txt");
        exp.ActionAfter = aaNone;
        exp.FieldSeparator = ",";
        exp.FillChar = QChar(0);
        exp.TextApostrophe = "\"";
        EXPECT_TRUE(exp.Execute(ds));
        return test::ReadAll(exp.ExportFile);
    };
    const QByteArray whole = exported(false);
    // 3001 line ends are the title line plus the 3000 records.
    EXPECT_EQ(whole.count("\r\n"), 3001);
    EXPECT_TRUE(whole.contains("\r\n2100,\"n\xC3\xA9"
                               "2100\"\r\n"));
    // The forward-only read must give the same bytes as the dataset read whole.
    EXPECT_EQ(exported(true), whole);

    db::QueryDataSet ds(&files);
    ds.setSql("SELECT * FROM [src.csv]");
    ds.setForwardOnly(true);
    ds.open();
    const FieldUtf8 name(ds, *ds.field(1), FieldUtf8::Form::Display);
    int located = 0, found = 0;
    for (ds.first(); !ds.eof(); ds.next()) {
        const int position = CurrentPosition(ds);
        // A record counts as located when CurrentPosition finds it and the bookmark at that
        // position is the current one.
        located += position >= 0 && ds.bookmarkAt(position) == ds.bookmark() ? 1 : 0;
        std::string text;
        // append fails for the four non-ASCII names, so found can reach at most 3000 - 4.
        if (name.append(text, position))
            found += text == ds.field(1)->displayText().toStdString() ? 1 : 0;
    }
    EXPECT_EQ(located, 3000);
    EXPECT_EQ(found, 3000 - 4); // all but the four non-ASCII names
}

} // namespace
