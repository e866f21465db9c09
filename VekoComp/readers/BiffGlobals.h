#pragma once
// What the workbook globals of a BIFF stream say: the format version, the code page of byte strings, the
// date system, which cell formats show dates, the shared strings, the worksheets and the defined names of
// one cell range. A stream that is a single worksheet (BIFF2 to BIFF4 files) gives one sheet.

#include "BiffStream.h"

#include <QHash>
#include <QList>
#include <QStringDecoder>
#include <QStringList>

#include <array>

namespace tp::db::readers {

enum class BiffVersion : quint8 { Biff2 = 2, Biff3, Biff4, Biff5, Biff8 };

struct BiffSheet {
    QString name;
    qsizetype offset = 0; // of its beginning-of-file record in the stream
};

// A defined name that refers to one rectangular range of one worksheet (0-based, inclusive).
struct BiffRange {
    QString name; // "<sheet>$<name>" for a name local to a sheet
    int sheet = -1;
    int firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
};

class BiffGlobals {
public:
    // The name a single-worksheet stream gives its one sheet.
    static QString singleSheetName() { return QStringLiteral("Worksheet"); }

    // Reads the globals from the start of the stream; throws ReaderError ("not a workbook",
    // "password-protected", "damaged workbook (...)").
    explicit BiffGlobals(QByteArrayView stream);

    BiffVersion version() const { return m_version; }
    bool date1904() const { return m_date1904; }
    const QList<BiffSheet>& sheets() const { return m_sheets; }
    const QList<BiffRange>& ranges() const { return m_ranges; }

    // Whether the cell format (XF) of this index shows a date or time.
    bool isDateXf(int xf) const { return xf >= 0 && xf < m_dateXf.size() && m_dateXf[xf]; }
    // Whether the number format of this index shows a date or time (BIFF2 cells name their format).
    bool isDateFormat(int format) const;
    // The shared string of this index; null when there is none.
    const QString* sharedString(quint32 index) const {
        return index < quint32(m_sst.size()) ? &m_sst[index] : nullptr;
    }
    // Text of a string of this version: BIFF8 strings are Unicode, older ones bytes in the code page.
    QString readString(BiffCursor& cursor, int lengthBytes) const;
    QString decode(QByteArrayView bytes) const;

private:
    struct RawName {
        quint16 options = 0;
        int localSheet = -1; // index in the BOUNDSHEET order
        QString name;
        QByteArray formula;
    };

    // A BOUNDSHEET record: a sheet's name, type and where its records start.
    struct BoundSheet {
        QString name;
        qsizetype offset = 0;
        quint8 type = 0;
    };
    // What the global records leave to be resolved once they are all read.
    struct GlobalRecords {
        QList<BoundSheet> bound;
        QList<quint16> xfFormats; // the number format of each cell format, by XF index
    };

    void readBof(const BiffRecord& record, quint16* type);
    // The records of the globals up to their end record (a worksheet's, for a single-sheet stream).
    GlobalRecords readGlobalRecords(BiffStream& records, quint16 kind);
    void readGlobalRecord(const BiffRecord& record, quint16 kind, GlobalRecords* globals);
    // The worksheets among the bound sheets, each checked to start where the workbook says.
    void listBoundSheets(QByteArrayView stream, const QList<BoundSheet>& bound);
    void setCodePage(quint16 codePage);
    void readFormat(const BiffRecord& record);
    void readSharedStrings(const BiffRecord& record);
    void readName(const BiffRecord& record);
    void resolveNames(const QStringList& boundSheets, const QList<int>& sheetOfBound);

    BiffVersion m_version = BiffVersion::Biff8;
    bool m_date1904 = false;
    mutable QStringDecoder m_decoder; // stateless: decoding leaves no state behind
    int m_implicitFormats = 0;        // FORMAT records seen (BIFF2-4 number them by order)
    QHash<int, bool> m_dateFormats;   // by format index
    QList<bool> m_dateXf;             // by XF index
    QStringList m_sst;
    QList<BiffSheet> m_sheets;
    QList<BiffRange> m_ranges;
    QList<RawName> m_names;
    QList<bool> m_internalSupbook;            // BIFF8 SUPBOOK records: whether each is this workbook
    QList<std::array<int, 3>> m_externSheets; // BIFF8 EXTERNSHEET: supbook, first and last sheet
};

} // namespace tp::db::readers
