// tallyport-reader: reads data files for the program in a process of its own, so that a broken or
// hostile file can only end this process. Speaks the protocol of ReaderProtocol.h on stdin/stdout.

#include "ProcessLimits.h"
#include "ReaderServer.h"

#include <cstdio>

int main() {
    FILE* out = tp::db::readers::ReserveStdoutForProtocol();
    if (!out)
        return 2;
    return tp::db::readers::ReaderServer(stdin, out).run();
}
