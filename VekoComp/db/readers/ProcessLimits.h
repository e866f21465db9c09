#pragma once
// Limits the reader process puts on itself. The one platform-specific seam of the readers: on POSIX
// systems setrlimit, elsewhere nothing (the client's time limit still applies).

#include <QtGlobal>

namespace tp::db::readers {

// Caps the address space of this process; false when the platform has no such limit (or a sanitizer
// that reserves address space is built in).
bool LimitProcessMemory(qint64 bytes);
// Whether LimitProcessMemory has an effect in this build on this platform.
bool ProcessMemoryLimitAvailable();
// Caps the processor time of this process as a second guard behind the client's wall-clock limit.
bool LimitProcessCpuTime(int seconds);

} // namespace tp::db::readers

#include <cstdio>

namespace tp::db::readers {

// Keeps the process's standard output for the reader protocol alone: returns a stream on the original
// output and points the standard output at the error output, so that text a library prints cannot
// break the protocol. Also puts both into binary mode where the platform distinguishes it.
FILE* ReserveStdoutForProtocol();

} // namespace tp::db::readers
