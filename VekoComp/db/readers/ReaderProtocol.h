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
    ColumnList, // ok, error, warnings, columns
    RowBatch,   // row count, then the values of each row
    RowsEnd,    // ok, error, warnings
};

constexpr quint32 MaxFrameBytes = 512u << 20;

constexpr QDataStream::Version StreamVersion = QDataStream::Qt_6_0;

// A message: its type byte, then the values written with QDataStream.
template <typename... T> QByteArray Encode(Message type, const T&... values) {
    QByteArray bytes;
    bytes.append(char(type));
    QDataStream s(&bytes, QIODevice::WriteOnly | QIODevice::Append);
    s.setVersion(StreamVersion);
    (s << ... << values);
    return bytes;
}

// One value of a row in a compact tagged form (null, bool, integer, float, date, date-time, text).
void WriteValue(QDataStream& s, const QVariant& value);
QVariant ReadValue(QDataStream& s);

// Wraps a payload into a frame: its size as 32-bit little-endian number, then the bytes.
QByteArray Frame(const QByteArray& payload);
// Takes the next complete frame from the front of a buffer; false while it is incomplete. Throws
// ReaderError for a frame larger than MaxFrameBytes.
bool TakeFrame(QByteArray& buffer, qsizetype* offset, QByteArray* payload);

} // namespace tp::db::readers::protocol
