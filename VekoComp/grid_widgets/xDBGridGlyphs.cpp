/*
 * Draws each grid glyph on demand with QPainter on a fresh transparent pixmap of fixed size, and
 * GridGlyph maps glyph indexes to these drawings. Any look style other than glsStandard selects
 * the flat variant of the sort arrow and the funnel; the other glyphs ignore the style. Indexes
 * without a case give a null pixmap, and GridGlyphIcon wraps whatever GridGlyph returns into an
 * icon.
 */
#include "xDBGridGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace tp::grid {

namespace {

QPixmap canvas(int w, int h) {
    QPixmap pm(w, h);
    // A new QPixmap has undefined contents, so it is filled transparent and only the drawn shape
    // shows.
    pm.fill(Qt::transparent);
    return pm;
}

QPixmap sortArrow(bool desc, bool flat) {
    QPixmap pm = canvas(9, 9);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel coordinates put the antialiased one-pixel outline on pixel centres.
    const QPolygonF up{{0.5, 7.5}, {8.5, 7.5}, {4.5, 1.5}};
    const QPolygonF down{{0.5, 1.5}, {8.5, 1.5}, {4.5, 7.5}};
    p.setPen(QPen(flat ? QColor(0x30, 0x30, 0x30) : QColor(0x40, 0x60, 0x90), 1));
    p.setBrush(flat ? QColor(0x30, 0x30, 0x30) : QColor(0x70, 0x98, 0xd0));
    p.drawPolygon(desc ? down : up);
    return pm;
}

QPixmap funnel(bool active, bool flat) {
    QPixmap pm = canvas(12, 12);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Traces a wide top edge that narrows to a short stem. An active funnel is filled; an inactive
    // flat one is left transparent inside.
    QPainterPath path;
    path.moveTo(1, 1.5);
    path.lineTo(11, 1.5);
    path.lineTo(7, 6.5);
    path.lineTo(7, 10.5);
    path.lineTo(5, 11.5);
    path.lineTo(5, 6.5);
    path.closeSubpath();
    const QColor line = flat ? QColor(0x30, 0x30, 0x30) : QColor(0x50, 0x50, 0x50);
    p.setPen(QPen(line, 1));
    p.setBrush(active ? QColor(0x20, 0x60, 0xe0) : (flat ? Qt::transparent : QColor(0xe8, 0xe8, 0xe8)));
    p.drawPath(path);
    return pm;
}

QPixmap titleEx(bool filtered) {
    QPixmap pm = canvas(12, 12);
    QPainter p(&pm);
    p.setPen(QColor(0x50, 0x50, 0x50));
    p.setBrush(filtered ? QColor(0x20, 0x60, 0xe0) : QColor(0xf8, 0xf8, 0xf8));
    p.drawRect(1, 1, 10, 10);
    p.drawLine(1, 4, 11, 4);
    p.drawLine(5, 4, 5, 11);
    return pm;
}

QPixmap clearMark(bool active) {
    QPixmap pm = canvas(10, 10);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(active ? QColor(0xc0, 0x20, 0x20) : QColor(0x80, 0x80, 0x80), 1.6));
    p.drawLine(QPointF(2, 2), QPointF(8, 8));
    p.drawLine(QPointF(8, 2), QPointF(2, 8));
    return pm;
}

// The active row shows a triangle and a selected row a dot; when both apply, the dot moves left to
// x 2.5 over the triangle. With neither, the pixmap stays empty.
QPixmap indicator(bool selected, bool active) {
    QPixmap pm = canvas(8, 10);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (active) {
        p.setBrush(QColor(0x20, 0x20, 0x20));
        p.drawPolygon(QPolygonF{{1, 1}, {7, 5}, {1, 9}});
    }
    if (selected) {
        p.setBrush(QColor(0x20, 0x60, 0xe0));
        p.drawEllipse(QPointF(active ? 2.5 : 4, 5), 2, 2);
    }
    return pm;
}

// A memo cell's mark: a page, with lines of text when the memo holds any.
QPixmap memoMark(bool empty) {
    QPixmap pm = canvas(12, 12);
    QPainter p(&pm);
    p.setPen(QColor(0x60, 0x60, 0x60));
    p.setBrush(QColor(0xfc, 0xfc, 0xfc));
    p.drawRect(1, 0, 9, 11);
    if (!empty) {
        p.setPen(QColor(0x20, 0x40, 0x90));
        // Draws four text lines, at y 3, 5, 7 and 9.
        for (int y = 3; y <= 9; y += 2)
            p.drawLine(3, y, 8, y);
    }
    return pm;
}

} // namespace

// Examples: 0 and 1 are the ascending and descending arrows; 4–6 draw an empty page and 7–9 a page
// with lines; 17 is the filtered title-ex button; 25 is the active funnel; 27 is the active clear
// mark.
QPixmap GridGlyph(int index, controls::TGlyphLookStyle style) {
    const bool flat = style != controls::TGlyphLookStyle::glsStandard;
    switch (index) {
    case 0:
    case 1:
        return sortArrow(index == 1, flat);
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        return memoMark(index < 7);
    case 16:
    case 17:
        return titleEx(index == 17);
    // Record indicators: 18 is active only, 22 is selected only and 23 is both.
    case 18:
        return indicator(false, true);
    case 22:
        return indicator(true, false);
    case 23:
        return indicator(true, true);
    case 24:
    case 25:
        return funnel(index == 25, flat);
    case 26:
    case 27:
        return clearMark(index == 27);
    default:
        return {};
    }
}

QIcon GridGlyphIcon(int index, controls::TGlyphLookStyle style) {
    return QIcon(GridGlyph(index, style));
}

} // namespace tp::grid
