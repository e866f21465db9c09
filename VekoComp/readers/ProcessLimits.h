#pragma once
// Limits the reader process puts on itself. The one platform-specific seam of the readers: on POSIX
// systems setrlimit, elsewhere nothing (the client's time limit still applies).

#include <QByteArray>
#include <QtGlobal>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tp::db::readers {

// Caps the address space of this process; false when the platform has no such limit (or a sanitizer
// that reserves address space is built in).
bool LimitProcessMemory(qint64 bytes);
// Whether LimitProcessMemory has an effect in this build on this platform.
bool ProcessMemoryLimitAvailable();
// Caps the processor time of this process as a second guard behind the client's wall-clock limit.
bool LimitProcessCpuTime(int seconds);

// Ends this process with a message line on the error output (the client reports its last line) when a step
// has not finished within the seconds: for a library call that may never return on a damaged file. The
// step is over when the watchdog goes out of scope.
class StepWatchdog {
public:
    StepWatchdog(int seconds, QByteArray message);
    ~StepWatchdog();
    StepWatchdog(const StepWatchdog&) = delete;
    StepWatchdog& operator=(const StepWatchdog&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

} // namespace tp::db::readers

#include <cstdio>

namespace tp::db::readers {

// Keeps the process's standard output for the reader protocol alone: returns a stream on the original
// output and points the standard output at the error output, so that text a library prints cannot
// break the protocol. Also puts both into binary mode where the platform distinguishes it.
FILE* ReserveStdoutForProtocol();

} // namespace tp::db::readers
