#pragma once
// TxDBDlgBaseForm: the base of the grid's property dialogs: the library's dialog font, and the general
// events on show, activation and close.

#include <QDialog>

namespace tp::grid {

class TxDBDlgBaseForm : public QDialog {
    Q_OBJECT
public:
    explicit TxDBDlgBaseForm(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void done(int result) override;
};

} // namespace tp::grid
