/*
 * A single background thread sleeps until arm sets a deadline, then calls SQLCancel on the armed
 * handle unless disarm came first; all three share one mutex.
 */
#include "OdbcWatchdog.h"

#include <sql.h>

namespace tp::db {

// m_thread is declared last, so every other member is set up before run starts reading them.
OdbcWatchdog::OdbcWatchdog() : m_thread([this] { run(); }) {}

OdbcWatchdog::~OdbcWatchdog() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void OdbcWatchdog::arm(const QVariant& statementHandle, int seconds) {
    if (seconds <= 0 || !statementHandle.isValid())
        return;
    std::lock_guard lock(m_mutex);
    m_statement = *static_cast<void* const*>(statementHandle.constData());
    m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    m_armed = m_statement != nullptr;
    m_fired = false;
    m_wake.notify_all();
}

bool OdbcWatchdog::disarm() {
    std::lock_guard lock(m_mutex);
    m_armed = false;
    m_statement = nullptr;
    m_wake.notify_all();
    return std::exchange(m_fired, false);
}

void OdbcWatchdog::run() {
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (!m_armed) {
            m_wake.wait(lock);
            continue;
        }
        // Wake-ups from arm, disarm or spuriously land here too, so the armed flag and the clock
        // are checked again. SQLCancel runs under the mutex, so a disarm waits until it is done.
        if (m_wake.wait_until(lock, m_deadline) == std::cv_status::timeout && m_armed &&
            std::chrono::steady_clock::now() >= m_deadline) {
            // ODBC allows SQLCancel from another thread while the statement runs.
            SQLCancel(static_cast<SQLHSTMT>(m_statement));
            m_fired = true;
            m_armed = false;
        }
    }
}

} // namespace tp::db
