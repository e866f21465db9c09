#pragma once
// The glyphs of the component library's buttons and the program's icon: the desktop theme's icon of a
// standard name (freedesktop naming), else the one shipped in data/icons (Tango icons, public domain),
// compiled in as a resource so every window can use the same set.

#include <QIcon>
#include <QString>

namespace tp::controls {

// The glyph of a standard icon name ("document-open", "process-stop", ...); null when neither the theme
// nor the shipped set has it.
QIcon Glyph(const QString& name);
// The shipped glyph alone, without the theme.
QIcon ShippedGlyph(const QString& name);
// The program's icon.
QIcon ApplicationIcon();

} // namespace tp::controls
