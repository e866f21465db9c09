#include "ProcessLimits.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define TP_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TP_ADDRESS_SANITIZER 1
#endif
#endif

namespace tp::db::readers {

bool LimitProcessMemory(qint64 bytes) {
#if defined(Q_OS_UNIX) && !defined(TP_ADDRESS_SANITIZER)
    if (bytes <= 0)
        return false;
#if defined(Q_OS_LINUX)
    // A limit below what the process already has mapped (its libraries) would only make the next
    // allocations of any kind fail; the smallest limit leaves 32 MB to work with.
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        long pages = 0;
        if (std::fscanf(statm, "%ld", &pages) == 1)
            bytes = std::max<qint64>(bytes, qint64(pages) * sysconf(_SC_PAGESIZE) + (qint64(32) << 20));
        std::fclose(statm);
    }
#endif
    rlimit limit{rlim_t(bytes), rlim_t(bytes)};
    return setrlimit(RLIMIT_AS, &limit) == 0;
#else
    Q_UNUSED(bytes);
    return false;
#endif
}

bool ProcessMemoryLimitAvailable() {
#if defined(Q_OS_UNIX) && !defined(TP_ADDRESS_SANITIZER)
    return true;
#else
    return false;
#endif
}

namespace {

[[noreturn]] void exitWithMessage(const QByteArray& message) {
    const QByteArray line = message + '\n';
#if defined(Q_OS_UNIX)
    // The stuck library may be writing to the error output itself: it is silenced first, so that the
    // message is the last line the client sees.
    const int out = dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    if (out >= 0 && null >= 0) {
        dup2(null, STDERR_FILENO);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (::write(out, line.constData(), size_t(line.size())) < 0)
            std::_Exit(3);
        std::_Exit(3);
    }
#endif
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
    std::_Exit(3);
}

} // namespace

StepWatchdog::StepWatchdog(int seconds, QByteArray message) {
    m_thread = std::thread([this, seconds, message = std::move(message)] {
        std::unique_lock lock(m_mutex);
        if (!m_done.wait_for(lock, std::chrono::seconds(std::max(1, seconds)), [this] { return m_finished; }))
            exitWithMessage(message);
    });
}

StepWatchdog::~StepWatchdog() {
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_done.notify_one();
    m_thread.join();
}

bool LimitProcessCpuTime(int seconds) {
#if defined(Q_OS_UNIX)
    if (seconds <= 0)
        return false;
    rlimit limit{rlim_t(seconds), rlim_t(seconds) + 5};
    return setrlimit(RLIMIT_CPU, &limit) == 0;
#else
    Q_UNUSED(seconds);
    return false;
#endif
}

} // namespace tp::db::readers

#include <fcntl.h>
#if defined(Q_OS_WIN)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tp::db::readers {

FILE* ReserveStdoutForProtocol() {
    std::fflush(stdout);
#if defined(Q_OS_WIN)
    _setmode(_fileno(stdin), _O_BINARY);
    const int fd = _dup(_fileno(stdout));
    _dup2(_fileno(stderr), _fileno(stdout));
    FILE* out = _fdopen(fd, "wb");
    _setmode(fd, _O_BINARY);
#else
    const int fd = dup(fileno(stdout));
    dup2(fileno(stderr), fileno(stdout));
#if defined(F_SETPIPE_SZ)
    // A larger pipe lets the reader run ahead of a client that takes the rows a chunk at a time.
    if (fd >= 0)
        fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#endif
    FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
#endif
    return out;
}

} // namespace tp::db::readers
