/*
 * Builds the bytes of BIFF records and whole .xls files for the reader tests. BiffBytes appends
 * little-endian fields, and BiffWriter puts each body behind a type and length header.
 * Biff8Workbook gathers globals, shared-string parts and sheets, then lays them out in one stream,
 * patching each sheet's offset into its BOUNDSHEET record once the sheet's position is known. The
 * free functions give single cell records to concatenate as sheet contents, and CompoundFileImage
 * wraps named streams in a compound file with its allocation tables, directory and mini stream.
 */
#include "XlsBuilder.h"

#include <QtEndian>

#include <cstring>

namespace tp::db::readers::test {

// Only the low byte is kept, so u8(0x1234) appends 0x34; u16 and u32 rely on this to split wider
// values.
BiffBytes& BiffBytes::u8(int v) {
    m_bytes.append(char(v & 0xFF));
    return *this;
}

// The low byte comes first: u16(0x0600) appends 0x00 then 0x06, and bits above 16 are dropped.
BiffBytes& BiffBytes::u16(int v) {
    return u8(v).u8(v >> 8);
}

BiffBytes& BiffBytes::u32(quint32 v) {
    return u16(int(v & 0xFFFF)).u16(int(v >> 16));
}

// Writes the double's 8 bytes in little-endian order, whatever the host's byte order.
BiffBytes& BiffBytes::f64(double v) {
    char b[8];
    qToLittleEndian(v, b);
    m_bytes.append(b, 8);
    return *this;
}

BiffBytes& BiffBytes::raw(const QByteArray& bytes) {
    m_bytes.append(bytes);
    return *this;
}

// The length field counts characters, not bytes, and a one-byte length keeps only the low 8 bits.
// The option byte is 0 when every character is below 256, and each character then takes one byte;
// a single character at or above 256 makes it 1, and every character then takes two bytes.
BiffBytes& BiffBytes::string8(const QString& text, int lengthBytes) {
    if (lengthBytes == 1)
        u8(int(text.size()));
    else
        u16(int(text.size()));
    bool latin1 = true;
    for (QChar c : text)
        latin1 = latin1 && c.unicode() < 256;
    u8(latin1 ? 0 : 1);
    for (QChar c : text) {
        if (latin1)
            u8(c.unicode());
        else
            u16(c.unicode());
    }
    return *this;
}

// The header is the type and then the body size, two bytes each, so a body is expected to stay
// under 65536 bytes.
BiffWriter& BiffWriter::record(quint16 type, const QByteArray& body) {
    BiffBytes header;
    header.u16(type).u16(int(body.size()));
    m_stream.append(header.bytes()).append(body);
    return *this;
}

// The four bytes at the given position must already be written; the stream's size does not change.
void BiffWriter::patch32(qsizetype at, quint32 value) {
    qToLittleEndian(value, m_stream.data() + at);
}

Biff8Workbook& Biff8Workbook::global(quint16 type, const QByteArray& body) {
    m_globals.append({type, body});
    return *this;
}

// Replaces any earlier parts. stream() writes the first part as the SST record and each further
// part as a CONTINUE record.
Biff8Workbook& Biff8Workbook::sharedStrings(const QList<QByteArray>& parts) {
    m_sst = parts;
    return *this;
}

Biff8Workbook& Biff8Workbook::sheet(const QString& name, const QByteArray& cells, int type) {
    m_sheets.append(Sheet{name, cells, type});
    return *this;
}

namespace {

// The body of a bof record: version 0x0600, then the kind. stream() passes 0x0005 for the globals,
// 0x0010 for a worksheet and 0x0020 for a chart.
QByteArray bof(int kind) {
    return BiffBytes().u16(0x0600).u16(kind).u16(0x0DBB).u16(1996).u32(0).u32(6).bytes();
}

} // namespace

// The stream runs: globals bof, 0x0042, the 17 cell formats, the extra globals, the shared
// strings, one BOUNDSHEET per sheet, and the empty 0x000A record ending the globals. After that
// come each sheet's bof, its cells and its closing 0x000A record.
QByteArray Biff8Workbook::stream() const {
    BiffWriter w;
    w.record(0x0809, bof(0x0005));
    w.record(0x0042, BiffBytes().u16(1200));
    for (int i = 0; i < 17; ++i) {
        // Only format 16 uses number format 14, the date; the other sixteen use 0.
        const int format = i == 16 ? 14 : 0;
        w.record(0x00E0, BiffBytes().u16(0).u16(format).raw(QByteArray(16, '\0')));
    }
    for (const auto& g : m_globals)
        w.record(g.first, g.second);
    for (qsizetype i = 0; i < m_sst.size(); ++i)
        w.record(i == 0 ? 0x00FC : 0x003C, m_sst[i]);
    QList<qsizetype> offsets;
    for (const auto& s : m_sheets) {
        // The +4 skips the record header, so the saved position is the BOUNDSHEET's first field,
        // the sheet offset, written as 0 for now.
        offsets.append(w.size() + 4);
        w.record(0x0085, BiffBytes().u32(0).u8(0).u8(s.type).string8(s.name, 1));
    }
    w.record(0x000A, QByteArray());
    for (qsizetype i = 0; i < m_sheets.size(); ++i) {
        // Patched with the current size, which is where this sheet's bof record is about to start.
        w.patch32(offsets[i], quint32(w.size()));
        w.record(0x0809, bof(m_sheets[i].type == 2 ? 0x0020 : 0x0010));
        // The cell bytes are already framed records and go in as they are.
        w.raw(m_sheets[i].cells);
        w.record(0x000A, QByteArray());
    }
    return w.stream();
}

// The default format 15 is General, while format 16 makes the value a date.
QByteArray Number(int row, int column, double value, int xf) {
    BiffWriter w;
    w.record(0x0203, BiffBytes().u16(row).u16(column).u16(xf).f64(value));
    return w.stream();
}

QByteArray LabelSst(int row, int column, quint32 index) {
    BiffWriter w;
    w.record(0x00FD, BiffBytes().u16(row).u16(column).u16(15).u32(index));
    return w.stream();
}

QByteArray BoolErr(int row, int column, int value, bool error) {
    BiffWriter w;
    w.record(0x0205, BiffBytes().u16(row).u16(column).u16(15).u8(value).u8(error ? 1 : 0));
    return w.stream();
}

// The result bytes are written as given; the tests pass either an 8-byte double or a type byte
// with 0xFFFF in the last two of the eight bytes.
QByteArray Formula(int row, int column, const QByteArray& result, int xf) {
    BiffWriter w;
    w.record(0x0006, BiffBytes().u16(row).u16(column).u16(xf).raw(result).u16(0).u32(0).u16(0));
    return w.stream();
}

QByteArray StringRecord(const QString& text) {
    BiffWriter w;
    w.record(0x0207, BiffBytes().string8(text));
    return w.stream();
}

// Streams under 4096 bytes go into the mini stream in 64-byte mini sectors. The others get their
// own chain of 512-byte sectors, or of 4096-byte sectors for major version 4.
QByteArray CompoundFileImage(const QList<QPair<QString, QByteArray>>& streams, int majorVersion) {
    constexpr quint32 Free = 0xFFFFFFFF, End = 0xFFFFFFFE, FatSector = 0xFFFFFFFD, NoStream = 0xFFFFFFFF;
    const int ss = majorVersion == 4 ? 4096 : 512;
    // Ceiling division: 1000 bytes take 2 sectors of 512.
    auto sectorsFor = [&](qsizetype bytes) { return quint32((bytes + ss - 1) / ss); };

    QByteArray mini;
    QList<quint32> miniStart, miniCount;
    for (const auto& s : streams) {
        if (s.second.size() >= 4096)
            continue;
        miniStart.append(quint32(mini.size() / 64));
        miniCount.append(quint32((s.second.size() + 63) / 64));
        mini.append(s.second);
        // Pads to the next 64-byte boundary, so a 300-byte stream takes 5 mini sectors and the
        // next stream starts on a fresh one.
        mini.append(QByteArray((64 - mini.size() % 64) % 64, '\0'));
    }
    const quint32 miniSectors = quint32(mini.size() / 64);
    // A root entry plus one 128-byte entry per stream: three streams make 512 bytes, which is one
    // 512-byte sector.
    const quint32 dirSectors = sectorsFor((streams.size() + 1) * 128);
    const quint32 miniFatSectors = sectorsFor(qsizetype(miniSectors) * 4);
    const quint32 miniStreamSectors = sectorsFor(mini.size());
    quint32 data = dirSectors + miniFatSectors + miniStreamSectors;
    for (const auto& s : streams)
        if (s.second.size() >= 4096)
            data += sectorsFor(s.second.size());
    // The FAT must also cover its own sectors. With 128 entries per 512-byte sector and 200 data
    // sectors, one FAT sector is too few (128 < 201), and two suffice (256 ≥ 202).
    quint32 fatSectors = 1;
    while (fatSectors * (ss / 4) < fatSectors + data)
        ++fatSectors;

    // The FAT sectors come first and are marked as such; entries past the last used sector stay
    // free.
    QList<quint32> fat(fatSectors * (ss / 4), Free);
    for (quint32 i = 0; i < fatSectors; ++i)
        fat[i] = FatSector;
    quint32 next = fatSectors;
    // Hands out count consecutive sectors, each chained to the next and the last marked End; a
    // count of zero allocates nothing and returns End. The order of calls fixes the layout, and
    // the file below is appended in that same order.
    auto run = [&](quint32 count) {
        const quint32 start = count ? next : End;
        for (quint32 i = 0; i < count; ++i, ++next)
            fat[next] = i + 1 < count ? next + 1 : End;
        return start;
    };
    const quint32 dirStart = run(dirSectors);
    const quint32 miniFatStart = run(miniFatSectors);
    const quint32 miniStreamStart = run(miniStreamSectors);
    QList<quint32> starts;
    qsizetype m = 0;
    for (const auto& s : streams)
        starts.append(s.second.size() >= 4096 ? run(sectorsFor(s.second.size())) : miniStart[m++]);

    BiffBytes header;
    header.raw(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)).raw(QByteArray(16, '\0'));
    // The sector size is given as a power of two: 12 for 4096 bytes, 9 for 512.
    header.u16(0x3E).u16(majorVersion).u16(0xFFFE).u16(majorVersion == 4 ? 12 : 9).u16(6);
    header.raw(QByteArray(6, '\0')).u32(0).u32(fatSectors).u32(dirStart).u32(0).u32(4096);
    header.u32(miniFatStart).u32(miniFatSectors).u32(End).u32(0);
    // The FAT sectors are sectors 0 to fatSectors - 1, listed in the header's 109 slots; the
    // remaining slots are free.
    for (quint32 i = 0; i < 109; ++i)
        header.u32(i < fatSectors ? i : Free);
    QByteArray file = header.bytes();
    // Pads the header to one full sector, which matters for 4096-byte sectors, so sector 0 starts
    // right after it.
    file.append(QByteArray(ss - file.size(), '\0'));

