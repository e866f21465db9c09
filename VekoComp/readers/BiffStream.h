#pragma once
// The records of a BIFF stream (the binary format of legacy Excel workbooks) and a cursor over the body of
// one record together with the CONTINUE records that carry its overflow. Every read is checked against the
// bytes that remain; a short record throws ReaderError.

#include "Reader.h"

#include <QByteArrayView>
#include <QString>
#include <QVarLengthArray>

namespace tp::db::readers {

namespace biff {
constexpr quint16 Continue = 0x003C;
constexpr quint16 Eof = 0x000A;
// Whether a record type is a beginning-of-file record (BIFF2, BIFF3, BIFF4, BIFF5 and later).
constexpr bool IsBof(quint16 type) {
    return type == 0x0009 || type == 0x0209 || type == 0x0409 || type == 0x0809;
}
} // namespace biff

// One record: its type, where it starts, its body and the bodies of the CONTINUE records after it.
struct BiffRecord {
    quint16 type = 0;
    qsizetype offset = 0;
    QVarLengthArray<QByteArrayView, 2> parts;

    QByteArrayView body() const { return parts.isEmpty() ? QByteArrayView() : parts.first(); }
};

class BiffStream {
public:
    explicit BiffStream(QByteArrayView stream, qsizetype offset = 0);

    // The next record with its continuations; false at the end of the stream.
    bool next(BiffRecord* record);
    // The type of the record after the current one; 0 at the end.
    quint16 peekType() const;

private:
    QByteArrayView m_stream;
    qsizetype m_pos = 0;
};

// Reads the parts of a record as one sequence of bytes. Text of BIFF8 strings that runs on into a CONTINUE
// record starts there with a new option byte, which the string readers take into account.
class BiffCursor {
public:
    explicit BiffCursor(const BiffRecord& record);

    quint8 u8();
    quint16 u16();
    quint32 u32();
    double f64();
    void skip(qsizetype bytes);
    qsizetype remaining() const;
    QByteArray bytes(qsizetype count);

    // A BIFF8 string: a length of `lengthBytes` (1 or 2), its option byte, its characters; rich-text runs
    // and phonetic data are skipped.
    QString unicodeString(int lengthBytes);
    // `count` BIFF8 characters after the option byte `options` was read.
    QString unicodeChars(qsizetype count, quint8 options);

private:
    template <typename T> T read();
    void need(qsizetype bytes) const;
    void nextPart();

    const BiffRecord& m_record;
    qsizetype m_total = 0; // bytes of all parts
    qsizetype m_done = 0;  // bytes of the parts before the current one
    qsizetype m_part = 0;
    qsizetype m_pos = 0;
};

} // namespace tp::db::readers
