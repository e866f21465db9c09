/*
 * Runs a reader in a child process and talks to it in framed messages: each request is one frame
 * written to the process, and each reply is a frame that Channel reads back, with the message type
 * in its first byte. open starts the process through ensureStarted, which sends Open and keeps the
 * table list it gets back. columns and beginRows each send a request and take a column-list reply,
 * caching the columns and row count of each table. After beginRows, rows come as RowBatch frames,
 * each acknowledged with RowsTaken, until RowsEnd. A failure, a cut stream or a broken frame stops
 * the process, and the next request starts a fresh one that opens the file again.
 */
#include "ReaderProcessClient.h"

#include "ReaderProtocol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>

#include <limits>

namespace tp::db::readers {

using namespace protocol;

namespace {

// A function-local static, built on first use, so the path given to setProgramPath is shared by
// every client; an empty path means none is set.
QString& programOverride() {
    static QString path;
    return path;
}

// Reads the values of a message after its type byte.
class MessageReader {
public:
    // sliced(1) drops the type byte, so the payload must not be empty. The bytes are copied
    // because the view points into the channel's buffer, which changes when the next frame is
    // read.
    explicit MessageReader(QByteArrayView payload)
        : m_bytes(payload.sliced(1).toByteArray()), m_stream(m_bytes) {
        m_stream.setVersion(StreamVersion);
    }
    QDataStream& stream() { return m_stream; }

private:
    // Must stay declared before m_stream: members are built in declaration order, and the stream
    // is built over these bytes.
    QByteArray m_bytes;
    QDataStream m_stream;
};

} // namespace

// The running reader process and the frames read from it.
class ReaderProcessClient::Channel {
public:
    QProcess process;
    // The bytes read from the process's output; offset is where the first frame not yet taken
    // begins.
    QByteArray buffer;
    qsizetype offset = 0;
    QDeadlineTimer deadline;
    QString failure;
    QByteArray errorTail; // the last lines the process wrote to its error output

    // Only the last 4096 bytes are kept, so a process that writes a lot of error output does not
    // grow this without bound; ended() reports its last line.
    void keepErrorTail() {
        errorTail += process.readAllStandardError();
        if (errorTail.size() > 4096)
            errorTail = errorTail.right(4096);
    }

    // Waits for the next frame until the deadline; false with `failure` set when none comes. The frame
    // is a view into the buffer, valid until the next call.
    bool next(QByteArrayView* payload) {
        // Once more than 1 MiB of the buffer has been taken, those bytes are removed. This is done
        // only here, at the start of a call, because the payload view handed out by the previous
        // call stops being valid at this point anyway.
        if (offset > (1 << 20)) {
            buffer.remove(0, offset);
            offset = 0;
        }
        for (;;) {
            try {
                if (NextFrame(buffer, &offset, payload)) {
                    // Every caller reads the first byte of the payload as the message type, so an
                    // empty frame is refused here.
                    if (payload->isEmpty()) {
                        failure = QStringLiteral("the reader process sent a broken message");
                        return false;
                    }
                    return true;
                }
            } catch (const ReaderError& e) {
                failure = e.message();
                return false;
            }
            // The end of the process is checked before the deadline, so a process that has ended
            // is reported as ended and not as too slow.
            if (process.state() == QProcess::NotRunning && process.bytesAvailable() == 0) {
                failure = ended();
                return false;
            }
            if (deadline.hasExpired()) {
                failure = QStringLiteral("the reader did not finish within the time limit");
                return false;
            }
            // The wait lasts at most a second, so the loop keeps checking the state and the
            // deadline. A failed wait counts as the end only if the process has stopped and left
            // nothing unread; otherwise whatever did arrive is taken.
            if (!process.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 1000))) &&
                process.state() == QProcess::NotRunning && process.bytesAvailable() == 0) {
                failure = ended();
                return false;
            }
            // Both outputs are collected on every round, so ended() has the latest error lines.
            takeAvailable();
            keepErrorTail();
        }
    }

    // Takes what the process has written so far without waiting, so that it can go on writing (it sends
    // at most a window of batches ahead of those taken).
    void drain() {
        if (process.state() != QProcess::Running)
            return;
        // A wait of zero only lets QProcess pick up what its pipe already holds; it never blocks.
        process.waitForReadyRead(0);
        takeAvailable();
    }

    // Tells the reader a row batch was taken, so that it may send another, and gives it its time limit
    // again for that one: the time the rows take here is not the reader's.
    void batchTaken(int timeSeconds) {
        // The write is pushed out without waiting for it to finish. The deadline restarts at
        // timeSeconds × 1000 ms, for example 30 s gives 30000 ms.
        process.write(Frame(Encode(Message::RowsTaken)));
        process.waitForBytesWritten(0);
        deadline = QDeadlineTimer(qint64(timeSeconds) * 1000);
    }

    // Appends what the process has written and this side has not yet taken to the buffer.
    void takeAvailable() {
        // The buffer grows by the available count, then shrinks to what read actually delivered; a
        // failed read (-1) leaves it as it was.
        const qint64 available = process.bytesAvailable();
        if (available > 0) {
            const qsizetype at = buffer.size();
            buffer.resize(at + available);
            const qint64 n = process.read(buffer.data() + at, available);
            buffer.resize(at + std::max<qint64>(n, 0));
        }
    }

    // Waits up to a second so that the exit status and exit code are final. The message then names
    // a failed start, a crash or the exit code, in that order of precedence.
    QString ended() {
        process.waitForFinished(1000);
        keepErrorTail();
        QString detail = QString::fromLocal8Bit(errorTail).trimmed();
        if (detail.size() > 300)
            detail = detail.right(300);
        QString text;
        if (process.error() == QProcess::FailedToStart)
            text = QStringLiteral("the reader program %1 could not be started").arg(process.program());
        else if (process.exitStatus() == QProcess::CrashExit)
            text =
                QStringLiteral("the reader stopped unexpectedly (a crash or a limit of the reader process)");
        else
            text = QStringLiteral("the reader ended unexpectedly (exit code %1)").arg(process.exitCode());
        if (!detail.isEmpty())
            text += QStringLiteral(": ") + detail.section(u'\n', -1);
        return text;
    }
};

