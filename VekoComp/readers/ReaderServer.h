#pragma once
// The request loop of the tallyport-reader process: reads requests from a stream, runs them on an
// in-process reader and writes the replies and rows back.

#include "Reader.h"

#include <cstdio>
#include <memory>

namespace tp::db::readers {

class ReaderServer {
public:
    ReaderServer(FILE* in, FILE* out);
    // Serves requests until the input ends; returns the process exit code.
    int run();

private:
    bool readFrame(QByteArray* payload);
    void writeFrame(const QByteArray& payload);
    void open(QDataStream& request);
    void columns(QDataStream& request);
    bool sendColumns(const QString& table);
    // Streams a table's rows; false when the client went away before their end.
    bool rows(QDataStream& request);
    // Waits until the client has taken a batch; false when its requests end.
    bool awaitTakenBatch();

    FILE* m_in;
    FILE* m_out;
    std::unique_ptr<Reader> m_reader;
    QString m_notOpen;
};

} // namespace tp::db::readers
