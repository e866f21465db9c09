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

namespace tp::exporting {

class TxDBExportForm : public QDialog {
    Q_OBJECT
public:
    enum ExportType { etText = 0, etExcel = 1, etSylk = 2, etTemplate = 3 };

    TxDBExportForm(db::QueryDataSet& dataSet, bool setFlt, bool setCol, bool removeTemplate,
                   bool showSelected, bool structOnly, QWidget* parent = nullptr);

    // How the file is asked for (type's filter, default extension); tests replace it. Empty: cancelled.
    std::function<QString(const QString& filter, const QString& suffix)> AskSaveFile;

    // "Ok": asks for the file and runs the chosen export; the dialog stays open.
    void OkClick();
    int ExportTypeIndex() const;
    void SetExportType(int type);

private:
    void TypeClick();
    void FilterClick();

    db::QueryDataSet& m_dataSet;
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
                      QWidget* parent = nullptr);

// Opens written files with the desktop's default program, and prints them where the system has a print
// command (lp), otherwise says so and offers to open the file.
void InstallDesktopActionAfter();

} // namespace tp::exporting
