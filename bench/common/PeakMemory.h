#pragma once
// The benchmarks' reading of the peak memory of their own process.

#include <QByteArray>
#include <QFile>

namespace tp::bench {

// The peak resident size of this process in KB (VmHWM of /proc/self/status); -1 where there is none.
inline qint64 PeakRssKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace tp::bench
