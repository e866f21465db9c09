#pragma once
// TxDBExportForm: the dialog "Export data" that writes the records of a dataset (the data behind a grid) to a
// text file, a workbook or a SYLK file, with the options of the chosen type; ShowExportDialog opens it.

#include "xDBExport.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QRadioButton;
class QStackedWidget;

namespace tp::controls {
class TxButton;
} // namespace tp::controls
namespace tp::db {
class QueryDataSet;
} // namespace tp::db
namespace tp::grid {
class TxDBGrid;
class TxGridView;
} // namespace tp::grid

namespace tp::exporting {

class TxDBExportForm : public QDialog {
    Q_OBJECT
public:
    enum ExportType { etText = 0, etExcel = 1, etSylk = 2, etTemplate = 3 };

    // sourceGrid: the grid the data is shown in (may be null); its columns are the starting choice of the
    // exported columns, their order and visibility.
    TxDBExportForm(db::QueryDataSet& dataSet, bool setFlt, bool setCol, bool removeTemplate,
                   bool showSelected, bool structOnly, QWidget* parent = nullptr,
                   const grid::TxGridView* sourceGrid = nullptr);

    // How the file is asked for (type's filter, default extension); tests replace it. Empty: cancelled.
    std::function<QString(const QString& filter, const QString& suffix)> AskSaveFile;
    // What the dialog's exports do with a written file and the progress window shown over the dialog: the
    // desktop's (tests replace it).
    ExportDesktop Desktop;

    // "Ok": asks for the file and runs the chosen export; the dialog stays open.
    void OkClick();
    int ExportTypeIndex() const;
    void SetExportType(int type);
    // "Column selection": the fields dialog over the dialog's own copy of the grid.
    void FieldsClick();
    // The anchor of "Set columns according grid": the columns of the source grid (or the dataset's fields)
    // once more.
    void SetDefaultColumns();
    // The exported columns (field names in order) of "Visible columns" or "All columns".
    QStringList ExportedColumns() const;

private:
    void TypeClick();
    void FilterClick();

    db::QueryDataSet& m_dataSet;
    const grid::TxGridView* m_sourceGrid;
    grid::TxDBGrid* gr = nullptr; // the private, invisible copy of the grid whose columns are exported
    bool SetFlt;
    bool SetCol;
    bool StructOnly;

    QGroupBox* rg = nullptr;
    QList<QRadioButton*> m_types;
    QRadioButton* rbSelCol = nullptr;
    QRadioButton* rbAllCol = nullptr;
    controls::TxButton* btFields = nullptr;
    controls::TxButton* btFilter = nullptr;
    QCheckBox* chSelRecOnly = nullptr;
    QStackedWidget* m_pages = nullptr;
    QCheckBox *chFName1 = nullptr, *chFRealName1 = nullptr, *chCol1 = nullptr, *chAdd1 = nullptr;
    QComboBox* cbSeparator = nullptr;
    QCheckBox *chFName2 = nullptr, *chFRealName2 = nullptr, *chSum2 = nullptr, *chAddSheet2 = nullptr,
              *chAdd2 = nullptr, *chCol2 = nullptr, *chBorders2 = nullptr, *chFreezePanes2 = nullptr;
    QComboBox* cbAction = nullptr;
    controls::TxButton* btOk = nullptr;
};

// Opens the dialog modally over the dataset: data selection (a filter) and column selection allowed as given,
// the template type removed when asked, "Selected rows only" shown when asked, titles only when asked.
// Nothing happens when the dataset is not open.
void ShowExportDialog(db::QueryDataSet* dataSet, bool allowDataSelection, bool allowColumnSelection,
                      bool removeTemplate, bool showSelectedRows, bool structureOnly,
                      QWidget* parent = nullptr, const grid::TxGridView* sourceGrid = nullptr);

// Opens written files with the desktop's default program, and prints them where the system has a print
// command (lp), otherwise says so and offers to open the file.
// Opening and printing a written file through the desktop, and the progress window over an owner window.
ExportDesktop DesktopExport(QWidget* owner);

} // namespace tp::exporting
