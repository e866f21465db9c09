#pragma once
// TxButton: a push button showing an image of its image list, taken from a second list (ImagesDisabled)
// while the button is disabled.

#include "xImprovedCompsImageList.h"

#include <QPointer>
#include <QPushButton>

namespace tp::controls {

class TxButton : public QPushButton {
    Q_OBJECT
public:
    explicit TxButton(QWidget* parent = nullptr);
    explicit TxButton(const QString& caption, QWidget* parent = nullptr);

    TxImageListEx* Images() const { return m_images; }
    void SetImages(TxImageListEx* images);
    TxImageListEx* ImagesDisabled() const { return m_imagesDisabled; }
    void SetImagesDisabled(TxImageListEx* images);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);

    // The image the button shows in its current state (null without one).
    QPixmap CurrentImage() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void UpdateIcon();
    void Watch(TxImageListEx* list);

    QPointer<TxImageListEx> m_images;
    QPointer<TxImageListEx> m_imagesDisabled;
    int m_imageIndex = -1;
};

} // namespace tp::controls
