#pragma once
// The memo file beside a dBase or FoxPro table: dBase III .dbt (text up to a 0x1A mark), dBase IV and
// later .dbt (blocks with a length), FoxPro .fpt (big-endian block size and lengths). The file is mapped
// into memory, so a memo costs no read of its own.

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

namespace tp::db::readers {

class DbfMemo {
public:
    // False when the file cannot be opened or has no memo header.
    bool open(const QString& path, bool fox);
    // The bytes of the memo that starts at a block, valid while the file is open; throws ReaderError when
    // the block lies outside the file, the memo runs past its end or is longer than maxBytes.
    QByteArrayView read(qint64 block, qint64 maxBytes) const;

private:
    QByteArrayView readToEndMark(qint64 start, qint64 maxBytes) const;

    QFile m_file;
    const uchar* m_data = nullptr;
    qint64 m_size = 0;
    QByteArray m_copy; // the file when it cannot be mapped
    bool m_fox = false;
    bool m_dBase4 = false;
    qint64 m_block = 512;
};

} // namespace tp::db::readers