    BiffBytes fatBytes;
    for (quint32 v : fat)
        fatBytes.u32(v);
    file.append(fatBytes.bytes());

    // A 128-byte directory entry holds the UTF-16 name padded to 64 bytes, so a name stays under
    // 32 characters. After it come the name's byte length counting the terminator, the type, the
    // sibling and child links, and the start sector with a 64-bit size.
    auto entry = [&](const QString& name, int type, quint32 child, quint32 right, quint32 start,
                     quint64 size) {
        BiffBytes e;
        for (QChar c : name)
            e.u16(c.unicode());
        e.raw(QByteArray(64 - 2 * name.size(), '\0'));
        e.u16(int(2 * (name.size() + 1))).u8(type).u8(1).u32(NoStream).u32(right).u32(child);
        e.raw(QByteArray(16 + 4 + 16, '\0')).u32(start).u32(quint32(size)).u32(quint32(size >> 32));
        return e.bytes();
    };
    // The root's child is entry 1, and each stream's right sibling is the next entry, so the
    // streams form one chain. The root's start and size are those of the mini stream.
    QByteArray dir = entry(QStringLiteral("Root Entry"), 5, streams.isEmpty() ? NoStream : 1, NoStream,
                           miniStreamStart, quint64(mini.size()));
    for (qsizetype i = 0; i < streams.size(); ++i)
        dir.append(entry(streams[i].first, 2, NoStream, i + 1 < streams.size() ? quint32(i + 2) : NoStream,
                         starts[i], quint64(streams[i].second.size())));
    auto padded = [&](QByteArray bytes) {
        bytes.append(QByteArray((ss - bytes.size() % ss) % ss, '\0'));
        return bytes;
    };
    file.append(padded(dir));
    BiffBytes miniFat;
    // Each small stream's mini sectors are contiguous, so its chain counts up from its start and
    // ends with End.
    for (qsizetype i = 0; i < miniStart.size(); ++i)
        for (quint32 k = 0; k < miniCount[i]; ++k)
            miniFat.u32(k + 1 < miniCount[i] ? miniStart[i] + k + 1 : End);
    file.append(padded(miniFat.bytes()));
    file.append(padded(mini));
    // Large streams are appended in the order run() gave them sectors, so their chains point at
    // where their bytes land.
    for (const auto& s : streams)
        if (s.second.size() >= 4096)
            file.append(padded(s.second));
    return file;
}

} // namespace tp::db::readers::test
