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
    return WriteFileAtomic(path, QList<QByteArray>{bytes}, error);
}

bool WriteFileAtomic(const QString& path, const QList<QByteArray>& pieces, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // A buffered write can fail at the flush; the file must not replace the old one then.
    const auto written = [&file](const QByteArray& piece) { return file.write(piece) == piece.size(); };
    if (!std::all_of(pieces.begin(), pieces.end(), written) || !file.flush() ||
        file.error() != QFileDevice::NoError) {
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

bool WriteTextFile(const QString& path, const QString& text, TextEncoding encoding, QString* error) {
    return WriteFileAtomic(path, EncodeText(text, encoding), error);
}

} // namespace tp::sys
