#include "TextFile.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <functional>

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
    return WriteFileAtomic(path, QList<QByteArray>{bytes}, error);
}

namespace {

// Writes what put is given into a temporary file that replaces the file when all was written.
bool WriteAtomic(const QString& path,
                 const std::function<bool(const std::function<bool(const QByteArray&)>&)>& fill,
                 QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // A buffered write can fail at the flush; the file must not replace the old one then.
    const auto put = [&file](const QByteArray& piece) { return file.write(piece) == piece.size(); };
    if (!fill(put) || !file.flush() || file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

bool WriteFileAtomic(const QString& path, const QList<QByteArray>& pieces, QString* error) {
    const auto fill = [&pieces](const auto& put) { return std::all_of(pieces.begin(), pieces.end(), put); };
    return WriteAtomic(path, fill, error);
}

bool WriteLinesAtomic(const QString& path, const QStringList& lines, QString* error) {
    const auto fill = [&lines](const auto& put) {
        QByteArray piece;
        for (const QString& line : lines) {
            piece += line.toUtf8();
            piece += "\r\n";
            if (piece.size() >= (1 << 20)) {
                if (!put(piece))
                    return false;
                piece.clear();
            }
        }
        return put(piece);
    };
    return WriteAtomic(path, fill, error);
}

bool WriteTextFile(const QString& path, const QString& text, TextEncoding encoding, QString* error) {
    return WriteFileAtomic(path, EncodeText(text, encoding), error);
}

} // namespace tp::sys
