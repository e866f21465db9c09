#pragma once
// TxLoadwellWindow: the import wizard window "Import of records", a view over the import engine
// (TxLoadwellForm). Five pages without visible tabs — loading, mapping, check and run, errors, update log —
// are walked with "Previous" and "Next"; what the operator sets is written into the engine's controls at
// once.

#include "xLoadwell.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class QTabWidget;

namespace tp::controls {
class TxButton;
class TxHTMLLabel;
} // namespace tp::controls
namespace tp::db {
class DataSetModel;
class QueryDataSet;
} // namespace tp::db
namespace tp::grid {
class TxDBGrid;
} // namespace tp::grid
namespace tp::propsave {
class ModelForm;
class TPropSaveFile;
class TPropSaveMain;
} // namespace tp::propsave

namespace tp::import {

class TxLoadwellForm;

class TxLoadwellWindow : public QDialog {
    Q_OBJECT
public:
    enum Page { pgLoading = 0, pgMapping = 1, pgCheck = 2, pgErrors = 3, pgUpdateLog = 4 };

    // The window over the engine; boundsFile (may be null) keeps the window's bounds.
    TxLoadwellWindow(TxLoadwellForm& engine, propsave::TPropSaveFile* boundsFile, QWidget* parent = nullptr);
    ~TxLoadwellWindow() override;

    int PageIndex() const;

    // How "Select file" and "New connection" ask the operator; tests replace them.
    std::function<QString()> AskSourceFile;
    std::function<bool(QString& connectionString)> AskConnectionString;

    // The operator's steps, as the buttons and anchors run them; failures are shown in an error box.
    void OpenSourceFile(const QString& fileName);
    void NewConnection();
    void ChooseTable(const QString& table);
    void LoadData();
    void NextClick();
    void PreviousClick();
    void RunImportClick();
    void SaveSettingsClick();
    void AnchorClick(const QString& name);

    // The first activation in design mode: the stored source is opened again.
    void ReopenStoredSource();

    // The import and compare boxes of the mapping rows, in field order.
    QComboBox* ImportBox(int row) const;
    QComboBox* CompareBox(int row) const;
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    // The value of a <VAR> parameter of the result panels ("sum", "add", ...).
    QString Parameter(const QString& name) const;
    bool FinalResultVisible() const;
    bool CompareRowsVisible() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct RowWidgets {
        QLineEdit* importName = nullptr;
        QComboBox* importBox = nullptr;
        QLineEdit* compareName = nullptr;
        QComboBox* compareBox = nullptr;
    };

    QWidget* BuildLoadingPage();
    QWidget* BuildMappingPage();
    QWidget* BuildCheckPage();
    QWidget* BuildListPage(const QString& heading, QPlainTextEdit*& list, const char* saveName,
                           const QString& fileName);
    grid::TxDBGrid* NewGrid(const char* name, db::DataSetModel* model);
    controls::TxHTMLLabel* NewLabel(const char* name, const QString& caption);
    void BuildPopupMenu();

    void SetPage(int page);
    void ShowError(const std::exception& error);
    void ShowSource();
    // Runs a step on the source; a failure is shown in an error box. The page shows the source afterwards.
    void RunSourceStep(const std::function<void()>& step);
    void ShowRows();
    void ShowTypeOfImport();
    void ShowResults();
    void ShowLists();
    void RefreshGrids();
    void LayoutRows();
    // OnChangeSort of the grids: sorts the dataset, and the other grid over it shows the sort too.
    void ChangeSort(grid::TxDBGrid* sender, db::QueryDataSet& ds, const QString& names, bool desc,
                    bool& accept);
    // The grids over the grid's data are told that its filter changed.
    void FilterChanged(grid::TxDBGrid* grid);
    void RefreshGrid(grid::TxDBGrid* grid);
    grid::TxDBGrid* PopupGrid() const;
    // The dataset a grid shows: the source or the destination.
    db::QueryDataSet* DataSetOf(const grid::TxDBGrid* grid) const;
    void FilterBySelection();
    void EnterFilter(grid::TxDBGrid* grid);
    void SwitchFilter(grid::TxDBGrid* grid);
    void MoveRows(bool down);
    int FocusedImportRow() const;
    void SaveList(const QStringList& lines, const QString& fileName);

    TxLoadwellForm& m_engine;
    bool m_activated = false;
    bool m_filling = false;

    std::unique_ptr<propsave::ModelForm> m_boundsForm;
    std::unique_ptr<propsave::TPropSaveMain> m_boundsSaver;

    QStackedWidget* m_pages = nullptr;
    controls::TxButton* btPrev = nullptr;
    controls::TxButton* btNext = nullptr;
    controls::TxButton* btClose = nullptr;

    // Loading page.
    QLabel* lFile = nullptr;
    QComboBox* cbTable = nullptr;
    QLineEdit* eSelectCmd = nullptr;
    QTabWidget* pcData = nullptr;
    QPlainTextEdit* mConInfo = nullptr;
    grid::TxDBGrid* grImp = nullptr;

    // Mapping page.
    grid::TxDBGrid* grData = nullptr;
    grid::TxDBGrid* grImp2 = nullptr;
    QTabWidget* pcSetting = nullptr;
    QScrollArea* sb1 = nullptr;
    QScrollArea* sb2 = nullptr;
    QWidget* pnlCompare = nullptr;
    controls::TxHTMLLabel* lblFieldsHead = nullptr;
    controls::TxHTMLLabel* lblCompareHead = nullptr;
    std::vector<RowWidgets> m_rows;
    QPlainTextEdit* mVal = nullptr;
    QCheckBox* chUseValAddOnly = nullptr;
    QPlainTextEdit* mCalc = nullptr;
    QGroupBox* rgTyp = nullptr;
    QList<QRadioButton*> m_types;

    // Check page.
    QWidget* pnlResult = nullptr;
    QList<controls::TxHTMLLabel*> m_parameterLabels;
    QCheckBox* chBackup = nullptr;
    controls::TxButton* btRun = nullptr;
    controls::TxButton* btSaveSetting = nullptr;

    // Lists.
    QPlainTextEdit* mErr = nullptr;
    QPlainTextEdit* mUpdLog = nullptr;

    db::DataSetModel* m_impModel = nullptr;
    db::DataSetModel* m_destModel = nullptr;
    QMenu* m_popup = nullptr;
    grid::TxDBGrid* m_lastGrid = nullptr;
    int m_focusedRow = -1;
};

// The engine's design mode as this window: shown modally over the engine.
DesignModeHandler ImportWizard();

} // namespace tp::import
