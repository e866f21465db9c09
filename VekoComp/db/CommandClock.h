#pragma once
// The time budget of the statement running on a connection: the drivers start it before each statement,
// and those that interrupt a statement themselves (SQLite) ask whether it has run out.

#include <QElapsedTimer>

namespace tp::db {

class CommandClock {
public:
    // Seconds a command may run; 0 means no limit.
    void setTimeout(int seconds) { m_timeout = seconds; }
    int timeout() const { return m_timeout; }
    void start() { m_clock.start(); }
    // Whether the statement started last has run past the time-out.
    bool expired() const {
        return m_timeout > 0 && m_clock.isValid() && m_clock.elapsed() > m_timeout * 1000;
    }

private:
    int m_timeout = 30;
    QElapsedTimer m_clock;
};

} // namespace tp::db
