#pragma once
// Builds small BIFF workbooks in memory for the xls reader tests: records and their fields, BIFF8
// strings, and a compound file (version 3 or 4, streams large and small) around the streams.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace tp::db::readers::test {

// The bytes of record fields, little-endian.
class BiffBytes {
public:
    BiffBytes& u8(int v);
    BiffBytes& u16(int v);
    BiffBytes& u32(quint32 v);
    BiffBytes& f64(double v);
    BiffBytes& raw(const QByteArray& bytes);
    // A BIFF8 string: length of `lengthBytes` bytes, option byte, characters (compressed when all are
    // Latin-1).
    BiffBytes& string8(const QString& text, int lengthBytes = 2);
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// A stream of records.
class BiffWriter {
public:
    BiffWriter& record(quint16 type, const QByteArray& body);
    BiffWriter& record(quint16 type, const BiffBytes& body) { return record(type, body.bytes()); }
    // Records written elsewhere, as they are.
    BiffWriter& raw(const QByteArray& records) {
        m_stream.append(records);
        return *this;
    }
    qsizetype size() const { return m_stream.size(); }
    QByteArray stream() const { return m_stream; }
    // Writes a 32-bit value at a position already written (a sheet's offset in its BOUNDSHEET).
    void patch32(qsizetype at, quint32 value);

private:
    QByteArray m_stream;
};

// A BIFF8 workbook of sheets given as their cell records. Its globals hold 17 cell formats: 15 is General,
// 16 a date (built-in number format 14).
class Biff8Workbook {
public:
    // Extra records of the globals, after the formats and before the sheets.
    Biff8Workbook& global(quint16 type, const QByteArray& body);
    Biff8Workbook& global(quint16 type, const BiffBytes& body) { return global(type, body.bytes()); }
    // The SST record with its CONTINUE records, as bytes split where the test wants.
    Biff8Workbook& sharedStrings(const QList<QByteArray>& parts);
    // A sheet of the BOUNDSHEET type given (0 worksheet, 2 chart).
    Biff8Workbook& sheet(const QString& name, const QByteArray& cells, int type = 0);
    QByteArray stream() const;

private:
    struct Sheet {
        QString name;
        QByteArray cells;
        int type = 0;
    };
    QList<QPair<quint16, QByteArray>> m_globals;
    QList<QByteArray> m_sst;
    QList<Sheet> m_sheets;
};

// Cell records of BIFF8.
QByteArray Number(int row, int column, double value, int xf = 15);
QByteArray LabelSst(int row, int column, quint32 index);
QByteArray BoolErr(int row, int column, int value, bool error);
QByteArray Formula(int row, int column, const QByteArray& result, int xf = 15);
QByteArray StringRecord(const QString& text);

// A compound file holding the streams; streams under 4096 bytes go into the mini stream.
QByteArray CompoundFileImage(const QList<QPair<QString, QByteArray>>& streams, int majorVersion = 3);

} // namespace tp::db::readers::test
