/*
 * Keeps two parallel lists: the cells as added at design size, and their copies at the current
 * scale. Add appends to both lists and ChangeScale rebuilds the scaled list from the design list,
 * and each emits Changed afterwards. Below MinScaleToResize a scaled cell is the unresampled
 * design image centred on a transparent canvas of the new size.
 */
#include "xImprovedCompsImageList.h"

#include "xComponentEvents.h"

#include <QPainter>
#include <cmath>

namespace tp::controls {

TxImageListEx::TxImageListEx(QSize designSize, QObject* parent) : QObject(parent), m_designSize(designSize) {
    ReportComponentCreated(this);
}

int TxImageListEx::Add(const QPixmap& image) {
    const QPixmap cell = image.size() == m_designSize
                             ? image
                             : image.scaled(m_designSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_design.append(cell);
    m_scaled.append(Scaled(cell));
    emit Changed();
    return int(m_design.size()) - 1;
}

QPixmap TxImageListEx::Image(int index) const {
    return index >= 0 && index < m_scaled.size() ? m_scaled[index] : QPixmap();
}

QPixmap TxImageListEx::DesignImage(int index) const {
    return index >= 0 && index < m_design.size() ? m_design[index] : QPixmap();
}

// Each side is rounded on its own: a 16x16 design at scale 1.25 gives 20x20, and at 1.5 gives
// 24x24.
QSize TxImageListEx::Size() const {
    return QSize(int(std::lround(m_designSize.width() * m_scale)),
                 int(std::lround(m_designSize.height() * m_scale)));
}

void TxImageListEx::ChangeScale(double scale) {
    // A non-positive or unchanged scale returns early, with no rebuild and no Changed signal.
    if (scale <= 0 || scale == m_scale)
        return;
    m_scale = scale;
    m_scaled.clear();
    for (const QPixmap& image : m_design)
        m_scaled.append(Scaled(image));
    emit Changed();
}

QPixmap TxImageListEx::Scaled(const QPixmap& image) const {
    const QSize size = Size();
    if (size == image.size())
        return image;
    // With the default minimum of 1.75, scale 2.0 resamples 16x16 to 32x32, while scale 1.5 draws
    // the 16x16 image at offset (4,4) in a 24x24 cell. Below scale 1 the offsets are negative and
    // the image is cropped around its centre.
    if (m_scale >= m_minScaleToResize)
        return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap cell(size);
    cell.fill(Qt::transparent);
    QPainter painter(&cell);
    painter.drawPixmap((size.width() - image.width()) / 2, (size.height() - image.height()) / 2, image);
    return cell;
}

} // namespace tp::controls
