#pragma once
// Bounds the wait for a running command where the client library cannot. ODBC drivers without a time-out of
// their own get the statement cancelled (SQLCancel) when its time runs out. A PostgreSQL connection whose
// server has gone silent (a frozen server or a network that drops everything answers nothing, and libpq waits
// without end) gets its socket shut down a grace period after the time-out, by which the server's own
// statement_timeout would long have answered; the waiting call then returns with a lost connection.
// One thread per connection.

#include <QVariant>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace tp::db {

class CommandWatchdog {
public:
    // Seconds a silent server is given beyond the command time-out before its connection is closed.
    static constexpr int kSilentServerGrace = 5;

    static std::unique_ptr<CommandWatchdog> cancellingOdbcStatements();
    static std::unique_ptr<CommandWatchdog> closingSocket(int socket);
    ~CommandWatchdog();
    CommandWatchdog(const CommandWatchdog&) = delete;
    CommandWatchdog& operator=(const CommandWatchdog&) = delete;

    // Whether arm() needs the statement's handle (ODBC) or watches the connection as a whole.
    bool needsStatementHandle() const { return m_socket < 0; }
    // Watches a command for the given seconds (the statement handle as the ODBC driver gives it); 0 watches
    // nothing.
    void arm(const QVariant& statementHandle, int seconds);
    // Stops watching; true when the command was cancelled or its connection closed because time ran out.
    bool disarm();

private:
    explicit CommandWatchdog(int socket);
    void run();
    void fire();

    const int m_socket; // < 0: cancel ODBC statements
    std::mutex m_mutex;
    std::condition_variable m_wake;
    void* m_statement = nullptr;
    std::chrono::steady_clock::time_point m_deadline;
    // The time the thread sleeps until: it is woken only for an earlier deadline, so that watching a command
    // costs no thread switch (a later deadline or a disarm is seen when the thread wakes).
    std::chrono::steady_clock::time_point m_sleepsUntil = std::chrono::steady_clock::time_point::max();
    bool m_armed = false;
    bool m_fired = false;
    bool m_quit = false;
    std::thread m_thread;
};

// Arms a watchdog for one scope; a null watchdog or a time-out of 0 watches nothing.
class WatchdogScope {
public:
    WatchdogScope(CommandWatchdog* watchdog, const QVariant& statementHandle, int seconds)
        : m_watchdog(seconds > 0 ? watchdog : nullptr) {
        if (m_watchdog)
            m_watchdog->arm(statementHandle, seconds);
    }
    ~WatchdogScope() { finish(); }
    WatchdogScope(const WatchdogScope&) = delete;
    WatchdogScope& operator=(const WatchdogScope&) = delete;
    // Stops watching; true when time ran out.
    bool finish() { return m_watchdog && std::exchange(m_watchdog, nullptr)->disarm(); }

private:
    CommandWatchdog* m_watchdog;
};

} // namespace tp::db
