#pragma once
// Commands sent to PostgreSQL without waiting for each answer (libpq's pipeline mode), on the connection of a
// QSqlDatabase of the native PostgreSQL driver: the server runs them while the next ones are made, and the
// answers are read together. After a refused command the server skips the rest of the pipeline.

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

#include <vector>

struct pg_conn;

namespace tp::db {

class CommandWatchdog;

class PgPipeline {
public:
    struct Answer {
        enum class Kind { Done, Refused, Skipped };
        Kind kind = Kind::Done;
        qint64 rows = 0; // rows the command touched (Done)
        QString message; // the server's message (Refused)
    };

    // The watchdog (when given) bounds each wait for the server to the time-out in seconds.
    PgPipeline(const QSqlDatabase& db, CommandWatchdog* watchdog, int timeout);
    // A pipeline still open is ended; its answers are let go.
    ~PgPipeline();
    PgPipeline(const PgPipeline&) = delete;
    PgPipeline& operator=(const PgPipeline&) = delete;

    bool isOpen() const { return m_open; }
    // Sends a command (one statement without parameters), opening the pipeline first; reads the answers that
    // have come. Throws DbConnectionError when the connection is lost.
    void send(const QByteArray& sql);
    // Waits for the answers to every command sent, in their order, and closes the pipeline. Throws
    // DbConnectionError when the connection is lost or the server stays silent past the time-out.
    std::vector<Answer> finish();
    // Runs a command at once while no pipeline is open; throws DbError with the server's message.
    void run(const QByteArray& sql);
    // Closes the pipeline, letting its answers go; never throws.
    void abandon() noexcept;

private:
    ::pg_conn* connection() const;
    // Sends what libpq holds and reads the answers that have come; with wait, until the answer to the
    // pipeline's end is in.
    void pump(::pg_conn* con, bool wait);
    // pump() within the command time-out.
    void pumpWatched(::pg_conn* con, bool wait);
    void takeAnswers(::pg_conn* con);
    [[noreturn]] void lost(::pg_conn* con, const QString& why);

    QSqlDatabase m_db;
    CommandWatchdog* m_watchdog;
    int m_timeout;
    bool m_open = false;
    bool m_synced = false;      // the answer to the pipeline's end is in
    bool m_afterAnswer = false; // an answer was read; libpq marks its end with no result
    int m_unflushed = 0;        // commands sent since libpq's buffer was last passed on
    std::vector<Answer> m_answers;
    std::size_t m_sent = 0;
};

} // namespace tp::db
