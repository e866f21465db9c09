#pragma once
// Enforces the command time-out on ODBC drivers that have none of their own: one thread per connection that
// cancels the running statement (SQLCancel) when its time runs out.

#include <QVariant>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tp::db {

class OdbcWatchdog {
public:
    OdbcWatchdog();
    ~OdbcWatchdog();
    OdbcWatchdog(const OdbcWatchdog&) = delete;
    OdbcWatchdog& operator=(const OdbcWatchdog&) = delete;

    // Watches the statement handle (as the ODBC driver gives it) for the given seconds; 0 watches nothing.
    void arm(const QVariant& statementHandle, int seconds);
    // Stops watching; true when the statement was cancelled because its time ran out.
    bool disarm();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    void* m_statement = nullptr;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_armed = false;
    bool m_fired = false;
    bool m_quit = false;
    std::thread m_thread;
};

// Arms a watchdog for one scope.
class WatchdogScope {
public:
    WatchdogScope(OdbcWatchdog* watchdog, const QVariant& statementHandle, int seconds)
        : m_watchdog(watchdog) {
        if (m_watchdog)
            m_watchdog->arm(statementHandle, seconds);
    }
    ~WatchdogScope() { finish(); }
    bool finish() { return m_watchdog && std::exchange(m_watchdog, nullptr)->disarm(); }

private:
    OdbcWatchdog* m_watchdog;
};

} // namespace tp::db
