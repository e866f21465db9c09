#pragma once
// A Reader that runs the actual reader in the tallyport-reader process: the same interface, but a
// crash, hang or limit of the reader ends only that process and becomes an error naming the file.

#include "Reader.h"
#include "ReaderRegistry.h"

#include <QHash>

#include <memory>

class QProcess;

namespace tp::db::readers {

class ReaderProcessClient : public Reader {
public:
    explicit ReaderProcessClient(ReaderKind kind);
    ~ReaderProcessClient() override;

    bool open(const QString& path, const ReaderOptions& options) override;
    void close() override;
    QList<TableInfo> tables() const override;
    bool columns(const QString& table, QList<ColumnInfo>* out) override;
    bool readRows(const QString& table, const RowSink& sink) override;
    qint64 rowCount(const QString& table) override { return m_rowCounts.value(table, -1); }
    bool beginRows(const QString& table) override;
    qint64 moreRows(const RowSink& sink, qint64 maxRows) override;
    qint64 moreRows(ValueVisitor& visitor, qint64 maxRows) override;

    // The reader program: the explicit path when set, else $TALLYPORT_READER, else tallyport-reader
    // beside the running program, else in $TALLYPORT_RUNTIME_DIR.
    static void setProgramPath(const QString& path);
    static QString programPath();

private:
    class Channel;

    bool ensureStarted();
    bool request(const QByteArray& payload, int expected, QByteArrayView* reply);
    bool failure(const QString& reason);
    // Reads a column-list reply: keeps its warnings and the columns of the table, or its error (false).
    bool takeColumnList(QByteArrayView reply, const QString& table, QList<ColumnInfo>* columns);
    void stop();

    ReaderKind m_kind;
    QString m_path;
    ReaderOptions m_options;
    bool m_open = false;
    QList<TableInfo> m_tables;
    QHash<QString, QList<ColumnInfo>> m_columns;
    QHash<QString, qint64> m_rowCounts;
    // The rows begun by beginRows: their column count and the batch being passed on.
    bool m_streaming = false;
    bool m_streamCut = false; // the rows begun were given up before their end
    qsizetype m_streamColumns = 0;
    QByteArray m_batch;
    qsizetype m_batchPos = 0;
    quint32 m_batchLeft = 0;
    // Ends rows begun by beginRows and not read to their end: the reader process is stopped.
    void abandonStream();
    // Passes rows begun by beginRows, each taken from the current batch by takeRow.
    enum class RowStep { Go, Stop, Broken };
    qint64 streamRows(qint64 maxRows, const std::function<RowStep()>& takeRow);
    std::unique_ptr<Channel> m_channel;
};

} // namespace tp::db::readers
