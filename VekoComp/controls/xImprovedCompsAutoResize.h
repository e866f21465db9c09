#pragma once
// The child layout of a group box: position lines "Name=V;From;To;ReduceWidth;H;ReduceHeight" that keep
// a child at the right edge, stretch it to an edge or put it into one of equal columns.

#include <QRect>
#include <QStringList>
#include <optional>

namespace tp::controls {

// Horizontal placement: "0", "C", "CL", "CR", "L", "R", "E".
enum class TGroupBoxVAlign {
    gbvaNothing,
    gbvaColumn,
    gbvaColumnLeft,
    gbvaColumnRight,
    gbvaLeft,
    gbvaRight,
    gbvaExpand
};
// Vertical placement: "0", "E", "B".
enum class TGroupBoxHAlign { gbhaNothing, gbhaExpand, gbhaBottom };

struct TChildCompPos {
    TGroupBoxVAlign V = TGroupBoxVAlign::gbvaNothing;
    int From = 0;
    int To = 0;
    int ReduceWidth = 0;
    TGroupBoxHAlign H = TGroupBoxHAlign::gbhaNothing;
    int ReduceHeight = 0;

    // Reads "V;From;To;ReduceWidth;H;ReduceHeight": unknown letters give "0", unreadable numbers 0,
    // further fields are ignored.
    static TChildCompPos Parse(const QString& value);
};

struct TAutoResizeChild {
    bool AutoResizeActive = false;
    int AutoResizeDelay = 100; // ms; 0 or less: at once
    bool AutoSetTabOrder = true;
    int ColSpacing = 4;
    int RowSpacing = 4;
    int BorderSpacing = 8;
    int BorderLeftAddSpacing = 0;
    QStringList ColWidthsPercent;
    QStringList RowHeightsPercent;
    QStringList ChildCompsPos; // Name=V;From;To;ReduceWidth;H;ReduceHeight
};

// The new bounds of a child with the given current bounds inside the client area, or nothing when the
// result would be empty.
std::optional<QRect> ChildAutoBounds(const TChildCompPos& pos, const TAutoResizeChild& settings,
                                     const QRect& client, const QRect& current);

} // namespace tp::controls
