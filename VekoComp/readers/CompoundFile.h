#pragma once
// The compound file container of legacy Office documents (version 3 and 4, 512- and 4096-byte sectors):
// its sector allocation tables, directory and mini stream, enough to read the streams of the root storage.
// Every chain is bounded and checked for loops; a damaged container throws ReaderError.

#include "Reader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <vector>

namespace tp::db::readers {

class CompoundFile {
public:
    // Whether the bytes begin with the signature of a compound file.
    static bool hasSignature(QByteArrayView bytes);

    // Reads the header, the allocation tables and the directory; the bytes must outlive the object.
    explicit CompoundFile(QByteArrayView file);

    // Whether the root storage holds a stream of this name (any case).
    bool hasStream(const QString& name) const;
    // The whole stream of this name in the root storage (any case); throws when there is none.
    QByteArray readStream(const QString& name) const;

private:
    struct Entry {
        QString name;
        quint32 start = 0;
        quint64 size = 0;
    };

    void readAllocationTable(quint32 fatSectors, quint32 firstDifat, quint32 difatSectors);
    void readDirectory(quint32 firstSector);
    QByteArrayView sector(quint32 index) const;
    // The sectors of a chain in order, following `table` from `start`; `count` is the number of sectors.
    std::vector<quint32> chain(const std::vector<quint32>& table, quint32 start, quint32 count) const;
    QByteArray readChain(quint32 start, quint64 size) const;
    QByteArray readMiniChain(quint32 start, quint64 size) const;
    const Entry* find(const QString& name) const;

    QByteArrayView m_file;
    int m_sectorSize = 512;
    quint32 m_sectorCount = 0;
    std::vector<quint32> m_fat;
    std::vector<quint32> m_miniFat;
    QByteArray m_miniStream;
    QList<Entry> m_streams; // the streams of the root storage
};

} // namespace tp::db::readers
