#pragma once
// The messages between ReaderProcessClient and the tallyport-reader process: length-prefixed frames
// whose payload is written with QDataStream. Requests go to the process's standard input, replies and
// rows come back on its standard output.

#include "Reader.h"
#include "ReaderRegistry.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

namespace tp::db::readers {

QDataStream& operator<<(QDataStream& s, const ReaderOptions& o);
QDataStream& operator>>(QDataStream& s, ReaderOptions& o);
QDataStream& operator<<(QDataStream& s, const TableInfo& t);
QDataStream& operator>>(QDataStream& s, TableInfo& t);
QDataStream& operator<<(QDataStream& s, const ColumnInfo& c);
QDataStream& operator>>(QDataStream& s, ColumnInfo& c);

} // namespace tp::db::readers

namespace tp::db::readers::protocol {

enum class Message : quint8 {
    Open = 1,   // request: kind, path, options          reply: Opened
    Columns,    // request: table                        reply: ColumnList
    Rows,       // request: table                        reply: ColumnList, RowBatch..., RowsEnd
    Opened,     // ok, error, warnings, tables
    ColumnList, // ok, error, warnings, columns, row count (-1: unknown)
    RowBatch,   // row count, then the values of each row
    RowsEnd,    // ok, error, warnings
    RowsTaken,  // request, no reply: the client has taken a row batch (the stream keeps a window of batches)
};

// Row batches a reader sends ahead of those the client has taken: the rest wait in the reader, so that a
// client slower than its reader does not hold the file's rows in memory.
constexpr int RowBatchesAhead = 8;

constexpr quint32 MaxFrameBytes = 512u << 20;

constexpr QDataStream::Version StreamVersion = QDataStream::Qt_6_0;

// A message: its type byte, then the values written with QDataStream.
template <typename... T> QByteArray Encode(Message type, const T&... values) {
    QByteArray bytes;
    bytes.append(char(type));
    QDataStream s(&bytes, QIODevice::WriteOnly | QIODevice::Append);
    s.setVersion(StreamVersion);
    if constexpr (sizeof...(values) > 0)
        (s << ... << values);
    return bytes;
}

// One value of a row batch in a compact tagged form: a tag byte (null, false, true, integer, float,
// date, date-time, text), then the value as little-endian bytes; text as its length in bytes and its
// UTF-8 bytes.
void AppendValue(QByteArray& out, const QVariant& value);
// Reads the value at *pos of a row batch and moves *pos past it; false when the batch is cut short.
bool TakeValue(QByteArrayView batch, qsizetype* pos, QVariant* value);
// Reads the value at *pos of a row batch into the visitor as the value of a column.
bool TakeValue(QByteArrayView batch, qsizetype* pos, int column, ValueVisitor& visitor);

// Wraps a payload into a frame: its size as 32-bit little-endian number, then the bytes.
QByteArray Frame(const QByteArray& payload);
// The next complete frame of a buffer starting at *offset, as a view into the buffer; moves *offset past
// it. False while the frame is incomplete. Throws ReaderError for a frame larger than MaxFrameBytes.
bool NextFrame(const QByteArray& buffer, qsizetype* offset, QByteArrayView* payload);

} // namespace tp::db::readers::protocol
