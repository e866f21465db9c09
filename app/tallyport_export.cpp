// tallyport-export: writes a table or the result of a statement of any connection (a database or a data
// file) to a text or SYLK file, with the options of the export dialog.

#include "AppDir.h"
#include "Connection.h"
#include "FileSourceProvider.h"
#include "Messages.h"
#include "QueryDataSet.h"
#include "SLKExport.h"
#include "Secrets.h"
#include "TXTExport.h"
#include "xXLSExport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

namespace {

// These values match the exit codes in the parser's description text.
enum ExitCode { Exported = 0, ExportFailed = 1, NotStarted = 2 };

// Bracket-quotes the table name and doubles each ']' so that the name stays one identifier: "a]b"
// becomes "SELECT * FROM [a]]b]".
QString quotedTable(const QString& table) {
    QString name = table;
    name.replace(u']', QStringLiteral("]]"));
    return QStringLiteral("SELECT * FROM [%1]").arg(name);
}

// Every failure of this tool is reported on standard error as UTF-8.
void fail(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tallyport-export"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TALLYPORT_VERSION));
    tp::sys::LocateInstalledReader();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes a table or a query of a connection to a text, SYLK or xlsx file.\n"
                       "Exit code: 0 exported, 1 the export failed, 2 bad arguments or no connection."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption connection(QStringLiteral("connection"),
                                        QStringLiteral("Connection string of the database or data file."),
                                        QStringLiteral("STRING"));
    const QCommandLineOption table(QStringLiteral("table"), QStringLiteral("Table to export."),
                                   QStringLiteral("NAME"));
    const QCommandLineOption sql(QStringLiteral("sql"), QStringLiteral("Statement whose rows are exported."),
                                 QStringLiteral("SELECT"));
    // The option has two names, --format and --type; it defaults to "text".
    const QCommandLineOption type(QStringList{QStringLiteral("format"), QStringLiteral("type")},
                                  QStringLiteral("text (default), slk or xlsx."), QStringLiteral("FORMAT"),
                                  QStringLiteral("text"));
    // The raw text is turned into the separator by TTXTExport::SeparatorFromText, so "#9" gives a
    // tab.
    const QCommandLineOption separator(
        QStringLiteral("separator"),
        QStringLiteral("Text: column separator, as in the export dialog (\"#9\" a tab; default \";\")."),
        QStringLiteral("TEXT"), QStringLiteral(";"));
    const QCommandLineOption align(QStringLiteral("align"),
                                   QStringLiteral("Text: align values to columns (no quotes)."));
    const QCommandLineOption append(QStringLiteral("append"), QStringLiteral("Text: append to the file."));
    const QCommandLineOption memos(QStringLiteral("no-memos"),
                                   QStringLiteral("Text: leave out memo (long text) columns."));
    const QCommandLineOption noTitles(QStringLiteral("no-titles"), QStringLiteral("No title line or row."));
    const QCommandLineOption realNames(QStringLiteral("real-names"),
                                       QStringLiteral("Titles are the field names."));
    const QCommandLineOption structure(QStringLiteral("structure-only"), QStringLiteral("Only the titles."));
    const QCommandLineOption sum(QStringLiteral("sum"),
                                 QStringLiteral("SYLK, xlsx: a sum row under the data."));
    const QCommandLineOption noWidths(QStringLiteral("no-widths"),
                                      QStringLiteral("SYLK, xlsx: no column widths."));
    const QCommandLineOption sheet(QStringLiteral("sheet"), QStringLiteral("xlsx: the sheet's name."),
                                   QStringLiteral("NAME"));
    const QCommandLineOption borders(QStringLiteral("borders"), QStringLiteral("xlsx: cell borders."));
    const QCommandLineOption freeze(QStringLiteral("freeze"), QStringLiteral("xlsx: freeze the title row."));
    const QCommandLineOption autoFilter(QStringLiteral("autofilter"),
                                        QStringLiteral("xlsx: an auto-filter."));
    const QCommandLineOption home(QStringLiteral("home"),
                                  QStringLiteral("Program directory (for the key of encrypted passwords)."),
                                  QStringLiteral("DIR"));
    parser.addOptions({connection, table, sql, type, separator, align, append, memos, noTitles, realNames,
                       structure, sum, noWidths, sheet, borders, freeze, autoFilter, home});
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The file to write."));
    // process() handles --help and --version itself and ends the program; it also ends it on an
    // unknown option.
    parser.process(app);

    // The format is lower-cased, so "XLSX" or "Slk" are accepted too.
    const QString kind = parser.value(type).toLower();
    // Starting needs exactly one FILE, a connection and exactly one of --table and --sql: equal
    // isSet results mean both or neither were given. The format must also be one of the three.
    // Otherwise the help text goes to standard error and the result is 2.
    if (parser.positionalArguments().size() != 1 || !parser.isSet(connection) ||
        parser.isSet(table) == parser.isSet(sql) ||
        !QStringList{QStringLiteral("text"), QStringLiteral("slk"), QStringLiteral("xlsx")}.contains(kind)) {
        fail(parser.helpText());
        return NotStarted;
    }
    // The directory is set before the connection string is decrypted, because the key of encrypted
    // passwords is found through it.
    if (parser.isSet(home))
        tp::sys::SetAppDir(parser.value(home));
    // Error boxes become standard error lines: the heading, then the message on the next line, or
    // the message alone when the heading is empty.
    tp::sys::SetErrorBoxHook([](const QString& heading, const QString& message) {
        fail(heading.isEmpty() ? message : heading + QStringLiteral("\n") + message);
    });

    // The file providers are registered before the connection is made.
    tp::db::files::RegisterFileProviders();
    // Encrypted secrets in the connection string are decrypted before the Connection receives it.
    tp::db::Connection con(tp::sys::DecryptConnectionStringSecrets(parser.value(connection)));
    tp::db::QueryDataSet ds(&con);
    // Only opening the connection and the statement is guarded: any exception they throw is
    // printed and gives 2. Failures of the export itself are reported through ok.
    try {
        con.open();
        ds.setSql(parser.isSet(sql) ? parser.value(sql) : quotedTable(parser.value(table)));
        // The exporters go through the records once, from the first: a data file's table is read a window of
        // records at a time, so memory stays flat.
        ds.setForwardOnly(true);
        ds.open();
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
        return NotStarted;
    }

    // There is exactly one positional argument here; the check above ensures it.
    const QString file = parser.positionalArguments().front();
    bool ok = false;
    if (kind == QLatin1String("xlsx")) {
        using namespace tp::exporting;
        TxXLSExport exp;
        exp.ExportFile = file;
        exp.ActionAfter = aaNone;
        // Sets or clears the bit o in Options. Each option below is written explicitly, on or off,
        // so the result does not depend on the exporter's default flags.
        const auto option = [&exp](TXLSExportOption o, bool on) {
            exp.Options = on ? exp.Options | o : exp.Options & ~o;
        };
        // Titles and column widths are on unless --no-titles or --no-widths is given; the other
        // xlsx flags are on only when their option is given.
        option(xleExportTitles, !parser.isSet(noTitles));
        option(xleRealFieldNamesAsTitle, parser.isSet(realNames));
        option(xleAddSumRow, parser.isSet(sum));
        option(xleSetColumnWidth, !parser.isSet(noWidths));
        option(xleSetCellBorders, parser.isSet(borders));
        option(xleFreezeTitles, parser.isSet(freeze));
        option(xleSetAutoFilter, parser.isSet(autoFilter));
        exp.ExportStructureOnly = parser.isSet(structure);
        // The sheet name is empty when --sheet is absent.
        ok = exp.ExportDBTable(ds, true, parser.value(sheet));
    } else if (kind == QLatin1String("slk")) {
        tp::exporting::TSLKExport exp;
        exp.ExportFile = file;
        exp.ActionAfter = tp::exporting::aaNone;
        exp.ExportFieldName = !parser.isSet(noTitles);
        exp.RealFieldNamesAsTitle = parser.isSet(realNames);
        exp.ExportStructureOnly = parser.isSet(structure);
        exp.MakeSumRow = parser.isSet(sum);
        exp.SetColWidth = !parser.isSet(noWidths);
        ok = exp.Execute(ds);
    } else {
        tp::exporting::TTXTExport exp;
        exp.ExportFile = file;
        exp.ActionAfter = tp::exporting::aaNone;
        // The separator applies only to the text format; SYLK and xlsx ignore it.
        exp.FieldSeparator = tp::exporting::TTXTExport::SeparatorFromText(parser.value(separator));
        // Without --align, values are quoted with '"' and FillChar 0 is set. With --align, the
        // exporter's own TextApostrophe and FillChar are left as they are.
        if (!parser.isSet(align)) {
            exp.TextApostrophe = QStringLiteral("\"");
            exp.FillChar = QChar(0);
        }
        exp.AppendToFile = parser.isSet(append);
        exp.ExportMemoFields = !parser.isSet(memos);
        exp.ExportFieldName = !parser.isSet(noTitles);
        exp.RealFieldNamesAsTitle = parser.isSet(realNames);
        exp.ExportStructureOnly = parser.isSet(structure);
        ok = exp.Execute(ds);
    }
    // The exporter's result alone decides between 0 and 1.
    return ok ? Exported : ExportFailed;
}
