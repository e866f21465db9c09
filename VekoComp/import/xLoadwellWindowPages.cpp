/*
 * Builds the wizard's pages: loading the source (file, table, query, connection log, source grid),
 * mapping fields (destination and source grids, field lists, fixed values, calculations, import
 * type), checking and running the import (expected and final counts, backup, run, save settings),
 * the two list pages, and the grids' shared popup menu. Every widget gets an object name through
 * named, and HTML labels send their anchor names to AnchorClick. Edits on the mapping page go into
 * m_engine's components unless m_filling is set, so that values the window writes into its own
 * controls are not echoed back. BuildPopupMenu adds its actions to grImp, grData and grImp2, so it
 * has to run after the loading and mapping pages have created those grids.
 */
#include "xLoadwellWindow.h"

#include "xLoadwellWindowParts.h"

#include "AppDir.h"
#include "Connection.h"
#include "ConnectionStringEditor.h"
#include "DataSetModel.h"
#include "Field.h"
#include "Messages.h"
#include "PropSaveMainController.h"
#include "PropSaveMainModel.h"
#include "QueryDataSet.h"
#include "ShellOpen.h"
#include "TextFile.h"
#include "VekoCompGlobalCfg.h"
#include "xDBExportForm.h"
#include "xDBFieldsForm.h"
#include "xDBFindForm.h"
#include "xDBGrid.h"
#include "xDBGridPropsForm.h"
#include "xHTMLLabel.h"
#include "xImprovedCompsButton.h"
#include "xLoadwell.h"
#include "xLoadwell_strings.h"
#include "xProgress.h"
#include "xdbtool.h"
#include "xdbtool_ADO.h"
#include "xdbtool_ADO_grid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tp::import {

// The pages of the wizard window and their controls, built once when the window is made.

using namespace wizard;
using controls::TxButton;
using controls::TxHTMLLabel;

// Anchor clicks pass the anchor's NAME (Open, NewUdl, Load, ExpStruct and so on) to AnchorClick,
// which tells the links apart only by that name; the label itself is ignored.
TxHTMLLabel* TxLoadwellWindow::NewLabel(const char* name, const QString& caption) {
    auto* label = named<TxHTMLLabel>(name, caption);
    label->OnAnchorClick = [this](TxHTMLLabel*, const QString& link) { AnchorClick(link); };
    return label;
}

// The model is not owned per grid: grImp and grImp2 are both given m_impModel, so they show the
// same source rows.
grid::TxDBGrid* TxLoadwellWindow::NewGrid(const char* name, db::DataSetModel* model) {
    auto* grid = named<grid::TxDBGrid>(name);
    grid->setModel(model);
    grid->OptionsEx2.FixedCell.TitleExBtnHintRecCount = true;
    grid->OnChangeSort = [this](grid::TxDBGrid* sender, db::QueryDataSet& ds, const QString& names, bool desc,
                                bool& accept) { ChangeSort(sender, ds, names, desc, accept); };
    grid->OnRefreshData = [this](grid::TxDBGrid* sender) { RefreshGrid(sender); };
    grid->OnTitleExClick = [](grid::TxDBGrid* sender) {
        // Only an active grid reports its record count; clicking the title button of an inactive
        // grid does nothing.
        if (sender->IsActive())
            sys::ShowMessage(tr("Selected %1 records.").arg(sender->DataSet()->recordCount()));
    };
    // A double-click opens the grid's table properties.
    grid->OnDblClick = [this](grid::TxDBGrid* sender) {
        // The grid is remembered in m_lastGrid, as the context-menu handler also does, before its
        // properties dialog opens.
        m_lastGrid = sender;
        grid::ShowGridProperties(sender, true, true, true, true, this);
    };
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& pos) {
        m_lastGrid = grid;
        // The position is mapped through the viewport because scroll-area widgets report the
        // context-menu position in viewport coordinates.
        m_popup->popup(grid->viewport()->mapToGlobal(pos));
    });
    // F5 reads the grid's data again.
    auto* refresh = new QAction(grid);
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    // With WidgetShortcut, F5 fires only while this grid has focus, so each grid refreshes only
    // itself.
    refresh->setShortcutContext(Qt::WidgetShortcut);
    connect(refresh, &QAction::triggered, this, [this, grid] { RefreshGrid(grid); });
    grid->addAction(refresh);
    return grid;
}

