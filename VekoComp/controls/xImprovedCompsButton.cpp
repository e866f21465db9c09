/*
 * A push button whose icon is built from two image lists at the same ImageIndex: the normal list
 * supplies the Normal pixmap and the disabled list the Disabled one. Each setter stores its value
 * and rebuilds the icon, and it is rebuilt again whenever either list signals a change or the
 * enabled state changes.
 */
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
    m_images = images;
    Watch(images);
    UpdateIcon();
}

void TxButton::SetImagesDisabled(TxImageListEx* images) {
    m_imagesDisabled = images;
    Watch(images);
    UpdateIcon();
}

void TxButton::SetImageIndex(int index) {
    m_imageIndex = index;
    UpdateIcon();
}

// UniqueConnection keeps a list that is set again, or set as both lists, from rebuilding the icon
// twice per change.
void TxButton::Watch(TxImageListEx* list) {
    if (list)
        connect(list, &TxImageListEx::Changed, this, &TxButton::UpdateIcon, Qt::UniqueConnection);
}

QPixmap TxButton::CurrentImage() const {
    // When disabled without a disabled list, the normal list's image is returned.
    TxImageListEx* list = !isEnabled() && m_imagesDisabled ? m_imagesDisabled.data() : m_images.data();
    return list ? list->Image(m_imageIndex) : QPixmap();
}

void TxButton::UpdateIcon() {
    // Without image lists the button keeps the icon it was given.
    if (!m_images && !m_imagesDisabled)
        return;
    QIcon icon;
    if (m_images)
        icon.addPixmap(m_images->Image(m_imageIndex), QIcon::Normal);
    if (m_imagesDisabled)
        icon.addPixmap(m_imagesDisabled->Image(m_imageIndex), QIcon::Disabled);
    setIcon(icon);
    // The icon size follows the normal list; with only a disabled list the size stays as it was.
    if (m_images)
        setIconSize(m_images->Size());
    update();
}

void TxButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange)
        UpdateIcon();
    QPushButton::changeEvent(event);
}

} // namespace tp::controls
