/*
 * Sends each write of a batched pass into an open pipeline as an EXECUTE of a server-side prepared
 * statement, after a savepoint, and reads the answers only when settle runs or a round fills. send
 * prepares the shape's statement once, settling first. It opens a round through openRound when the
 * pipe is closed and counts the row in m_rows. settle hands the round and its answers to
 * settleRound. There, the first write answered with anything but one row stops the round: the pipe
 * rolls back to the savepoint, resends the earlier successes, makes the stopping write alone
 * through the WriteAlone callback and sends the rest as a new round.
 */
#include "PipelinedWrites.h"

#include "Connection.h"
#include "DbError.h"
#include "QtSqlAccess.h"

#include <atomic>

namespace tp::db {

namespace {

// Every round sets its savepoint under this one name, and endSavepoint releases it or rolls back
// to it by the same name.
const QByteArray kSavepoint = QByteArrayLiteral("tp_sent_writes");
// Writes sent before their answers are read: one refused late sends no more than these again.
constexpr std::size_t kRoundSize = 2000;

// The statement with $1, $2, ... for its ? marks (the server's own markers); marks inside quoted literals
// and names are left.
QString NumberedMarks(const QString& sql) {
    QString out;
    out.reserve(sql.size() + 16);
    // quote holds the opening quote while inside a literal or quoted name, and the same character
    // closes it. For example a = ? AND b = '?' AND c = ? becomes a = $1 AND b = '?' AND c = $2.
    QChar quote;
    int mark = 0;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'?') {
            out += u'$' + QString::number(++mark);
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace

// The pipeline takes the connection's database, watchdog and command timeout; nothing is sent
// before the first send.
PipelinedWrites::PipelinedWrites(Connection& connection, WriteAlone writeAlone)
    : m_connection(connection), m_writeAlone(std::move(writeAlone)),
      m_pipe(connection.database(), connection.watchdog(), connection.commandTimeout()) {}

PipelinedWrites::~PipelinedWrites() {
    abandon();
    if (m_connection.inTransaction())
        return; // a refused command would end the transaction's writes
    for (const Prepared& p : std::as_const(m_prepared)) {
        try {
            // An empty name marks a shape whose PREPARE was refused, so there is nothing to
            // deallocate; each DEALLOCATE failure is swallowed so the rest are still tried.
            if (!p.name.isEmpty())
                m_pipe.run("DEALLOCATE " + p.name);
        } catch (const std::exception&) {
        }
    }
}

const PipelinedWrites::Prepared* PipelinedWrites::prepared(const QByteArray& shape,
                                                           const std::function<QString()>& makeSql) {
    auto it = m_prepared.find(shape);
    if (it != m_prepared.end())
        return &*it;
    // A statement is prepared at once, outside the pipeline: the writes sent so far are settled first.
    settle();
    // The counter is shared by every instance in the process, so names differ across connections;
    // the third statement prepared anywhere becomes tp_write3.
    static std::atomic<int> serial = 0;
    Prepared p{"tp_write" + QByteArray::number(++serial), makeSql()};
    // A refused PREPARE still caches the shape, with an empty name, so it is not tried again and
    // send returns false for it; a lost connection is passed on.
    try {
        m_pipe.run("PREPARE " + p.name + " AS " + NumberedMarks(p.sql).toUtf8());
    } catch (const DbConnectionError&) {
        throw;
    } catch (const DbError&) {
        p.name.clear();
    }
    return &*m_prepared.insert(shape, std::move(p));
}

QByteArray PipelinedWrites::executeText(const Write& write) const {
    const QSqlDatabase db = m_connection.database();
    // Builds EXECUTE name (v1, v2, ...) with each value written as a literal by the driver, dates
    // as text; with no values it is just EXECUTE name. The shape must already be cached, which
    // send ensures by calling prepared first.
    QString text = QStringLiteral("EXECUTE ") + QString::fromLatin1(m_prepared.constFind(write.shape)->name);
    for (std::size_t k = 0; k < write.values.size(); ++k) {
        text += k ? QStringLiteral(", ") : QStringLiteral(" (");
        const auto& [value, type] = write.values[k];
        text += QtSqlLiteral(db, QtBoundValue(value, type, true));
    }
    if (!write.values.empty())
        text += u')';
    return text.toUtf8();
}

bool PipelinedWrites::send(Write write, const std::function<QString()>& makeSql) {
    const Prepared* p = prepared(write.shape, makeSql);
    if (p->name.isEmpty())
        return false;
    const QByteArray text = executeText(write);
    // The first write after a settle opens a round: the savepoint commands go into the pipe ahead
    // of it, and m_roundLead records how many answers precede the writes.
    if (!m_pipe.isOpen())
        m_roundLead = openRound();
    m_pipe.send(text);
    // Counted per row, so a row written twice stays waiting until both writes are forgotten.
    ++m_rows[write.row];
    m_round.push_back(std::move(write));
    // On the 2000th write the round is settled at once, which bounds how many writes a late
    // refusal makes be sent again.
    if (m_round.size() >= kRoundSize)
        settle();
    return true;
}

void PipelinedWrites::settle() {
    if (!m_pipe.isOpen())
        return;
    std::vector<PgPipeline::Answer> answers = m_pipe.finish();
    std::vector<Write> round = std::exchange(m_round, {});
    // Dropping the round's counts first leaves m_rows, after settleRound, holding only the rows
    // that writeAlone counted back as refused.
    for (const Write& w : round)
        forgetRow(w.row); // those refused are counted again as refusals
    settleRound(std::move(round), std::move(answers), m_roundLead);
}

std::size_t PipelinedWrites::openRound() {
    std::size_t lead = 1;
    // The connection's pending savepoint is released in the same pipeline before the new one is
    // set, which makes the lead 2 instead of 1.
    const QString last = m_connection.takePendingRelease();
    if (!last.isEmpty()) {
        m_pipe.send("RELEASE SAVEPOINT " + last.toUtf8());
        ++lead;
    }
    m_pipe.send("SAVEPOINT " + kSavepoint);
    return lead;
}

void PipelinedWrites::endSavepoint(const QByteArray& how) {
    m_pipe.run(how + " SAVEPOINT " + kSavepoint);
    // Ending the round's savepoint also ends any savepoint a write made alone opened since, so the
    // connection's pending release is taken and dropped.
    m_connection.takePendingRelease();
}

void PipelinedWrites::forgetRow(RowId row) {
    const auto it = m_rows.find(row);
    // A count reaching zero removes the entry, so waits() turns false once every write of the row
    // is forgotten.
    if (it != m_rows.end() && --it->second <= 0)
        m_rows.erase(it);
}

bool PipelinedWrites::writeAlone(Write& write) {
    try {
        m_writeAlone(write, m_prepared.value(write.shape).sql);
        return true;
    } catch (const DbConnectionError&) {
        throw;
    } catch (const DbError& e) {
        ++m_rows[write.row];
        m_refusals.push_back({std::move(write), QString::fromUtf8(e.what())});
        return false;
    }
}

void PipelinedWrites::settleRound(std::vector<Write> round, std::vector<PgPipeline::Answer> answers,
                                  std::size_t lead) {
    using Kind = PgPipeline::Answer::Kind;
    for (;;) {
        // One answer per write plus the lead is required, each lead command answering Done;
        // otherwise the pipeline's state is unknown and it is raised as a lost connection.
        for (std::size_t k = 0; k < lead; ++k) {
            if (answers.size() != round.size() + lead || answers[k].kind != Kind::Done)
                throw DbConnectionError(QStringLiteral("The savepoint before the writes could not be set: %1")
                                            .arg(k < answers.size() ? answers[k].message : QString()));
        }
        std::vector<std::size_t> written; // since the savepoint, in order
        std::size_t at = 0;
        for (; at < round.size(); ++at) {
            const PgPipeline::Answer& a = answers[at + lead];
            // Exactly one row is a plain success; zero rows is retried alone, and a success there
            // keeps it among the writes to repeat.
            if (a.kind == Kind::Done && a.rows == 1) {
                written.push_back(at);
            } else if (a.kind == Kind::Done && a.rows == 0) {
                // It changed nothing: written alone it gets a single write's answer.
                if (writeAlone(round[at]))
                    written.push_back(at);
            } else {
                break; // refused, or several rows touched: undone with the savepoint below
            }
        }
        if (at == round.size()) {
            endSavepoint("RELEASE");
            return;
        }
        // Rolling back undoes every write since the savepoint, including those made alone, so the
        // indices in written are resent in order and each must again touch exactly one row; any
        // failure abandons the pipe.
        try {
            endSavepoint("ROLLBACK TO");
            for (std::size_t k : written)
                m_pipe.send(executeText(round[k]));
            for (const PgPipeline::Answer& a : m_pipe.finish()) {
                if (a.kind != Kind::Done || a.rows != 1)
                    throw DbError(a.kind == Kind::Done ? QStringLiteral("it touched %1 rows.").arg(a.rows)
                                                       : a.message);
            }
        } catch (const std::exception& e) {
            m_pipe.abandon();
            throw DbConnectionError(
                QStringLiteral("The writes made before a refused one could not be made again: %1")
                    .arg(QString::fromUtf8(e.what())));
        }
        // For a round of 5 stopped at index 2: 0 and 1 were resent, 2 is made alone (refused or
        // not), the savepoint is released, and 3 and 4 go out again as a new round under a fresh
        // savepoint.
        writeAlone(round[at]);
        endSavepoint("RELEASE");
        round.erase(round.begin(), round.begin() + static_cast<std::ptrdiff_t>(at + 1));
        if (round.empty())
            return;
        lead = openRound();
        for (const Write& w : round)
            m_pipe.send(executeText(w));
        answers = m_pipe.finish();
    }
}

std::vector<PipelinedWrites::Refusal> PipelinedWrites::takeRefusals() {
    // The refused rows' counts are dropped as the refusals are handed over, so waits() stops
    // reporting them.
    for (const Refusal& r : m_refusals)
        forgetRow(r.write.row);
    return std::exchange(m_refusals, {});
}

std::vector<PipelinedWrites::Write> PipelinedWrites::abandon() noexcept {
    // The pipe is dropped unread; the returned list has the round's writes first, then the refused
    // ones, and every row count is cleared.
    m_pipe.abandon();
    std::vector<Write> let = std::exchange(m_round, {});
    for (Refusal& r : m_refusals)
        let.push_back(std::move(r.write));
    m_refusals.clear();
    m_rows.clear();
    return let;
}

} // namespace tp::db
