/*
 * Decides whether an existing file may be loaded and later written back as a configuration. The
 * file is checked by size, read whole and decoded with its detected encoding, and rejected when it
 * holds NUL characters. Its lines are then scanned, so a file outside the [section] and key=value
 * shape is refused with the number of its first foreign line, and a file with no section at all is
 * refused too.
 */
#include "ConfigurationFile.h"

#include "TextCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tp::app {

namespace {

QString notAConfiguration(const QString& path, const QString& reason) {
    return QCoreApplication::translate("u_res",
                                       "The file \"%1\" is no configuration (%2); it is left as it is.")
        .arg(QDir::toNativeSeparators(path), reason);
}

// The first line that is neither blank, a comment, a [section] nor a key=value line inside a section;
// -1 when every line is one of those and there is at least one section.
qsizetype firstForeignLine(const QStringList& lines, bool& anySection) {
    // anySection also tells the caller whether any section header was seen.
    anySection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            anySection = true;
            continue;
        }
        if (!anySection || !line.contains(u'='))
            return i;
    }
    return -1;
}

} // namespace

QString ConfigurationFileProblem(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return QString();
    const auto tr = [](const char* text) { return QCoreApplication::translate("u_res", text); };
    if (!info.isFile())
        return notAConfiguration(path, tr("not a file"));
    // The size is checked before reading, so a larger file is never loaded. 16 MB gives "larger
    // than 16 MB".
    if (info.size() > kMaxConfigurationSize)
        return notAConfiguration(path, tr("larger than %1 MB").arg(kMaxConfigurationSize / (1024 * 1024)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return notAConfiguration(path, file.errorString());
    const QByteArray bytes = file.readAll();
    const sys::DecodedText decoded = sys::DecodeText(bytes);
    const bool wide =
        decoded.encoding == sys::TextEncoding::Utf16LE || decoded.encoding == sys::TextEncoding::Utf16BE;
    // In UTF-16 zero bytes are a normal part of the code units, so there only a decoded NUL
    // character counts. In other encodings a zero byte marks binary data.
    if ((!wide && bytes.contains('\0')) || decoded.text.contains(QChar(0)))
        return notAConfiguration(path, tr("binary data"));
    bool anySection = false;
    const QStringList lines = sys::SplitLines(decoded.text);
    const qsizetype foreign = firstForeignLine(lines, anySection);
    if (foreign >= 0)
        return notAConfiguration(path, tr("line %1 is no setting").arg(foreign + 1));
    // A file of only blank lines and comments has no section and is refused.
    if (!anySection)
        return notAConfiguration(path, tr("no settings"));
    return QString();
}

} // namespace tp::app