ReaderProcessClient::ReaderProcessClient(ReaderKind kind) : m_kind(kind) {}

ReaderProcessClient::~ReaderProcessClient() {
    // Stopping here means no reader process outlives its client.
    stop();
}

void ReaderProcessClient::setProgramPath(const QString& path) {
    programOverride() = path;
}

QString ReaderProcessClient::programPath() {
#if defined(Q_OS_WIN)
    const QString name = QStringLiteral("tallyport-reader.exe");
#else
    const QString name = QStringLiteral("tallyport-reader");
#endif
    // The override and the environment path are returned without checking that they exist. The
    // program beside the application is used only when it exists and an application object is
    // there to give its directory. A bare name is left for QProcess to find.
    if (!programOverride().isEmpty())
        return programOverride();
    const QString env = qEnvironmentVariable("TALLYPORT_READER");
    if (!env.isEmpty())
        return env;
    if (QCoreApplication::instance()) {
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
        if (QFileInfo::exists(beside))
            return beside;
    }
    const QString runtime = qEnvironmentVariable("TALLYPORT_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(name);
    return name;
}

// Can be called without a channel. Closing the process's input gives it 200 ms to end by itself
// before it is killed, after which it is waited for up to 2 s; resetting the channel destroys the
// QProcess.
void ReaderProcessClient::stop() {
    if (!m_channel)
        return;
    QProcess& p = m_channel->process;
    if (p.state() != QProcess::NotRunning) {
        p.closeWriteChannel();
        if (!p.waitForFinished(200)) {
            p.kill();
            p.waitForFinished(2000);
        }
    }
    m_channel.reset();
}

// Prefixes the reason with the file's path in native separators and stops the process. It returns
// false so that callers can write return failure(...).
bool ReaderProcessClient::failure(const QString& reason) {
    setError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_path), reason));
    stop();
    return false;
}