QWidget* TxLoadwellWindow::BuildLoadingPage() {
    auto* page = named<QWidget>("tsLoad");
    auto* info = named<QWidget>("pnlInfo0");
    info->setAutoFillBackground(true);
    QPalette pal = info->palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));
    info->setPalette(pal);
    auto* infoLayout = new QVBoxLayout(info);
    // The Open and NewUdl anchors use the same names as the buttons below, so a link and its
    // button take the same path through AnchorClick.
    infoLayout->addWidget(
        NewLabel("lblOpen", tr("<A NAME=Open>Select file</A> with data to import (XLS, CSV, "
                               "TXT, DBF, MDB, or drag and drop to window).")));
    infoLayout->addWidget(
        NewLabel("lblNewUdl", tr("Create <A NAME=NewUdl>new connection</A> for other types of "
                                 "files or databases (e.g. SQL server)")));

    lFile = named<QLabel>("lFile");
    // Plain text keeps a path containing characters such as < or & from being read as markup.
    lFile->setTextFormat(Qt::PlainText);
    lFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cbTable = named<QComboBox>("cbTable");
    cbTable->setEditable(false);
    cbTable->setAccessibleName(tr("Table name:"));
    cbTable->setMinimumContentsLength(24);
    // activated fires only when the user picks an item, so filling the combo box in code does not
    // open a table.
    connect(cbTable, &QComboBox::activated, this,
            [this](int index) { ChooseTable(cbTable->itemText(index)); });
    auto* btSelectFile = newButton("btSelectFile", tr("Select file"), "document-open");
    connect(btSelectFile, &QPushButton::clicked, this, [this] { AnchorClick(QStringLiteral("Open")); });
    auto* btNewConnection = newButton("btNewConnection", tr("New connection"), "network-server");
    connect(btNewConnection, &QPushButton::clicked, this, [this] { AnchorClick(QStringLiteral("NewUdl")); });
    eSelectCmd = named<QLineEdit>("eSelectCmd");
    eSelectCmd->setAccessibleName(tr("Query for data selection:"));
    connect(eSelectCmd, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_engine.SetSelectCmd(text); });

    // Row 0 holds the source file, row 1 the table with its two buttons, and row 2 the query with
    // the Load link in column 3; column 1 takes the spare width.
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Source file:")), 0, 0);
    grid->addWidget(lFile, 0, 1, 1, 3);
    grid->addWidget(new QLabel(tr("Table name:")), 1, 0);
    grid->addWidget(cbTable, 1, 1);
    grid->addWidget(btSelectFile, 1, 2);
    grid->addWidget(btNewConnection, 1, 3);
    grid->addWidget(new QLabel(tr("Query for data selection:")), 2, 0);
    grid->addWidget(eSelectCmd, 2, 1, 1, 2);
    grid->addWidget(NewLabel("lblLoad", tr("<A NAME=Load>Load data</A>")), 2, 3);
    grid->setColumnStretch(1, 1);

    pcData = named<QTabWidget>("pcData");
    auto* logPage = named<QWidget>("tsConInfo");
    mConInfo = newMemo("mConInfo", true);
    auto* btSaveLog = newButton("btSaveLog", tr("Save log"), "document-save");
    // The log comes from the engine's ConnectionLog list rather than from the memo, under a
    // default file name.
    connect(btSaveLog, &QPushButton::clicked, this,
            [this] { SaveList(m_engine.ConnectionLog, QStringLiteral("Connection_log.txt")); });
    auto* logLayout = new QVBoxLayout(logPage);
    logLayout->addWidget(mConInfo, 1);
    auto* logButtons = new QHBoxLayout;
    logButtons->addWidget(btSaveLog);
    logButtons->addStretch(1);
    logLayout->addLayout(logButtons);
    pcData->addTab(logPage, tr("Connection log"));

    auto* dataPage = named<QWidget>("tsData");
    // grImp and the mapping page's grImp2 share m_impModel.
    grImp = NewGrid("grImp", m_impModel);
    grImp->setAccessibleName(tr("Data for import"));
    auto* dataLayout = new QVBoxLayout(dataPage);
    dataLayout->addWidget(grImp, 1);
    dataLayout->addWidget(
        NewLabel("lblExport", tr("<A NAME=ExpStruct>Export</A> structure of the target table, "
                                 "<A NAME=ExpData>Export</A> structure and data of the target "
                                 "table")));
    pcData->addTab(dataPage, tr("Data for import"));

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(info);
    layout->addLayout(grid);
    layout->addWidget(pcData, 1);
    return page;
}

