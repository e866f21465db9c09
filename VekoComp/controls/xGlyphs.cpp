#include "xGlyphs.h"

#include <QFile>

namespace tp::controls {

QIcon ShippedGlyph(const QString& name) {
    QIcon icon;
    for (const char* size : {"16x16", "22x22", "32x32"}) {
        const QString path = QStringLiteral(":/icons/%1/%2.png").arg(QLatin1String(size), name);
        if (QFile::exists(path))
            icon.addFile(path);
    }
    return icon;
}

QIcon Glyph(const QString& name) {
    // A theme may list an icon it cannot draw here (a scalable one without the image plugin for it).
    const QIcon themed = QIcon::fromTheme(name);
    if (!themed.isNull() && !themed.pixmap(QSize(16, 16)).isNull())
        return themed;
    return ShippedGlyph(name);
}

QIcon ApplicationIcon() {
    return ShippedGlyph(QStringLiteral("tallyport"));
}

} // namespace tp::controls
