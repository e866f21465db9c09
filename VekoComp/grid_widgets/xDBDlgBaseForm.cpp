/*
 * Base of the grid's property dialogs. It applies the dialog font configured in xDBToolCfg and
 * reports DialogShow, DialogActivate and DialogClose through DoVekoCompGeneralEventSimple.
 * DialogLink builds the flat, underlined link buttons these dialogs use.
 */
#include "xDBDlgBaseForm.h"

#include "VekoCompGlobalCfg.h"

#include <QEvent>
#include <QPushButton>

namespace tp::grid {

TxDBDlgBaseForm::TxDBDlgBaseForm(QWidget* parent) : QDialog(parent) {
    const controls::TxDBToolCfg& cfg = controls::VekoCompConfig().xDBToolCfg;
    QFont dialogFont = font();
    // The configured family comes first, with the current family as fallback; a configured size of
    // zero or less keeps the current point size.
    dialogFont.setFamilies({cfg.xDlg_DefaultFont, dialogFont.family()});
    dialogFont.setPointSize(cfg.xDlg_DefaultSize > 0 ? cfg.xDlg_DefaultSize : dialogFont.pointSize());
    setFont(dialogFont);
}

void TxDBDlgBaseForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    controls::VekoCompConfig().DoVekoCompGeneralEventSimple(this, controls::GeneralEvent::DialogShow);
}

void TxDBDlgBaseForm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // ActivationChange is sent on both gaining and losing activation; isActiveWindow keeps only
    // the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        controls::VekoCompConfig().DoVekoCompGeneralEventSimple(this, controls::GeneralEvent::DialogActivate);
}

QPushButton* DialogLink(const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setAutoDefault(false);
    b->setAccessibleName(caption);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    QFont f = b->font();
    f.setUnderline(true);
    b->setFont(f);
    QPalette pal = b->palette();
    pal.setColor(QPalette::ButtonText, pal.color(QPalette::Link));
    b->setPalette(pal);
    return b;
}

void TxDBDlgBaseForm::done(int result) {
    // The close is reported before QDialog::done hides the dialog, for accept and reject alike.
    controls::VekoCompConfig().DoVekoCompGeneralEventSimple(this, controls::GeneralEvent::DialogClose);
    QDialog::done(result);
}

} // namespace tp::grid