// A running process is reused. Otherwise a new channel is made and the Open request carries the
// kind, path and options, so the file is opened again after every restart, for example after
// abandonStream.
bool ReaderProcessClient::ensureStarted() {
    if (m_channel && m_channel->process.state() == QProcess::Running)
        return true;
    stop();
    m_channel = std::make_unique<Channel>();
    QProcess& p = m_channel->process;
    p.setProgram(programPath());
    p.start(QIODevice::ReadWrite);
    if (!p.waitForStarted(10000))
        return failure(m_channel->ended());
    QByteArrayView reply;
    if (!request(Encode(Message::Open, quint8(m_kind), m_path, m_options), int(Message::Opened), &reply))
        return false;
    bool ok = false;
    QString error;
    QStringList warnings;
    QList<TableInfo> tables;
    // The fields are read in the order in which the Open reply lays them out. Warnings are kept
    // even when ok is false, and the error then stands without the path prefix.
    MessageReader(reply).stream() >> ok >> error >> warnings >> tables;
    for (const QString& w : warnings)
        addWarning(w);
    if (!ok) {
        setError(error);
        stop();
        return false;
    }
    m_tables = tables;
    return true;
}

// Needs a started channel. Each request gets a fresh deadline, and a reply whose type byte is not
// the expected one is treated as broken, which stops the process.
bool ReaderProcessClient::request(const QByteArray& payload, int expected, QByteArrayView* reply) {
    Channel& c = *m_channel;
    c.deadline = QDeadlineTimer(qint64(m_options.limits.timeSeconds) * 1000);
    c.process.write(Frame(payload));
    if (!c.next(reply))
        return failure(c.failure);
    if (reply->at(0) != char(expected))
        return failure(QStringLiteral("the reader process sent a broken message"));
    return true;
}

bool ReaderProcessClient::open(const QString& path, const ReaderOptions& options) {
    // Closing first drops the tables, caches and process of a file opened before.
    close();
    clearError();
    clearWarnings();
    m_path = path;
    m_options = options;
    m_open = ensureStarted();
    return m_open;
}

void ReaderProcessClient::close() {
    m_streaming = false;
    stop();
    m_open = false;
    m_tables.clear();
    m_columns.clear();
    m_rowCounts.clear();
}

QList<TableInfo> ReaderProcessClient::tables() const {
    return m_tables;
}

bool ReaderProcessClient::columns(const QString& table, QList<ColumnInfo>* out) {
    clearError();
    if (!m_open)
        return failure(QStringLiteral("the file is not open"));
    // Columns that are already cached are returned without any exchange with the process.
    if (const auto it = m_columns.constFind(table); it != m_columns.constEnd()) {
        *out = *it;
        return true;
    }
    // Unread row batches of a stream still running would arrive before this reply, so such a
    // stream is cut first, which also stops the process.
    abandonStream();
    if (!ensureStarted())
        return false;
    QByteArrayView reply;
    if (!request(Encode(Message::Columns, table), int(Message::ColumnList), &reply))
        return false;
    return takeColumnList(reply, table, out);
}

bool ReaderProcessClient::takeColumnList(QByteArrayView reply, const QString& table,
                                         QList<ColumnInfo>* columns) {
    // The reply is read as ok, error, warnings, columns and row count, in that order. The row
    // count is stored even when ok is false, and rowCount() reports -1 for a table never asked
    // about; only columns from a good reply are cached.
    bool ok = false;
    QString error;
    QStringList warnings;
    qint64 rows = -1;
    MessageReader(reply).stream() >> ok >> error >> warnings >> *columns >> rows;
    m_rowCounts.insert(table, rows);
    for (const QString& w : warnings)
        addWarning(w);
    if (!ok) {
        setError(error);
        return false;
    }
    m_columns.insert(table, *columns);
    return true;
}

void ReaderProcessClient::abandonStream() {
    if (!m_streaming)
        return;
    m_streaming = false;
    // Marking the stream as cut makes a later moreRows return -1 with an error, instead of the 0
    // that a finished stream gives.
    m_streamCut = true;
    m_batch.clear();
    stop(); // the rest of the stream is not wanted; the next request starts a new process
}

bool ReaderProcessClient::beginRows(const QString& table) {
    clearError();
    if (!m_open)
        return failure(QStringLiteral("the file is not open"));
    abandonStream();
    if (!ensureStarted())
        return false;
    QByteArrayView reply;
    // A Rows request is answered with a column list, which also refreshes the caches. m_batchLeft
    // starts at 0, so the first moreRows reads a batch frame.
    if (!request(Encode(Message::Rows, table), int(Message::ColumnList), &reply))
        return false;
    QList<ColumnInfo> columns;
    if (!takeColumnList(reply, table, &columns))
        return false;
    m_streaming = true;
    m_streamCut = false;
    m_streamColumns = columns.size();
    m_batch.clear();
    m_batchPos = 0;
    m_batchLeft = 0;
    return true;
}

