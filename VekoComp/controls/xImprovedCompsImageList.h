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

    double MinScaleToResize() const { return m_minScaleToResize; }
    void SetMinScaleToResize(double scale) { m_minScaleToResize = scale; }

    // Adds an image at design size (scaled to the cell when it has another size); returns its index.
    int Add(const QPixmap& image);
    int Count() const { return int(m_design.size()); }
    // The image at the current scale; a null pixmap for an index out of range.
    QPixmap Image(int index) const;
    // The design-size image as loaded.
    QPixmap DesignImage(int index) const;

    QSize DesignSize() const { return m_designSize; }
    // The cell size at the current scale (rounded).
    QSize Size() const;
    double Scale() const { return m_scale; }
    // Rebuilds the scaled images for the window's new scale factor.
    void ChangeScale(double scale);

signals:
    void Changed();

private:
    QPixmap Scaled(const QPixmap& image) const;

    QSize m_designSize;
    double m_minScaleToResize = 1.75;
    double m_scale = 1.0;
    QList<QPixmap> m_design;
    QList<QPixmap> m_scaled;
};

} // namespace tp::controls
