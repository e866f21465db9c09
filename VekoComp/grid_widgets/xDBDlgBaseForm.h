#pragma once
// TxDBDlgBaseForm: the base of the grid's property dialogs: the library's dialog font, and the general
// events on show, activation and close.

#include <QDialog>

class QPushButton;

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

// A link of these dialogs: a flat button with its caption underlined in the link colour (its accessible
// name).
QPushButton* DialogLink(const QString& caption, QWidget* parent);

} // namespace tp::grid
