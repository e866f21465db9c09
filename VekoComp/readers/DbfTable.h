#pragma once
// One dBase or FoxPro table file (.dbf): its header (version, language driver, field list) read and
// checked, and its records read in large blocks. Knows the 32-byte field descriptors of dBase III to 5,
// FoxBASE, FoxPro 2.x and Visual FoxPro and the 48-byte ones of dBase 7.

#include "Reader.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace tp::db::readers {

struct DbfField {
    QString name;
    char type = 'C';
    int width = 0;
    int decimals = 0;
    int offset = 0;      // from the start of the record (the deletion mark is byte 0)
    quint8 flags = 0;    // Visual FoxPro: 0x01 system, 0x02 nullable, 0x04 binary
    int nullBit = -1;    // bit of _NullFlags that marks the value null
    int lengthBit = -1;  // bit of _NullFlags that marks a V or Q value shorter than its field
    bool hidden() const; // _NullFlags and the other system fields
};

class DbfTable {
public:
    // Opens the file and reads its header; throws ReaderError naming a damaged or unsupported table.
    DbfTable(const QString& path, const ReaderLimits& limits);

    quint8 version() const { return m_version; }
    bool visualFoxPro() const { return m_visualFoxPro; }
    bool dBase7() const { return m_dBase7; }
    // FoxPro tables keep their memos in a .fpt file, dBase tables in a .dbt file.
    bool foxMemo() const;
    int languageDriver() const { return m_languageDriver; }
    qint64 recordCount() const { return m_records; }
    const QList<DbfField>& fields() const { return m_fields; }

    // The next record (its deletion mark first); false after the last one. Throws when the file ends
    // before the records its header counts. The bytes stay valid until the next call.
    bool nextRecord(const char** record);
    // Whether a bit of a record's _NullFlags is set (false when the table has none).
    bool flagSet(const char* record, int bit) const;

private:
    void readFields(const QByteArray& header, int descriptorStart, int descriptorSize);

    QFile m_file;
    quint8 m_version = 0;
    bool m_visualFoxPro = false;
    bool m_dBase7 = false;
    int m_languageDriver = 0;
    qint64 m_records = 0;
    int m_headerLength = 0;
    int m_recordLength = 0;
    QList<DbfField> m_fields;
    int m_nullFlagsOffset = -1;
    int m_nullFlagsWidth = 0;

    QByteArray m_block;
    qint64 m_next = 0;       // index of the next record
    qint64 m_blockFirst = 0; // index of the first record in m_block
    qint64 m_blockCount = 0; // records in m_block
};

} // namespace tp::db::readers
