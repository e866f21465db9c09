#pragma once
// Delimited text tables: every .csv, .txt and .tsv file of a directory is a table named by its file
// name. Delimiter, header, character set, column types and the formats of dates and numbers come from the
// options, a schema.ini beside the files, the program's regional setting, or the file itself (byte-order
// mark, UTF-8 validity, delimiter detection).

#include "SchemaIni.h"
#include "TableSource.h"

#include <QHash>

class QFile;

namespace tp::db::readers {

class CsvSource : public FolderSource {
public:
    void open(const QString& path, const ReaderOptions& options) override;
    QString resolveTable(const QString& name) const override;
    TokenFormat tokenFormat(const QString& table) const override;
    bool hasHeader(const QString& table, bool optionHeader) const override;
    QStringList columnNameOverrides(const QString& table) const override;
    QList<int> columnMaskOverrides(const QString& table) const override;
    void scan(const QString& table, const CellRowSink& sink) override;
    // A file of some megabytes is scanned in two halves at once (see TableSource::scanSplit).
    qint64 scanSplit(const QString& table, const CellRowSink& head, const CellRowSink& tail) override;

    // How a table's file is read: its bytes (or its text converted to UTF-8), where the rows start, the
    // character set to decode and the delimiter.
    struct ScanSetup {
        QString path;
        qint64 start = 0;     // where the rows start (after a byte-order mark)
        qint64 end = 0;       // the size of the file, or of its converted text
        QByteArray converted; // UTF-16 text as UTF-8, read whole
        bool whole = false;
        QByteArray charset; // empty: UTF-8
        char delimiter = 0;
    };

private:
    ScanSetup prepareScan(const QString& table);
    const SchemaSection* schema(const QString& table) const;
    bool isValidUtf8(const QString& table, QFile& file);

    ReaderOptions m_options;
    QHash<QString, SchemaSection> m_schema;
    QHash<QString, bool> m_utf8;
};

// The most likely delimiter of delimited text (comma, semicolon, tab or pipe) from a sample of it.
char DetectDelimiter(QByteArrayView sample);

} // namespace tp::db::readers