QWidget* TxLoadwellWindow::BuildMappingPage() {
    auto* page = named<QWidget>("tsSelect");
    auto* info = NewLabel("lblInfo1", tr("Select fields to import including fields to compare for updating") +
                                          QStringLiteral("<BR>") +
                                          tr("You can limit range of imported data via filter (popup menu)"));

    auto* left = named<QSplitter>("splLeft", Qt::Vertical);
    auto* destPanel = named<QWidget>("pnlDest");
    auto* destLayout = new QVBoxLayout(destPanel);
    destLayout->setContentsMargins(0, 0, 0, 0);
    destLayout->addWidget(new QLabel(tr("Destination table:")));
    grData = NewGrid("grData", m_destModel);
    grData->setAccessibleName(tr("Destination table"));
    destLayout->addWidget(grData, 1);
    auto* srcPanel = named<QWidget>("pnlSource");
    auto* srcLayout = new QVBoxLayout(srcPanel);
    srcLayout->setContentsMargins(0, 0, 0, 0);
    srcLayout->addWidget(
        NewLabel("lblSourceFilter", tr("Table with data to import:      Filter: <A NAME=Set>set</A>, "
                                       "<A NAME=Reset>reset</A>")));
    grImp2 = NewGrid("grImp2", m_impModel);
    grImp2->setAccessibleName(tr("Table with data to import"));
    srcLayout->addWidget(grImp2, 1);
    left->addWidget(destPanel);
    left->addWidget(srcPanel);

    pcSetting = named<QTabWidget>("pcSetting");
    auto* fieldsPage = named<QWidget>("tsFields");
    auto* fieldsLayout = new QVBoxLayout(fieldsPage);
    fieldsLayout->addWidget(NewLabel("lblFields", tr("<B>Selection of fields to import:</B>")));
    lblFieldsHead = NewLabel("lblFieldsHead", tr("Destination field:<TAB>Import from field:"));
    fieldsLayout->addWidget(lblFieldsHead);
    // A resizable scroll area stretches its content to the visible width; the field rows are
    // placed into it outside this method.
    sb1 = named<QScrollArea>("sb1");
    sb1->setWidgetResizable(true);
    fieldsLayout->addWidget(sb1, 2);
    fieldsLayout->addWidget(
        NewLabel("lblRowEdit", tr("<A NAME=DelAll>Clear</A> all, Move items <A NAME=Down>down</A>"
                                  ", <A NAME=Up>up</A>")));
    auto* valueTabs = named<QTabWidget>("pcValues");
    auto* fixedPage = named<QWidget>("tsFixed");
    auto* fixedLayout = new QVBoxLayout(fixedPage);
    fixedLayout->addWidget(new QLabel(tr("Field Name = Value")));
    mVal = newMemo("mVal", false);
    mVal->setAccessibleName(tr("Field Name = Value"));
    fixedLayout->addWidget(mVal, 1);
    chUseValAddOnly = named<QCheckBox>("chUseValAddOnly", tr("Use for new records only"));
    fixedLayout->addWidget(chUseValAddOnly);
    valueTabs->addTab(fixedPage, tr("Fixed field values"));
    auto* calcPage = named<QWidget>("tsCalc");
    auto* calcLayout = new QVBoxLayout(calcPage);
    calcLayout->addWidget(
        NewLabel("lblCalc", tr("Field Name = Calculation <A NAME=Check>Check</A> <A NAME=Help>Help</A>")));
    mCalc = newMemo("mCalc", false);
    mCalc->setAccessibleName(tr("Field Name = Calculation"));
    calcLayout->addWidget(mCalc, 1);
    valueTabs->addTab(calcPage, tr("Calculation"));
    fieldsLayout->addWidget(valueTabs, 1);
    pcSetting->addTab(fieldsPage, tr("Fields to import"));

    auto* typePage = named<QWidget>("tsType");
    auto* typeLayout = new QVBoxLayout(typePage);
    rgTyp = named<QGroupBox>("rgTyp", tr(" Type of import: "));
    auto* radios = new QVBoxLayout(rgTyp);
    const QStringList types = {tr("Add all records"), tr("Update found records"),
                               tr("Update found records and add others"), tr("Only add not found records")};
    // The radio at position i stands for item index i of the engine's rgTyp, so the order of the
    // types list has to match the engine's order of import types.
    for (int i = 0; i < types.size(); ++i) {
        auto* radio = new QRadioButton(types.at(i), rgTyp);
        radio->setObjectName(QStringLiteral("rgTyp%1").arg(i));
        radios->addWidget(radio);
        m_types << radio;
        connect(radio, &QRadioButton::toggled, this, [this, i](bool on) {
            // toggled fires for the radio turned off as well as the one turned on; only the newly
            // checked one passes, and none does while the window is filling its controls.
            if (!on || m_filling)
                return;
            // For example, choosing "Update found records and add others" sets item index 2 and
            // then refreshes the page for that type.
            m_engine.rgTyp->SetItemIndex(i);
            ShowTypeOfImport();
        });
    }
    typeLayout->addWidget(rgTyp);
    pnlCompare = named<QWidget>("pnlCompare");
    auto* compareLayout = new QVBoxLayout(pnlCompare);
    compareLayout->setContentsMargins(0, 0, 0, 0);
    compareLayout->addWidget(NewLabel("lblCompare", tr("<B>Fields to compare for updating:</B>")));
    lblCompareHead = NewLabel("lblCompareHead", tr("Destination field:<TAB>Importing field:"));
    compareLayout->addWidget(lblCompareHead);
    sb2 = named<QScrollArea>("sb2");
    sb2->setWidgetResizable(true);
    compareLayout->addWidget(sb2, 1);
    typeLayout->addWidget(pnlCompare, 1);
    typeLayout->addStretch(0);
    pcSetting->addTab(typePage, tr("Type of import"));

    // textChanged also fires on programmatic text changes, hence the m_filling check. memoLines
    // gives an empty list for an empty memo and drops one trailing newline.
    connect(mVal, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_filling)
            m_engine.mVal->SetLines(memoLines(mVal));
    });
    connect(mCalc, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_filling)
            m_engine.mCalc->SetLines(memoLines(mCalc));
    });
    // toggled also fires on setChecked from code, so the check keeps a fill from writing the value
    // straight back.
    connect(chUseValAddOnly, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_filling)
            m_engine.chUseValAddOnly->SetChecked(on);
    });

    auto* split = named<QSplitter>("splMain", Qt::Horizontal);
    split->addWidget(left);
    split->addWidget(pcSetting);
    // Equal stretch factors split extra width evenly between the grids and the settings tabs.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(info);
    layout->addWidget(split, 1);
    return page;
}

