/*
 * Serves the reader protocol in the reader process. run reads request frames from the input stream
 * and answers each on the output stream until the input ends or a request is malformed. Open
 * creates the in-process reader kept in m_reader for later Columns and Rows requests. Rows replies
 * with the column list, then row batches paced by RowsTaken messages, then RowsEnd. Every frame is
 * flushed as it is written.
 */
#include "ReaderServer.h"

#include "InProcessReader.h"
#include "ProcessLimits.h"
#include "ReaderProtocol.h"

#include <QtEndian>

#include <new>

namespace tp::db::readers {

using namespace protocol;

ReaderServer::ReaderServer(FILE* in, FILE* out) : m_in(in), m_out(out) {}

bool ReaderServer::readFrame(QByteArray* payload) {
    char head[4];
    // A short read, when the client closes its end, returns false and ends run() with 0.
    if (std::fread(head, 1, 4, m_in) != 4)
        return false;
    const quint32 size = qFromLittleEndian<quint32>(head);
    // An oversized frame size also ends the loop, just like a closed input.
    if (size > MaxFrameBytes)
        return false;
    payload->resize(size);
    return std::fread(payload->data(), 1, size, m_in) == size;
}

void ReaderServer::writeFrame(const QByteArray& payload) {
    char head[4];
    qToLittleEndian(quint32(payload.size()), head);
    std::fwrite(head, 1, 4, m_out);
    std::fwrite(payload.constData(), 1, size_t(payload.size()), m_out);
    std::fflush(m_out);
}

int ReaderServer::run() {
    QByteArray payload;
    while (readFrame(&payload)) {
        // An empty payload has no type byte to read. Exit code 2 marks a malformed request, the
        // same as an unknown message type.
        if (payload.isEmpty())
            return 2;
        // The request body is everything after the type byte.
        QDataStream request(payload.sliced(1));
        request.setVersion(StreamVersion);
        switch (Message(payload.at(0))) {
        case Message::Open:
            open(request);
            break;
        case Message::Columns:
            columns(request);
            break;
        case Message::Rows:
            if (!rows(request))
                return 0; // the client went away in the middle of the rows
            break;
        case Message::RowsTaken:
            break; // the batches taken after the last one of a stream was sent
        default:
            return 2;
        }
    }
    return 0;
}

void ReaderServer::open(QDataStream& request) {
    quint8 kind = 0;
    QString path;
    ReaderOptions options;
    request >> kind >> path >> options;
    // The limits are applied before the reader touches the file; whether setting them succeeds is
    // not checked.
    LimitProcessMemory(options.limits.memoryBytes);
    LimitProcessCpuTime(options.limits.timeSeconds);
    bool ok = false;
    QString error;
    QStringList warnings;
    QList<TableInfo> tables;
    try {
        // A new Open replaces the reader left by an earlier one.
        m_reader = CreateInProcessReader(ReaderKind(kind));
        if (!m_reader) {
            error = QStringLiteral("%1: no reader for this kind of file").arg(path);
        } else {
            ok = m_reader->open(path, options);
            error = m_reader->errorString();
            warnings = m_reader->warnings();
            tables = m_reader->tables();
        }
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("%1: out of memory").arg(path);
    }
    // A reader that failed to open is not kept, so later requests are answered "the file is not
    // open".
    if (!ok)
        m_reader.reset();
    writeFrame(Encode(Message::Opened, ok, error, warnings, tables));
}

void ReaderServer::columns(QDataStream& request) {
    QString table;
    request >> table;
    sendColumns(table);
}

bool ReaderServer::sendColumns(const QString& table) {
    QList<ColumnInfo> columns;
    const bool ok = m_reader && m_reader->columns(table, &columns);
    const QString error = m_reader ? m_reader->errorString() : QStringLiteral("the file is not open");
    const QStringList warnings = m_reader ? m_reader->warnings() : QStringList();
    // The row count is asked only after a successful columns(), since rowCount is known only from
    // then on.
    const qint64 rows = ok ? m_reader->rowCount(table) : -1;
    writeFrame(Encode(Message::ColumnList, ok, error, warnings, columns, rows));
    return ok;
}

bool ReaderServer::awaitTakenBatch() {
    QByteArray payload;
    // Any frame other than a lone RowsTaken byte counts as the client being gone.
    return readFrame(&payload) && payload.size() == 1 && Message(payload.at(0)) == Message::RowsTaken;
}

bool ReaderServer::rows(QDataStream& request) {
    QString table;
    request >> table;
    // The failure has already been reported in the ColumnList; no rows follow, and the server goes
    // on to the next request.
    if (!sendColumns(table))
        return true;
    constexpr qsizetype BatchBytes = 256 * 1024;
    // A batch is the message type, the row count (filled in at the end) and the values.
    QByteArray batch;
    batch.reserve(BatchBytes + 64 * 1024);
    quint32 count = 0;
    int ahead = 0;
    bool clientGone = false;
    auto start = [&] {
        // Five bytes: the RowBatch type byte and room for the 32-bit row count that send() fills
        // in.
        batch.resize(5);
        batch[0] = char(Message::RowBatch);
        count = 0;
    };
    auto send = [&] {
        qToLittleEndian(count, batch.data() + 1);
        writeFrame(batch);
        start();
    };
    // Sends the batch and waits while the client has not taken enough of them; false when it is gone.
    auto flush = [&] {
        send();
        // With RowBatchesAhead at 8, the first 7 flushes return at once. The 8th raises ahead to
        // 8, waits for one RowsTaken and drops ahead to 7, and each later flush waits for one
        // more.
        for (++ahead; ahead >= RowBatchesAhead; --ahead) {
            if (!awaitTakenBatch())
                return false;
        }
        return true;
    };
    start();
    bool ok = false;
    try {
        ok = m_reader->readRows(table, [&](const QVariantList& row) {
            for (const QVariant& v : row)
                AppendValue(batch, v);
            ++count;
            // A batch is sent only once it reaches 256 KiB, so it can overrun by one row; the
            // reserve adds 64 KiB of room for that.
            clientGone = batch.size() >= BatchBytes && !flush();
            return !clientGone;
        });
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // Sends no RowsEnd to a client that is gone; run() then returns 0.
    if (clientGone)
        return false;
    // The last partial batch goes out without waiting. Its RowsTaken, and those still owed, arrive
    // later and run() skips them.
    if (count > 0)
        send();
    const QString error =
        ok ? QString()
           : (m_reader->errorString().isEmpty() ? QStringLiteral("out of memory") : m_reader->errorString());
    writeFrame(Encode(Message::RowsEnd, ok, error, m_reader->warnings()));
    return true;
}

} // namespace tp::db::readers
