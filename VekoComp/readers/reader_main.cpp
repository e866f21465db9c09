// tallyport-reader: reads data files for the program in a process of its own, so that a broken or
// hostile file can only end this process. Speaks the protocol of ReaderProtocol.h on stdin/stdout.

#include "ProcessLimits.h"
#include "ReaderServer.h"

#include <cstdio>
#include <exception>

int main() {
    FILE* out = tp::db::readers::ReserveStdoutForProtocol();
    if (!out)
        return 2;
    try {
        return tp::db::readers::ReaderServer(stdin, out).run();
    } catch (const std::exception& e) {
        // Reported to the client as the end of the process with this text.
        std::fprintf(stderr, "%s\n", e.what());
        return 3;
    }
}
