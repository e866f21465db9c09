/*
 * Each watchdog runs one background thread that sleeps on a condition variable until the armed
 * deadline, then cancels the ODBC statement or shuts down the socket. arm and disarm, called from
 * the connection's thread, share the armed state, deadline and fired flag with run under m_mutex.
 * m_sleepsUntil lets arm skip waking the thread unless the new deadline is earlier. The destructor
 * sets m_quit and joins the thread.
 */
#include "CommandWatchdog.h"

#include <sql.h>
#include <sys/socket.h>

namespace tp::db {

std::unique_ptr<CommandWatchdog> CommandWatchdog::cancellingOdbcStatements() {
    // A socket of -1 selects the ODBC mode that needsStatementHandle reports.
    return std::unique_ptr<CommandWatchdog>(new CommandWatchdog(-1));
}

std::unique_ptr<CommandWatchdog> CommandWatchdog::closingSocket(int socket) {
    // A negative socket gives a null watchdog, and callers treat null as nothing to watch.
    if (socket < 0)
        return nullptr;
    return std::unique_ptr<CommandWatchdog>(new CommandWatchdog(socket));
}

// m_thread is declared last, so the thread starts only after the mutex, condition variable and
// flags it reads have been built.
CommandWatchdog::CommandWatchdog(int socket) : m_socket(socket), m_thread([this] { run(); }) {}

CommandWatchdog::~CommandWatchdog() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    // This wakes run whether it is waiting unarmed or waiting for a deadline, so the join cannot
    // hang.
    m_wake.notify_all();
    m_thread.join();
}

void CommandWatchdog::arm(const QVariant& statementHandle, int seconds) {
    if (seconds <= 0)
        return;
    void* statement = nullptr;
    if (needsStatementHandle()) {
        if (!statementHandle.isValid())
            return;
        // The QVariant holds the handle as a pointer; this reads the pointer value stored in it.
        statement = *static_cast<void* const*>(statementHandle.constData());
        if (!statement)
            return;
    } else {
        // In socket mode a 30-second time-out shuts the socket down after 35 seconds.
        seconds += kSilentServerGrace;
    }
    std::lock_guard lock(m_mutex);
    m_statement = statement;
    m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    m_armed = true;
    m_fired = false;
    // Only an earlier deadline wakes the thread. A later one is picked up when the thread wakes at
    // its old time and loops, finding now before m_deadline, and sleeps again.
    if (m_deadline < m_sleepsUntil)
        m_wake.notify_all();
}

bool CommandWatchdog::disarm() {
    std::lock_guard lock(m_mutex);
    m_armed = false;
    m_statement = nullptr;
    // Reading clears the flag, so the next command starts unfired.
    return std::exchange(m_fired, false);
}

void CommandWatchdog::fire() {
    if (needsStatementHandle()) {
        // ODBC allows SQLCancel from another thread while the statement runs.
        SQLCancel(static_cast<SQLHSTMT>(m_statement));
    } else {
        // The descriptor stays open (libpq closes it); shutting it down wakes the waiting call.
        ::shutdown(m_socket, SHUT_RDWR);
    }
}

void CommandWatchdog::run() {
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (!m_armed) {
            m_sleepsUntil = std::chrono::steady_clock::time_point::max();
            m_wake.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() >= m_deadline) {
            // fire runs with the mutex held, so a disarm that comes in meanwhile waits until the
            // cancel or shutdown is done and then sees m_fired.
            fire();
            m_fired = true;
            m_armed = false;
            continue;
        }
        // Commands armed and disarmed meanwhile leave the thread asleep; it looks again at this time.
        m_sleepsUntil = m_deadline;
        // Spurious or early wake-ups are harmless, because the loop checks the state again.
        m_wake.wait_until(lock, m_sleepsUntil);
    }
}

} // namespace tp::db
