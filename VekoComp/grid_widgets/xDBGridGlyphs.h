#pragma once
// The grid's glyphs by their index in the component library's glyph array (sort arrows, funnels, the
// title-ex button, the filter bar clear mark, record indicators), drawn as small vector pictures.

#include "VekoCompGlobalCfg.h"

#include <QIcon>
#include <QPixmap>

namespace tp::grid {

// The glyph of an index (GlyphIndex rules) in the look style; a null pixmap for indexes without a picture.
QPixmap GridGlyph(int index, controls::TGlyphLookStyle style = controls::TGlyphLookStyle::glsStandard);
QIcon GridGlyphIcon(int index, controls::TGlyphLookStyle style = controls::TGlyphLookStyle::glsStandard);

} // namespace tp::grid