QWidget* TxLoadwellWindow::BuildCheckPage() {
    auto* page = named<QWidget>("tsCheck");
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(4);
    layout->addWidget(NewLabel("lblCheckHead", tr("<B>Check expecting results and run the import")));

    // Each parameter line is a label whose text ends in a bold VAR tag named var. For "sum" the
    // object name becomes lbl_sum, and the label asks Parameter for the value to show. The first
    // name, lblParam, is replaced straight away.
    auto parameterLine = [this](QVBoxLayout* panel, const QString& caption, const char* var) {
        auto* label =
            NewLabel("lblParam", caption + QStringLiteral(" <B><VAR>%1</VAR></B>").arg(QLatin1String(var)));
        label->setObjectName(QStringLiteral("lbl_%1").arg(QLatin1String(var)));
        // name is both input and output: it arrives as the VAR name and is overwritten with the
        // text that Parameter returns for it.
        label->OnGetParameter = [this](TxHTMLLabel*, QString& name) { name = Parameter(name); };
        m_parameterLabels << label;
        panel->addWidget(label);
    };

    auto* pnlCheck = named<QGroupBox>("pnlCheck");
    auto* checkLayout = new QVBoxLayout(pnlCheck);
    checkLayout->setSpacing(2);
    checkLayout->addWidget(NewLabel("lblExpecting", tr("<U>Expecting result of import:</U>")));
    // The expected counts use the names sum, add, edit and skip; the final counts below use the
    // same names with a trailing 2, along with same2, err2 and war2.
    parameterLine(checkLayout, tr("Total number of records to import:"), "sum");
    parameterLine(checkLayout, tr("Expecting number of added records:"), "add");
    parameterLine(checkLayout, tr("Number of updated records:"), "edit");
    parameterLine(checkLayout, tr("Number of skipped records:"), "skip");
    checkLayout->addWidget(NewLabel("lblCheckDetail", tr("<A NAME=CheckDetail>Show checkup detail</A>")));
    layout->addWidget(pnlCheck);

    layout->addWidget(NewLabel("lblWarning", tr("<B>Warning. There is no undo function after import.</B>")));
    layout->addWidget(
        NewLabel("lblBackupHint", tr("It is recommended to create backup of data before import.")));
    chBackup = named<QCheckBox>("chBackup", tr("Create database backup before import"));
    layout->addWidget(chBackup);
    btRun = newButton("btRun", tr("Run import"), "media-playback-start");
    connect(btRun, &QPushButton::clicked, this, &TxLoadwellWindow::RunImportClick);
    auto* runRow = new QHBoxLayout;
    runRow->addWidget(btRun);
    runRow->addStretch(1);
    layout->addLayout(runRow);

    auto* result = named<QGroupBox>("pnlResult");
    // The result box is also kept in pnlResult, unlike the check box, whose handle is local.
    pnlResult = result;
    auto* resultLayout = new QVBoxLayout(result);
    resultLayout->setSpacing(2);
    resultLayout->addWidget(NewLabel("lblFinal", tr("<U>Final result of import:</U>")));
    parameterLine(resultLayout, tr("Total number of records to import:"), "sum2");
    parameterLine(resultLayout, tr("Number of added records:"), "add2");
    parameterLine(resultLayout, tr("Number of updated records:"), "edit2");
    parameterLine(resultLayout, tr("Number of identical records:"), "same2");
    parameterLine(resultLayout, tr("Number of skipped records:"), "skip2");
    parameterLine(resultLayout, tr("Number of errors during import:"), "err2");
    parameterLine(resultLayout, tr("Number of warnings during value lookup:"), "war2");
    resultLayout->addWidget(NewLabel("lblResultLinks", tr("<A NAME=UpdateLog>Show update log</A>   "
                                                          "<A NAME=Errors>Show errors and warnings</A>")));
    layout->addWidget(result);
    layout->addStretch(1);

    btSaveSetting = newButton("btSaveSetting", tr("Save import settings"), "document-save");
    connect(btSaveSetting, &QPushButton::clicked, this, &TxLoadwellWindow::SaveSettingsClick);
    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch(1);
    saveRow->addWidget(btSaveSetting);
    layout->addLayout(saveRow);
    return page;
}

