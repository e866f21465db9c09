/*
 * Parses the compound file container of legacy Office files from one byte view and reads the
 * streams of its root storage. The constructor checks the header, gathers the FAT from the header
 * and DIFAT sectors, walks the directory, then loads the mini FAT and the mini stream. After that,
 * readStream looks a name up and follows either the FAT through whole sectors or the mini FAT
 * through 64-byte slices of the mini stream, depending on the stream's size. Every walk is bounded
 * by a sector count or a seen-set, and any inconsistency throws ReaderError.
 */
#include "CompoundFile.h"

#include <QtEndian>

#include <algorithm>

namespace tp::db::readers {

namespace {

constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 MaxSector = 0xFFFFFFFA; // larger values are markers, not sectors
// Streams shorter than this live in the mini stream; longer ones use whole sectors.
constexpr quint64 MiniStreamCutoff = 4096;
constexpr int MiniSectorSize = 64;
constexpr int HeaderDifatEntries = 109;

quint16 u16(QByteArrayView b, qsizetype at) {
    return qFromLittleEndian<quint16>(b.data() + at);
}
quint32 u32(QByteArrayView b, qsizetype at) {
    return qFromLittleEndian<quint32>(b.data() + at);
}

[[noreturn]] void damaged(const char* what) {
    throw ReaderError(QStringLiteral("damaged workbook (%1)").arg(QLatin1String(what)));
}

} // namespace

bool CompoundFile::hasSignature(QByteArrayView bytes) {
    return bytes.startsWith(QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
}

CompoundFile::CompoundFile(QByteArrayView file) : m_file(file) {
    if (file.size() < 512 || !hasSignature(file))
        throw ReaderError(QStringLiteral("not a workbook"));
    // Offset 28 must hold the byte-order mark 0xFFFE, offset 32 a mini-sector shift of 6 (64
    // bytes), and the major version must match its sector shift: 3 with 512 bytes, 4 with 4096.
    const quint16 major = u16(file, 26);
    const quint16 sectorShift = u16(file, 30);
    if (u16(file, 28) != 0xFFFE || u16(file, 32) != 6 ||
        !((major == 3 && sectorShift == 9) || (major == 4 && sectorShift == 12)))
        throw ReaderError(QStringLiteral("not a workbook (unknown compound file header)"));
    m_sectorSize = 1 << sectorShift;
    if (file.size() <= m_sectorSize)
        damaged("the file ends after its header");
    // The header fills the first sector-sized block, so sector 0 starts at m_sectorSize. A
    // 1600-byte file with 512-byte sectors gives (1599)/512 = 3 sectors, the last one only 64
    // bytes long.
    m_sectorCount = quint32((file.size() - 1) / m_sectorSize); // the last sector may be cut short
    const quint32 fatSectors = u32(file, 44);
    if (fatSectors == 0 || fatSectors > m_sectorCount)
        damaged("its allocation table does not fit in the file");
    readAllocationTable(fatSectors, u32(file, 68), u32(file, 72));
    readDirectory(u32(file, 48));

    const quint32 firstMiniFat = u32(file, 60);
    // The mini FAT is an ordinary FAT chain whose sectors hold 32-bit mini-sector links.
    if (firstMiniFat != EndOfChain) {
        for (quint32 s : chain(m_fat, firstMiniFat, m_sectorCount)) {
            const QByteArrayView b = sector(s);
            for (qsizetype at = 0; at + 4 <= b.size(); at += 4)
                m_miniFat.push_back(u32(b, at));
        }
    }
}

QByteArrayView CompoundFile::sector(quint32 index) const {
    if (index >= m_sectorCount)
        damaged("a sector lies beyond the end of the file");
    // index + 1 skips the header block; the slice is shortened for a cut-off last sector.
    const qsizetype at = qsizetype(index + 1) * m_sectorSize;
    return m_file.sliced(at, std::min<qsizetype>(m_sectorSize, m_file.size() - at));
}

void CompoundFile::readAllocationTable(quint32 fatSectors, quint32 firstDifat, quint32 difatSectors) {
    std::vector<quint32> ids;
    // The header itself lists up to 109 FAT sector numbers from offset 76; only as many as the
    // header claims are taken.
    for (int i = 0; i < HeaderDifatEntries && ids.size() < fatSectors; ++i)
        ids.push_back(u32(m_file, 76 + 4 * i));
    quint32 next = firstDifat;
    // Each DIFAT sector holds sector numbers in all but its last slot, which links to the next
    // DIFAT sector; 127 entries for 512-byte sectors.
    const int perSector = m_sectorSize / 4 - 1;
    for (quint32 steps = 0; ids.size() < fatSectors; ++steps) {
        // The step limit stops a DIFAT chain that loops.
        if (next >= MaxSector || steps > std::max(difatSectors, m_sectorCount))
            damaged("its allocation table is incomplete");
        const QByteArrayView b = sector(next);
        if (b.size() < m_sectorSize)
            damaged("its allocation table is cut short");
        for (int i = 0; i < perSector && ids.size() < fatSectors; ++i)
            ids.push_back(u32(b, 4 * i));
        next = u32(b, 4 * perSector);
    }
    m_fat.reserve(ids.size() * (m_sectorSize / 4));
    for (quint32 id : ids) {
        const QByteArrayView b = sector(id);
        for (qsizetype at = 0; at + 4 <= b.size(); at += 4)
            m_fat.push_back(u32(b, at));
    }
}

std::vector<quint32> CompoundFile::chain(const std::vector<quint32>& table, quint32 start,
                                         quint32 count) const {
    std::vector<quint32> result;
    // The index is checked before `table[s]` is read for the next step, and `count` caps the
    // length, so a cycle throws instead of running forever.
    for (quint32 s = start; s != EndOfChain; s = table[s]) {
        if (s >= table.size())
            damaged("a sector chain is broken");
        if (result.size() >= count)
            damaged("a sector chain loops");
        result.push_back(s);
    }
    return result;
}

void CompoundFile::readDirectory(quint32 firstSector) {
    QByteArray directory;
    for (quint32 s : chain(m_fat, firstSector, m_sectorCount))
        directory.append(sector(s).toByteArray());
    // Directory entries are 128 bytes; entry 0 must have type 5, the root storage.
    const qsizetype count = directory.size() / 128;
    if (count == 0 || directory[66] != 5)
        damaged("it has no root directory entry");
    auto entry = [&](qsizetype i) { return QByteArrayView(directory).sliced(i * 128, 128); };
    const bool version4 = m_sectorSize == 4096;
    // Version 4 keeps a 64-bit size at offset 120; version 3 uses only its low 32 bits.
    auto sizeOf = [&](QByteArrayView e) {
        return version4 ? qFromLittleEndian<quint64>(e.data() + 120) : quint64(u32(e, 120));
    };

    const QByteArrayView root = entry(0);
    std::vector<bool> seen(size_t(count), false);
    // Walks the root's child tree from offset 76 through left and right siblings at 68 and 72.
    // Children of nested storages are not followed, and `seen` skips any entry reached twice.
    std::vector<quint32> pending{u32(root, 76)};
    while (!pending.empty()) {
        const quint32 id = pending.back();
        pending.pop_back();
        if (id >= quint32(count) || seen[id])
            continue;
        seen[id] = true;
        const QByteArrayView e = entry(id);
        pending.push_back(u32(e, 68));
        pending.push_back(u32(e, 72));
        const int nameBytes = std::min<int>(u16(e, 64), 64);
        // Only type 2 entries, streams, are kept. The name length counts bytes including the
        // terminating null and is capped at 64, so "Workbook" with 18 bytes gives 8 characters.
        if (e[66] != 2 || nameBytes < 2)
            continue;
        QString name(nameBytes / 2 - 1, Qt::Uninitialized);
        for (int i = 0; i < name.size(); ++i)
            name[i] = QChar(u16(e, 2 * i));
        m_streams.append(Entry{name, u32(e, 116), sizeOf(e)});
    }

    // The root entry's start and size describe the mini stream, which is read through the regular
    // FAT.
    const quint64 miniSize = sizeOf(root);
    if (miniSize > 0)
        m_miniStream = readChain(u32(root, 116), miniSize);
}

const CompoundFile::Entry* CompoundFile::find(const QString& name) const {
    for (const Entry& e : m_streams)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

bool CompoundFile::hasStream(const QString& name) const {
    return find(name) != nullptr;
}

QByteArray CompoundFile::readStream(const QString& name) const {
    const Entry* e = find(name);
    if (!e)
        throw ReaderError(QStringLiteral("not a workbook (no stream %1)").arg(name));
    return e->size < MiniStreamCutoff ? readMiniChain(e->start, e->size) : readChain(e->start, e->size);
}

QByteArray CompoundFile::readChain(quint32 start, quint64 size) const {
    if (size > quint64(m_file.size()))
        damaged("a stream is larger than the file");
    // The number of whole sectors the size needs, rounded up: 5000 bytes over 512-byte sectors
    // needs 10.
    const quint32 needed = quint32((size + m_sectorSize - 1) / m_sectorSize);
    QByteArray out;
    out.reserve(qsizetype(size));
    std::vector<bool> seen(m_sectorCount, false);
    quint32 s = start;
    for (quint32 i = 0; i < needed; ++i) {
        // EndOfChain and the other marker values are larger than the FAT, so a chain that ends too
        // early throws here.
        if (s >= m_fat.size())
            damaged("a stream is shorter than its size");
        const QByteArrayView b = sector(s);
        if (seen[s])
            damaged("a sector chain loops");
        seen[s] = true;
        // The last sector contributes only the bytes still owed to `size`.
        out.append(b.first(std::min<qsizetype>(b.size(), qsizetype(size) - out.size())));
        s = m_fat[s];
    }
    if (out.size() < qsizetype(size))
        damaged("a stream is cut short");
    return out;
}

QByteArray CompoundFile::readMiniChain(quint32 start, quint64 size) const {
    // 100 bytes needs 2 mini sectors; the mini-sector number times 64 is its offset in the mini
    // stream.
    const quint32 needed = quint32((size + MiniSectorSize - 1) / MiniSectorSize);
    QByteArray out;
    out.reserve(qsizetype(size));
    std::vector<bool> seen(m_miniFat.size(), false);
    quint32 s = start;
    for (quint32 i = 0; i < needed; ++i) {
        const qsizetype at = qsizetype(s) * MiniSectorSize;
        // Both the mini FAT and the loaded mini stream bound the index; either running out means
        // the chain is shorter than the entry's size.
        if (s >= m_miniFat.size() || at >= m_miniStream.size())
            damaged("a small stream is shorter than its size");
        if (seen[s])
            damaged("a sector chain loops");
        seen[s] = true;
        out.append(QByteArrayView(m_miniStream)
                       .sliced(at, std::min({qsizetype(MiniSectorSize), qsizetype(size) - out.size(),
                                             m_miniStream.size() - at})));
        s = m_miniFat[s];
    }
    if (out.size() < qsizetype(size))
        damaged("a small stream is cut short");
    return out;
}

} // namespace tp::db::readers
