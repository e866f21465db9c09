/*
 * Divides pixel widths among grid columns. Widths are clamped to limits, shared equally, or scaled
 * in proportion to the available width. Results are cut to whole pixels, so their total can fall a
 * little short of the width available.
 */
#include "xDBGridWidths.h"

#include <algorithm>

namespace tp::grid {

int ClampColumnWidth(int width, int minWidth, int maxWidth, bool useMax) {
    if (width < minWidth)
        return minWidth;
    if (useMax && width > maxWidth)
        return maxWidth;
    return width;
}

QList<int> SameColumnWidths(int count, int available, int minWidth) {
    if (count <= 0)
        return {};
    return QList<int>(count, std::max(minWidth, available / count));
}

QList<int> AutoColumnWidths(const QList<int>& widths, int available, int minWidth) {
    const auto n = static_cast<double>(widths.size());
    double sum = 0;
    for (int w : widths)
        sum += w;
    if (widths.isEmpty() || sum <= 0)
        return widths;
    double factor = available / sum;
    bool aboveMinimumOnly = false;
    if (factor < 1) {
        for (int w : widths) {
            if (w * factor < minWidth) {
                aboveMinimumOnly = true;
                break;
            }
        }
    }
    if (aboveMinimumOnly)
        factor = sum > minWidth * n ? (available - minWidth * n) / (sum - minWidth * n) : 0;
    QList<int> out;
    out.reserve(widths.size());
    for (int w : widths) {
        const double scaled =
            aboveMinimumOnly ? minWidth + (w - minWidth) * std::max(0.0, factor) : w * factor;
        out << std::max(minWidth, static_cast<int>(scaled));
    }
    return out;
}

} // namespace tp::grid
