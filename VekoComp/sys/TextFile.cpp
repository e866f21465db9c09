/*
 * Reads text files through DecodeText and writes files atomically with QSaveFile, either from one
 * byte array or from a fill function that streams pieces into a ByteSink. Line output goes through
 * LinePieces, which turns lines into UTF-8 with CR LF and passes them to the sink about a megabyte
 * at a time. ReadsAsUtf8 checks a device for valid UTF-8 in one-megabyte reads and carries a
 * character split between reads over to the next one.
 */
#include "TextFile.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>

namespace tp::sys {

std::optional<DecodedText> ReadTextFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return DecodeText(file.readAll());
}

bool WriteFileAtomic(const QString& path, const QByteArray& bytes, QString* error) {
    return WriteFileAtomic(
        path, [&bytes](const ByteSink& put) { return put(bytes); }, error);
}

bool WriteFileAtomic(const QString& path, const std::function<bool(const ByteSink&)>& fill, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // A buffered write can fail at the flush; the file must not replace the old one then.
    const ByteSink put = [&file](const QByteArray& piece) { return file.write(piece) == piece.size(); };
    // A failed piece, flush or device error discards the temporary file and leaves the old file
    // untouched.
    if (!fill(put) || !file.flush() || file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    // commit puts the file in place; if it fails, the error text is still passed back.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

namespace {

// Lines gathered in UTF-8 and put a megabyte at a time.
class LinePieces {
public:
    explicit LinePieces(const ByteSink& put) : m_put(put) {}
    bool add(QStringView line) {
        m_piece += line.toUtf8();
        m_piece += "\r\n";
        // Below 1 MiB the line is only buffered. At or above it, the whole piece is put and then
        // cleared, even when the put failed.
        if (m_piece.size() < (1 << 20))
            return true;
        const bool written = m_put(m_piece);
        m_piece.clear();
        return written;
    }
    // An empty buffer counts as success without calling the sink.
    bool finish() { return m_piece.isEmpty() || m_put(m_piece); }

private:
    // Held by reference, so the sink must outlive the object, as it does within both PutLinesCrLf
    // overloads.
    const ByteSink& m_put;
    QByteArray m_piece;
};

} // namespace

bool PutLinesCrLf(QStringView text, const ByteSink& put) {
    LinePieces pieces(put);
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        // Splits at lines the same way SplitLines does, but writes CR LF after every line, the
        // last one included.
        if (!pieces.add(text.sliced(start, i - start)))
            return false;
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n && !pieces.add(text.sliced(start)))
        return false;
    return pieces.finish();
}

bool PutLinesCrLf(const QStringList& lines, const ByteSink& put) {
    LinePieces pieces(put);
    const auto added = [&pieces](const QString& line) { return pieces.add(line); };
    return std::all_of(lines.begin(), lines.end(), added) && pieces.finish();
}

bool WriteLinesAtomic(const QString& path, const QStringList& lines, QString* error) {
    return WriteFileAtomic(
        path, [&lines](const ByteSink& put) { return PutLinesCrLf(lines, put); }, error);
}

std::optional<bool> ReadsAsUtf8(QIODevice& device) {
    QByteArray carry;
    while (!device.atEnd()) {
        // An empty read before the end counts as a read error and gives nullopt.
        const QByteArray read = device.read(qint64(1) << 20);
        if (read.isEmpty())
            return std::nullopt;
        QByteArray piece = carry + read;
        // Hold back an incomplete character at the end for the next piece.
        qsizetype cut = piece.size();
        // Looks back at most three bytes for the last lead byte. If its sequence needs more bytes
        // than remain, those bytes move to the next piece: E2 82 at the end has length 3 and back
        // 2, so both bytes carry over.
        for (qsizetype back = 1; back <= 3 && back <= piece.size(); ++back) {
            const uchar c = uchar(piece.at(piece.size() - back));
            if ((c & 0xC0) == 0x80)
                continue;
            const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (length > back)
                cut = piece.size() - back;
            break;
        }
        carry = piece.mid(cut);
        piece.truncate(cut);
        if (!IsValidUtf8(piece))
            return false;
    }
    // Bytes still carried at the end of the device are a cut-off character, so the device does not
    // read as UTF-8.
    return carry.isEmpty();
}

bool WriteTextFile(const QString& path, const QString& text, TextEncoding encoding, QString* error) {
    return WriteFileAtomic(path, EncodeText(text, encoding), error);
}

} // namespace tp::sys
