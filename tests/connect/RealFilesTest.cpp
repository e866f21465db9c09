/*
 * Runs every file of the real-data fixture folder through both the reader process and a wizard
 * connection built from the installed data-link templates. The two must agree on whether the file
 * opens, on the row count and on the column names in order. Files in the malformed folder must
 * fail with an error that names the file, with one listed exception. Both tests skip when the
 * fixture folder is absent.
 */
#include "ADOConWizard.h"
#include "Connection.h"
#include "DbError.h"
#include "FileSourceProvider.h"
#include "QueryDataSet.h"
#include "ReaderProcessClient.h"
#include "ReaderRegistry.h"
#include "TestSupport.h"

#include "Field.h"
#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace tp::connect;

namespace {

// Connects to a file as "Select file" does: the data-link templates installed with the program, chosen by
// the file's extension.
bool connectThroughTemplates(tp::db::Connection& con, TADOConWizard& wizard, const QString& file) {
    // Templates come from the source folder's data/udl_import, and the mask comes from the
    // extension: for prices.csv it is "*_csv.udl".
    wizard.ADOConnection = &con;
    wizard.UDLFilePath = tp::test::SourceDir() + "/data/udl_import/";
    wizard.UDLFileMask = "*_" + QFileInfo(file).suffix() + ".udl";
    return wizard.ConnectToFile(file, true);
}

// The table of a file: the file itself for text and dBase files, else the first table.
QString tableOf(tp::db::Connection& con, const QString& file) {
    // Text and dBase files open with their folder as the database, so the table name is the file
    // name itself.
    const QString ext = QFileInfo(file).suffix().toLower();
    if (ext == "csv" || ext == "txt" || ext == "dbf")
        return QFileInfo(file).fileName();
    // For other files the first listed table is used; an empty list gives an empty name through
    // value(0).
    const QStringList tables = con.tableNames(ext == "xls");
    return tables.value(0);
}

TEST(RealFiles, EveryFileOpensThroughItsTemplateWithTheRowsTheReaderReads) {
    TP_REQUIRE_REAL_FIXTURES();
    tp::db::files::RegisterFileProviders();
    int opened = 0;
    // The whole tree is searched, including subfolders.
    QDirIterator it(tp::test::RealFixturesDir(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString ext = QFileInfo(file).suffix().toLower();
        // The malformed folder belongs to the second test; fpt and dbt memo files and md files are
        // not opened on their own.
        if (file.contains("/malformed/") || ext == "fpt" || ext == "dbt" || ext == "md")
            continue;
        SCOPED_TRACE(file.toStdString());
        // What the reader itself reads of the file's table.
        const auto kind = tp::db::readers::ReaderRegistry::kindForFile(file);
        ASSERT_TRUE(kind.has_value());
        tp::db::readers::ReaderProcessClient reader(*kind);
        tp::db::readers::ReaderOptions options;
        options.systemTables = true;
        // The reader opens the same source as the connection: the folder for text and dBase files,
        // else the file.
        const QString source =
            (ext == "csv" || ext == "txt" || ext == "dbf") ? QFileInfo(file).absolutePath() : file;
        const bool readable = reader.open(source, options);

        tp::db::Connection con;
        TADOConWizard wizard;
        const bool connected = connectThroughTemplates(con, wizard, file);
        // A file the reader cannot open must also fail through the wizard, with an ADO error
        // logged.
        if (!readable) {
            EXPECT_FALSE(connected);
            EXPECT_TRUE(wizard.LogText.join('\n').contains("ADO ERROR: "));
            continue;
        }
        ASSERT_TRUE(connected) << wizard.LogText.join('\n').toStdString();
        const QString table = tableOf(con, file);
        ASSERT_FALSE(table.isEmpty());
        qint64 rows = 0;
        // The callback counts each row the reader delivers.
        const bool counted = reader.readRows(table, [&rows](const QVariantList&) {
            ++rows;
            return true;
        });
        tp::db::QueryDataSet ds(&con);
        // The table name goes in brackets, with any "]" doubled so that the name cannot close the
        // brackets early.
        ds.setSql(QStringLiteral("SELECT * FROM [%1] WHERE 1=1").arg(QString(table).replace("]", "]]")));
        // When the reader cannot read the rows, opening the query must throw DbError rather than
        // return data.
        if (!counted) {
            EXPECT_THROW(ds.open(), tp::db::DbError);
            continue;
        }
        ASSERT_NO_THROW(ds.open());
        EXPECT_EQ(ds.recordCount(), rows);
        QList<tp::db::readers::ColumnInfo> columns;
        ASSERT_TRUE(reader.columns(table, &columns));
        // The field count and each field name, in order, must match the reader's columns.
        ASSERT_EQ(ds.fieldCount(), columns.size());
        for (int i = 0; i < ds.fieldCount(); ++i)
            EXPECT_EQ(ds.field(i)->fieldName(), columns[i].name);
        ++opened;
    }
    // More than 40 files must open, so a folder where most files are skipped or missing fails the
    // test.
    EXPECT_GT(opened, 40);
}

TEST(RealFiles, MalformedFilesGiveAClearErrorAndNoCrash) {
    TP_REQUIRE_REAL_FIXTURES();
    tp::db::files::RegisterFileProviders();
    // Only the malformed folder itself is searched, not its subfolders.
    QDirIterator it(tp::test::RealFixturesDir() + "/malformed", QDir::Files);
    while (it.hasNext()) {
        const QString file = it.next();
        SCOPED_TRACE(file.toStdString());
        tp::db::Connection con;
        TADOConWizard wizard;
        // A failure counts whether it happens at connect time or when the query opens; the error
        // text is then the log or the DbError message.
        bool failed = !connectThroughTemplates(con, wizard, file);
        QString error = wizard.LogText.join('\n');
        if (!failed) {
            try {
                tp::db::QueryDataSet ds(&con);
                ds.setSql(QStringLiteral("SELECT * FROM [%1]").arg(tableOf(con, file)));
                ds.open();
            } catch (const tp::db::DbError& e) {
                failed = true;
                error = e.message();
            }
        }
        if (file.endsWith("dbase_83_missing_memo.dbf")) {
            EXPECT_FALSE(failed) << error.toStdString(); // the memo column is empty, with a warning
            continue;
        }
        EXPECT_TRUE(failed);
        // The error must name the file, in any case.
        EXPECT_TRUE(error.contains(QFileInfo(file).fileName(), Qt::CaseInsensitive)) << error.toStdString();
    }
}

} // namespace