qint64 ReaderProcessClient::moreRows(const RowSink& sink, qint64 maxRows) {
    // A single row list, sized to the column count, is reused for every row. The values are taken
    // in turn from m_batchPos onwards, and a value that cannot be taken marks the batch broken.
    QVariantList row(m_streamColumns);
    return streamRows(maxRows, [&] {
        for (qsizetype i = 0; i < m_streamColumns; ++i) {
            if (!TakeValue(m_batch, &m_batchPos, &row[i]))
                return RowStep::Broken;
        }
        return sink(row) ? RowStep::Go : RowStep::Stop;
    });
}

qint64 ReaderProcessClient::moreRows(ValueVisitor& visitor, qint64 maxRows) {
    // Each value goes straight to the visitor with its column index, so no row list is built.
    return streamRows(maxRows, [&] {
        for (qsizetype i = 0; i < m_streamColumns; ++i) {
            if (!TakeValue(m_batch, &m_batchPos, static_cast<int>(i), visitor))
                return RowStep::Broken;
        }
        return visitor.endRow() ? RowStep::Go : RowStep::Stop;
    });
}

qint64 ReaderProcessClient::streamRows(qint64 maxRows, const std::function<RowStep()>& takeRow) {
    // Without a running stream, the result is 0 after a normal end or when no rows were begun, and
    // -1 when the rows were cut.
    if (!m_streaming) {
        if (!m_streamCut)
            return 0;
        setError(QStringLiteral("%1: the rows were given up before their end")
                     .arg(QDir::toNativeSeparators(m_path)));
        return -1;
    }
    qint64 passed = 0;
    while (passed < maxRows) {
        if (m_batchLeft == 0) {
            QByteArrayView reply;
            if (!m_channel->next(&reply)) {
                m_streaming = false;
                failure(m_channel->failure);
                return -1;
            }
            // RowsEnd carries ok, error and warnings. The return value is the number of rows
            // passed in this call, which can be fewer than maxRows.
            if (reply.at(0) == char(Message::RowsEnd)) {
                m_streaming = false;
                bool ok = false;
                QString error;
                QStringList warnings;
                MessageReader(reply).stream() >> ok >> error >> warnings;
                for (const QString& w : warnings)
                    addWarning(w);
                if (!ok) {
                    setError(error);
                    return -1;
                }
                return passed;
            }
            // A batch starts with its type byte and a 4-byte little-endian row count, and its rows
            // begin at byte 5. Bytes 1 to 4 holding 3 give m_batchLeft = 3.
            if (reply.at(0) != char(Message::RowBatch) || reply.size() < 5) {
                abandonStream();
                failure(QStringLiteral("the reader process sent a broken message"));
                return -1;
            }
            // The batch is copied because the next read from the channel may move or compact the
            // buffer that the view points into.
            m_batch = reply.toByteArray();
            m_batchLeft = qFromLittleEndian<quint32>(m_batch.constData() + 1);
            m_batchPos = 5;
            // The batch is acknowledged as soon as it is taken, before its rows are passed on, so
            // the reader may prepare the next one in the meantime.
            m_channel->batchTaken(m_options.limits.timeSeconds);
        }
        const RowStep step = takeRow();
        if (step == RowStep::Broken) {
            abandonStream();
            failure(QStringLiteral("the reader process sent a broken message"));
            return -1;
        }
        --m_batchLeft;
        ++passed;
        // A row whose sink asks to stop still counts as passed. The rest of the stream is given
        // up, so a later moreRows returns -1.
        if (step == RowStep::Stop) {
            abandonStream();
            return passed;
        }
    }
    // Reached only when maxRows rows were passed and the stream is still running.
    m_channel->drain();
    return passed;
}

bool ReaderProcessClient::readRows(const QString& table, const RowSink& sink) {
    if (!beginRows(table))
        return false;
    // A sink that stops early still makes this true; only -1 counts as failure.
    return moreRows(sink, std::numeric_limits<qint64>::max()) >= 0;
}

} // namespace tp::db::readers
