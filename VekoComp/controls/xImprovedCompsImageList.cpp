#include "xImprovedCompsImageList.h"

#include "xComponentEvents.h"

#include <QPainter>
#include <cmath>

namespace tp::controls {

TxImageListEx::TxImageListEx(QSize designSize, QObject* parent) : QObject(parent), designSize_(designSize) {
    ReportComponentCreated(this);
}

int TxImageListEx::Add(const QPixmap& image) {
    const QPixmap cell = image.size() == designSize_
                             ? image
                             : image.scaled(designSize_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    design_.append(cell);
    scaled_.append(Scaled(cell));
    emit Changed();
    return int(design_.size()) - 1;
}

QPixmap TxImageListEx::Image(int index) const {
    return index >= 0 && index < scaled_.size() ? scaled_[index] : QPixmap();
}

QPixmap TxImageListEx::DesignImage(int index) const {
    return index >= 0 && index < design_.size() ? design_[index] : QPixmap();
}

QSize TxImageListEx::Size() const {
    return QSize(int(std::lround(designSize_.width() * scale_)),
                 int(std::lround(designSize_.height() * scale_)));
}

void TxImageListEx::ChangeScale(double scale) {
    if (scale <= 0 || scale == scale_)
        return;
    scale_ = scale;
    scaled_.clear();
    for (const QPixmap& image : design_)
        scaled_.append(Scaled(image));
    emit Changed();
}

QPixmap TxImageListEx::Scaled(const QPixmap& image) const {
    const QSize size = Size();
    if (size == image.size())
        return image;
    if (scale_ >= minScaleToResize_)
        return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap cell(size);
    cell.fill(Qt::transparent);
    QPainter painter(&cell);
    painter.drawPixmap((size.width() - image.width()) / 2, (size.height() - image.height()) / 2, image);
    return cell;
}

} // namespace tp::controls
