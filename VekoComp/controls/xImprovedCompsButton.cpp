#include "xImprovedCompsButton.h"

#include "xComponentEvents.h"
#include "xImprovedCompsImageList.h"

#include <QEvent>

namespace tp::controls {

TxButton::TxButton(QWidget* parent) : TxButton(QString(), parent) {}

TxButton::TxButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    ReportComponentCreated(this);
}

void TxButton::SetImages(TxImageListEx* images) {
    images_ = images;
    Watch(images);
    UpdateIcon();
}

void TxButton::SetImagesDisabled(TxImageListEx* images) {
    imagesDisabled_ = images;
    Watch(images);
    UpdateIcon();
}

void TxButton::SetImageIndex(int index) {
    imageIndex_ = index;
    UpdateIcon();
}

void TxButton::Watch(TxImageListEx* list) {
    if (list)
        connect(list, &TxImageListEx::Changed, this, &TxButton::UpdateIcon, Qt::UniqueConnection);
}

QPixmap TxButton::CurrentImage() const {
    TxImageListEx* list = !isEnabled() && imagesDisabled_ ? imagesDisabled_.data() : images_.data();
    return list ? list->Image(imageIndex_) : QPixmap();
}

void TxButton::UpdateIcon() {
    // Without image lists the button keeps the icon it was given.
    if (!images_ && !imagesDisabled_)
        return;
    QIcon icon;
    if (images_)
        icon.addPixmap(images_->Image(imageIndex_), QIcon::Normal);
    if (imagesDisabled_)
        icon.addPixmap(imagesDisabled_->Image(imageIndex_), QIcon::Disabled);
    setIcon(icon);
    if (images_)
        setIconSize(images_->Size());
    update();
}

void TxButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange)
        UpdateIcon();
    QPushButton::changeEvent(event);
}

} // namespace tp::controls
