/*
 * Sends SQL commands through libpq's pipeline mode. send opens the pipeline on first use, queues
 * each command and pumps the socket without waiting every kFlushEvery commands. finish sends a
 * sync, pumps until the sync's answer arrives and returns one Answer per command, in order. While
 * the pipeline is open the connection is non-blocking, and pump reads answers whenever it waits,
 * so neither side stalls.
 */
#include "PgPipeline.h"

#include "CommandWatchdog.h"
#include "DbError.h"
#include "PgCopy.h"

#include <cerrno>
#include <cstdlib>
#include <poll.h>

#include <libpq-fe.h>

namespace tp::db {

namespace {

// Commands sent before libpq's buffer is passed on: the server starts on them while the next are made.
constexpr int kFlushEvery = 32;

QString SilentServer(int timeout) {
    return QStringLiteral("The server did not answer within %1 seconds; the connection was closed.")
        .arg(timeout + CommandWatchdog::kSilentServerGrace);
}

} // namespace

PgPipeline::PgPipeline(const QSqlDatabase& db, CommandWatchdog* watchdog, int timeout)
    : m_db(db), m_watchdog(watchdog), m_timeout(timeout) {}

PgPipeline::~PgPipeline() {
    abandon();
}

PGconn* PgPipeline::connection() const {
    return PgConnectionIn(m_db);
}

// State is reset and the connection taken out of non-blocking and pipeline mode before the throw,
// so a later run or a new pipeline starts from plain mode.
void PgPipeline::lost(PGconn* con, const QString& why) {
    m_open = false;
    m_answers.clear();
    PQsetnonblocking(con, 0);
    PQexitPipelineMode(con);
    const QString detail = QString::fromUtf8(PQerrorMessage(con)).trimmed();
    throw DbConnectionError(detail.isEmpty() ? why : why + QStringLiteral(" (") + detail + u')');
}

void PgPipeline::send(const QByteArray& sql) {
    PGconn* con = connection();
    if (!m_open) {
        if (PQenterPipelineMode(con) != 1)
            lost(con, QStringLiteral("The connection cannot take commands without waiting for each."));
        // Non-blocking, so PQflush returns 1 instead of stalling when the socket is full, and pump
        // can read answers meanwhile.
        PQsetnonblocking(con, 1);
        m_open = true;
        m_synced = m_afterAnswer = false;
        m_unflushed = 0;
        m_answers.clear();
        m_sent = 0;
    }
    if (PQsendQueryParams(con, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1)
        lost(con, QStringLiteral("The command could not be sent."));
    ++m_sent;
    // For example, 70 commands pump after the 32nd and the 64th, and the last 6 are flushed by
    // finish.
    if (++m_unflushed >= kFlushEvery) {
        m_unflushed = 0;
        pumpWatched(con, false);
    }
}

void PgPipeline::pumpWatched(PGconn* con, bool wait) {
    WatchdogScope watch(m_watchdog, QVariant(), m_timeout);
    try {
        pump(con, wait);
    } catch (const DbConnectionError&) {
        // A connection error while the watchdog fired is reported as the server's silence rather
        // than as the lower-level loss.
        if (watch.finish())
            throw DbConnectionError(SilentServer(m_timeout));
        throw;
    }
}

void PgPipeline::pump(PGconn* con, bool wait) {
    for (;;) {
        const int pending = PQflush(con); // 0: all sent, 1: the socket takes no more now
        if (pending < 0 || PQconsumeInput(con) != 1)
            lost(con, QStringLiteral("The connection was lost while commands were sent."));
        takeAnswers(con);
        if (pending == 0 && (!wait || m_synced))
            return;
        // The server's answers are read while waiting for the socket to take more: a server whose answers
        // nobody reads stops reading commands.
        pollfd p{PQsocket(con), static_cast<short>(POLLIN | (pending ? POLLOUT : 0)), 0};
        // poll waits without limit, so only the watchdog bounds this wait; an interrupted poll
        // just goes round again.
        if (p.fd < 0 || (poll(&p, 1, -1) < 0 && errno != EINTR))
            lost(con, QStringLiteral("The connection was lost while commands were sent."));
    }
}

void PgPipeline::takeAnswers(PGconn* con) {
    // PQisBusy being false means PQgetResult will not block. Each command's results end with a
    // null, and m_afterAnswer tells that null apart from the null meaning nothing more has come
    // yet, on which the loop returns.
    while (!m_synced && !PQisBusy(con)) {
        PGresult* result = PQgetResult(con);
        if (!result) {
            if (PQstatus(con) == CONNECTION_BAD)
                lost(con, QStringLiteral("The connection was lost."));
            if (!std::exchange(m_afterAnswer, false))
                return; // every command sent so far is answered
            continue;
        }
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_PIPELINE_SYNC) {
            m_synced = true;
            PQclear(result);
            return;
        }
        Answer answer;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            // PQcmdTuples gives an empty string for commands without a row count, which strtoll
            // reads as 0.
            answer.rows = std::strtoll(PQcmdTuples(result), nullptr, 10);
        } else if (status == PGRES_PIPELINE_ABORTED) {
            answer.kind = Answer::Kind::Skipped;
        } else {
            answer.kind = Answer::Kind::Refused;
            answer.message = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        }
        PQclear(result);
        m_answers.push_back(std::move(answer));
        m_afterAnswer = true;
    }
}

std::vector<PgPipeline::Answer> PgPipeline::finish() {
    if (!m_open)
        return {};
    PGconn* con = connection();
    if (PQpipelineSync(con) != 1)
        lost(con, QStringLiteral("The commands could not be ended."));
    pumpWatched(con, true);
    PQsetnonblocking(con, 0);
    // Leaving pipeline mode fails while results are still pending, so they are drained and the
    // exit is tried once more.
    if (PQexitPipelineMode(con) != 1) {
        while (PGresult* rest = PQgetResult(con))
            PQclear(rest);
        if (PQexitPipelineMode(con) != 1)
            lost(con, QStringLiteral("The connection could not leave its commands' pipeline."));
    }
    m_open = false;
    // An answer count that differs from the commands sent is treated as a lost connection.
    if (m_answers.size() != m_sent)
        lost(con, QStringLiteral("The server answered %1 of %2 commands.").arg(m_answers.size()).arg(m_sent));
    return std::exchange(m_answers, {});
}

void PgPipeline::run(const QByteArray& sql) {
    PGconn* con = connection();
    WatchdogScope watch(m_watchdog, QVariant(), m_timeout);
    PGresult* result = PQexec(con, sql.constData());
    // A fired watchdog overrides whatever PQexec returned.
    if (watch.finish()) {
        PQclear(result);
        throw DbConnectionError(SilentServer(m_timeout));
    }
    if (PQresultStatus(result) != PGRES_COMMAND_OK)
        PgRefuse(con, result);
    PQclear(result);
}

void PgPipeline::abandon() noexcept {
    if (!m_open)
        return;
    try {
        finish();
    } catch (const std::exception&) {
        // lost has already cleared m_open; this also covers a throw from connection(), which
        // leaves it set.
        m_open = false;
    }
}

} // namespace tp::db
