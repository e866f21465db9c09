/*
 * Reads a group box child's position line into a placement and computes the child's new rectangle
 * from it. Parse splits the semicolon-separated fields into a TChildCompPos. ChildAutoBounds takes
 * that placement, the box's spacing settings, the client area and the child's current bounds, all
 * in the same coordinates, and returns the moved or stretched rectangle. The two functions share
 * no state, so each child is parsed and placed on its own.
 */
#include "xImprovedCompsAutoResize.h"

namespace tp::controls {

TChildCompPos TChildCompPos::Parse(const QString& value) {
    const QStringList fields = value.split(u';');
    // Fields past the end read as empty text, so a short line such as "R" leaves every number 0
    // and the vertical placement at gbhaNothing.
    auto field = [&fields](int i) { return i < fields.size() ? fields[i].trimmed() : QString(); };
    auto number = [&field](int i) { return field(i).toInt(); };
    TChildCompPos pos;
    const QString v = field(0).toUpper();
    if (v == QLatin1String("C"))
        pos.V = TGroupBoxVAlign::gbvaColumn;
    else if (v == QLatin1String("CL"))
        pos.V = TGroupBoxVAlign::gbvaColumnLeft;
    else if (v == QLatin1String("CR"))
        pos.V = TGroupBoxVAlign::gbvaColumnRight;
    else if (v == QLatin1String("L"))
        pos.V = TGroupBoxVAlign::gbvaLeft;
    else if (v == QLatin1String("R"))
        pos.V = TGroupBoxVAlign::gbvaRight;
    else if (v == QLatin1String("E"))
        pos.V = TGroupBoxVAlign::gbvaExpand;
    pos.From = number(1);
    pos.To = number(2);
    pos.ReduceWidth = number(3);
    const QString h = field(4).toUpper();
    if (h == QLatin1String("E"))
        pos.H = TGroupBoxHAlign::gbhaExpand;
    else if (h == QLatin1String("B"))
        pos.H = TGroupBoxHAlign::gbhaBottom;
    pos.ReduceHeight = number(5);
    return pos;
}

std::optional<QRect> ChildAutoBounds(const TChildCompPos& pos, const TAutoResizeChild& s, const QRect& client,
                                     const QRect& current) {
    const int clientRight = client.left() + client.width();
    const int clientBottom = client.top() + client.height();
    int left = current.left();
    int top = current.top();
    int right = left + current.width();
    int bottom = top + current.height();
    const int width = current.width();
    const int height = current.height();

    switch (pos.V) {
    case TGroupBoxVAlign::gbvaColumn:
    case TGroupBoxVAlign::gbvaColumnLeft:
    case TGroupBoxVAlign::gbvaColumnRight:
        // To is the number of equal columns and From the 1-based column the child starts in; any
        // other combination leaves left and right as they are. Example: client left 0, width 200,
        // BorderSpacing 8, ColSpacing 4, From 2, To 3 gives available 200-16-8 = 176, left
        // 8+4+176/3 = 70, right 70+58 = 128.
        if (pos.From >= 1 && pos.To >= 1 && pos.To >= pos.From) {
            const int available = clientRight - client.left() - 2 * s.BorderSpacing - s.BorderLeftAddSpacing -
                                  s.ColSpacing * (pos.To - 1);
            left = client.left() + s.BorderSpacing + s.BorderLeftAddSpacing + s.ColSpacing * (pos.From - 1) +
                   (pos.From - 1) * available / pos.To;
            right = left + available / pos.To - pos.ReduceWidth;
            // CL keeps the child's own width from the column's left edge, and CR keeps it against
            // the column's right edge.
            if (pos.V == TGroupBoxVAlign::gbvaColumnLeft)
                right = left + width;
            else if (pos.V == TGroupBoxVAlign::gbvaColumnRight)
                left = right - width;
        }
        break;
    case TGroupBoxVAlign::gbvaLeft:
        left = client.left() + s.BorderSpacing + s.BorderLeftAddSpacing;
        right = left + width;
        break;
    case TGroupBoxVAlign::gbvaRight:
        right = clientRight - s.BorderSpacing - pos.ReduceWidth;
        left = right - width;
        break;
    case TGroupBoxVAlign::gbvaExpand:
        right = clientRight - s.BorderSpacing - pos.ReduceWidth;
        break;
    case TGroupBoxVAlign::gbvaNothing:
        break;
    }
    // Any vertical placement stretches the bottom to the client bottom less BorderSpacing and
    // ReduceHeight; only B also moves the top to keep the child's height.
    if (pos.H != TGroupBoxHAlign::gbhaNothing) {
        bottom = clientBottom - s.BorderSpacing - pos.ReduceHeight;
        if (pos.H == TGroupBoxHAlign::gbhaBottom)
            top = bottom - height;
    }
    // A ReduceWidth or ReduceHeight larger than the space, or a child already past the edge, gives
    // no rectangle instead of an inverted one.
    if (top >= bottom || left >= right)
        return std::nullopt;
    return QRect(left, top, right - left, bottom - top);
}

} // namespace tp::controls
