#pragma once
// TxDBGridPropsForm: the dialog "Table properties" that changes how a data grid looks (lines, colours,
// fonts, row heights, look style, filter controls, column widths and frozen columns); each change acts on
// the grid at once. ShowGridProperties opens it.

#include "xDBDlgBaseForm.h"

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QComboBox;

namespace tp::grid {

class TxDBGrid;
class TxColorBox;

class TxDBGridPropsForm : public TxDBDlgBaseForm {
    Q_OBJECT
public:
    TxDBGridPropsForm(TxDBGrid& grid, bool showColumns, bool showCellConditions, bool showFilterOptions,
                      bool showStyles, QWidget* parent = nullptr);

    // Reads the grid's settings into the controls (the controls' changes do not act meanwhile).
    void FillControls();

    // Tests replace these: a font dialog (true on OK), a colour dialog (invalid on cancel), a yes/no
    // question, and the modal run of the dialogs this one opens (fields, cell conditions).
    std::function<bool(QFont& font)> ChooseFont;
    std::function<QColor(const QColor& current)> ChooseColor;
    std::function<bool(const QString& question)> AskQuestion;
    std::function<int(QDialog&)> RunModal = [](QDialog& window) { return window.exec(); };

private:
    void build(bool showColumns, bool showCellConditions, bool showFilterOptions, bool showStyles);
    void fillColours();
    void enableColourControls();
    void lineChanged();
    void activeRowChanged(bool fromCheck);
    void filteredChanged(bool fromCheck);
    void oddChanged();
    void widthModeChanged(QCheckBox* sender);
    void gradientPanelClick(bool start);
    void editColumns();
    void setConditions();
    void setDefault();
    void showPanelColour(QPushButton* panel, const QColor& color);
    // Runs a change unless the dialog is filling its controls.
    void apply(const std::function<void()>& change);

    TxDBGrid& m_grid;
    QCheckBox* chRowLines = nullptr;
    QCheckBox* chRowLineDot = nullptr;
    TxColorBox* cbColorDataLine = nullptr;
    QCheckBox* chColorActiveRow = nullptr;
    TxColorBox* cbColorActiveRow = nullptr;
    QCheckBox* chActiveRowGradient = nullptr;
    QCheckBox* chColoredOdd = nullptr;
    TxColorBox* cbColorOdd = nullptr;
    QCheckBox* chFontFiltered = nullptr;
    TxColorBox* cbColorFiltered = nullptr;
    QCheckBox* chGradient = nullptr;
    QPushButton* pGradFrom = nullptr;
    QPushButton* pGradTo = nullptr;
    QCheckBox* chTitleFilterBtn = nullptr;
    QCheckBox* chTitleFilterBar = nullptr;
    QCheckBox* chFilterPanel = nullptr;
    QCheckBox* chColorRec = nullptr;
    QPushButton* btColorRec = nullptr;
    QLabel* lRowLines = nullptr;
    QSpinBox* eRowLines = nullptr;
    QSpinBox* eTitleLines = nullptr;
    QComboBox* cbStyle = nullptr;
    TxColorBox* cbBkColor = nullptr;
    QCheckBox* cbAutoWidth = nullptr;
    QCheckBox* cbSameWidth = nullptr;
    QSpinBox* eFixedCols = nullptr;
    TxColorBox* cbColorFixedCol = nullptr;
    QCheckBox* chShowMemoContent = nullptr;
};

// How ShowGridProperties and ShowFieldsDialog run their dialog (modally); tests replace it.
std::function<int(QDialog&)>& GridDialogRunModal();

// Opens the dialog modally over the grid; the program passes true for all four parts.
void ShowGridProperties(TxDBGrid* grid, bool showColumns = true, bool showCellConditions = true,
                        bool showFilterOptions = true, bool showStyles = true, QWidget* parent = nullptr);

} // namespace tp::grid
