#pragma once
// The arithmetic of automatic column widths: clamping, shared and proportional widths over the width
// available. No widget: the grid measures, this divides.

#include <QList>

namespace tp::grid {

enum class TColumnWidth {
    cwNone,
    cwDefaultWidth,
    cwSameWidth,
    cwAutoWidth,
    cwDataWidth,
    cwLabelWidth,
    cwDataLabelWidth,
    cwHideEmptyCol
};

// Below minWidth becomes minWidth; above maxWidth becomes maxWidth when useMax.
int ClampColumnWidth(int width, int minWidth, int maxWidth, bool useMax);
// cwSameWidth: each of count columns gets available / count, at least minWidth.
QList<int> SameColumnWidths(int count, int available, int minWidth);
// cwAutoWidth: the widths scaled to fill the available width; when shrinking would put a column under the
// minimum, every column keeps the minimum and only the part above it scales. Whole pixels, at least minWidth.
QList<int> AutoColumnWidths(const QList<int>& widths, int available, int minWidth);

} // namespace tp::grid
