#pragma once
// TxImageListEx: an image list that keeps its images at design size and rescales itself when the window's
// scale changes (smooth resampling from MinScaleToResize on, else the design image centred in the cell).

#include <QList>
#include <QObject>
#include <QPixmap>

namespace tp::controls {

class TxImageListEx : public QObject {
    Q_OBJECT
public:
    explicit TxImageListEx(QSize designSize = QSize(16, 16), QObject* parent = nullptr);

    double MinScaleToResize() const { return minScaleToResize_; }
    void SetMinScaleToResize(double scale) { minScaleToResize_ = scale; }

    // Adds an image at design size (scaled to the cell when it has another size); returns its index.
    int Add(const QPixmap& image);
    int Count() const { return int(design_.size()); }
    // The image at the current scale; a null pixmap for an index out of range.
    QPixmap Image(int index) const;
    // The design-size image as loaded.
    QPixmap DesignImage(int index) const;

    QSize DesignSize() const { return designSize_; }
    // The cell size at the current scale (rounded).
    QSize Size() const;
    double Scale() const { return scale_; }
    // Rebuilds the scaled images for the window's new scale factor.
    void ChangeScale(double scale);

signals:
    void Changed();

private:
    QPixmap Scaled(const QPixmap& image) const;

    QSize designSize_;
    double minScaleToResize_ = 1.75;
    double scale_ = 1.0;
    QList<QPixmap> design_;
    QList<QPixmap> scaled_;
};

} // namespace tp::controls