QWidget* TxLoadwellWindow::BuildListPage(const QString& heading, QPlainTextEdit*& list, const char* saveName,
                                         const QString& fileName) {
    auto* page = new QWidget;
    // The page name is derived from the button name, so "btSaveErr" gives the page "tsErr".
    page->setObjectName(QString::fromLatin1(saveName).replace(QLatin1String("btSave"), QLatin1String("ts")));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(NewLabel("lblListHead", heading));
    // The memo is named mErr only for the error list; any other save name gives mUpdLog. The new
    // memo is returned to the caller through list.
    list = newMemo(saveName == QLatin1String("btSaveErr") ? "mErr" : "mUpdLog", true);
    layout->addWidget(list, 1);
    auto* save = newButton(saveName, tr("Save list"), "document-save");
    QPlainTextEdit* shown = list;
    connect(save, &QPushButton::clicked, this,
            [this, shown, fileName] { SaveList(memoLines(shown), fileName); });
    auto* row = new QHBoxLayout;
    row->addWidget(save);
    row->addStretch(1);
    layout->addLayout(row);
    return page;
}

void TxLoadwellWindow::BuildPopupMenu() {
    // The menu is parented to the window, which therefore owns it; each grid's context-menu
    // handler shows it after setting m_lastGrid.
    m_popup = named<QMenu>("pmGrid", this);
    QAction* find = m_popup->addAction(tr("Find record..."));
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // Each action works on whatever PopupGrid returns when it is triggered, not on a grid fixed
    // when the menu was built.
    connect(find, &QAction::triggered, this, [this] { grid::ShowFindDialog(DataSetOf(PopupGrid()), this); });
    const auto showFields = [this] {
        grid::ShowFieldsDialog(qobject_cast<grid::TxDBGrid*>(PopupGrid()), 0, this);
    };
    const auto showProperties = [this] {
        grid::ShowGridProperties(qobject_cast<grid::TxDBGrid*>(PopupGrid()), true, true, true, true, this);
    };
    connect(m_popup->addAction(tr("Fields selection and properties...")), &QAction::triggered, this,
            showFields);
    connect(m_popup->addAction(tr("Table properties...")), &QAction::triggered, this, showProperties);
    m_popup->addSeparator();
    QAction* bySelection = m_popup->addAction(tr("Filter by selection"));
    bySelection->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(bySelection, &QAction::triggered, this, &TxLoadwellWindow::FilterBySelection);
    QAction* manual = m_popup->addAction(tr("Enter filter manually..."));
    connect(manual, &QAction::triggered, this, [this] { EnterFilter(PopupGrid()); });
    QAction* onOff = m_popup->addAction(tr("Switch filter on/off"));
    onOff->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(onOff, &QAction::triggered, this, [this] { SwitchFilter(PopupGrid()); });
    // Every action, the separator included, is added to all three grids with
    // WidgetWithChildrenShortcut, so Ctrl+F, Ctrl+R and Ctrl+Q work while focus is inside any of
    // those grids. The grids must already exist at this point.
    for (QAction* action : m_popup->actions()) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        for (grid::TxDBGrid* grid : {grImp, grData, grImp2})
            grid->addAction(action);
    }
}

} // namespace tp::import
