#pragma once
// TxDBFieldsForm: the dialog "Fields selection and properties" over a grid's columns or a dataset's
// fields: which are shown (at once), their order (grids), and per item the colour, font, alignment,
// caption, size and format, used with "Use". ShowFieldsDialog opens it.

#include "xDBDlgBaseForm.h"
#include "xDBFieldsList.h"

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace tp::db {
class Field;
class QueryDataSet;
} // namespace tp::db

namespace tp::grid {

class TxDBGrid;
class TxColorBox;

class TxDBFieldsForm : public TxDBDlgBaseForm {
    Q_OBJECT
public:
    // Works on the grid's columns when a grid is given, else on the dataset's fields. rowHeaderMode: -1 no
    // row-header item, 1 one, 0 as the global SetFixedCol says.
    TxDBFieldsForm(TxDBGrid* grid, db::QueryDataSet* dataSet, int rowHeaderMode, QWidget* parent = nullptr);
    ~TxDBFieldsForm() override;

    const TFieldsList& List() const { return m_list; }
    // Selects an item as a click does (asking about changes not yet used); false when Cancel kept the shown
    // item.
    bool SelectItem(int item);
    // Moves the selected item by a step (Up, Down, Ctrl+Up, Ctrl+Down) or onto another item (a drop).
    void MoveSelected(int step);
    void DropOn(int from, int to);
    // "Use": the shown properties go to the column or field.
    void UseChanges();

    // Tests replace these: "Use changes?" (Yes, No, Cancel), a yes/no question and a font dialog.
    std::function<TUseAnswer()> AskUseChanges;
    std::function<bool(const QString& question)> AskQuestion;
    std::function<bool(QFont& font)> ChooseFont;

protected:
    void reject() override;

private:
    void build();
    void fillList();
    void showProperties();
    void changed();
    void refreshPreview();
    void setDefault();
    db::Field* shownField() const;
    int shownColumn() const;
    Qt::Alignment chosenAlignment() const;

    TxDBGrid* m_grid;
    db::QueryDataSet* m_dataSet;
    std::unique_ptr<TFieldsTarget> m_target;
    TFieldsList m_list;
    QFont m_font;
    bool m_fontChanged = false;
    bool m_filling = false;

    QListWidget* lbLabels = nullptr;
    QPushButton* btUp = nullptr;
    QPushButton* btDown = nullptr;
    QPushButton* btAll = nullptr;
    QGroupBox* gb = nullptr;
    QPushButton* btFont = nullptr;
    QLabel* lColor = nullptr;
    TxColorBox* cbColor = nullptr;
    QRadioButton* rbLeft = nullptr;
    QRadioButton* rbRight = nullptr;
    QRadioButton* rbCenter = nullptr;
    QLineEdit* eCaption = nullptr;
    QSpinBox* enWidth = nullptr;
    QLabel* lFormat = nullptr;
    QComboBox* cbFormat = nullptr;
    QLabel* lTest = nullptr;
    QPushButton* btApply = nullptr;
    QPushButton* btDefault = nullptr;
};

// The display formats offered for columns and fields, in the dialog's order.
QStringList FieldDisplayFormats();

// Opens the dialog modally over a grid's columns or a dataset's fields; nothing happens unless the dataset
// exists and is open.
void ShowFieldsDialog(TxDBGrid* grid, int rowHeaderMode = 0, QWidget* parent = nullptr);
void ShowFieldsDialog(db::QueryDataSet* dataSet, QWidget* parent = nullptr);

} // namespace tp::grid
