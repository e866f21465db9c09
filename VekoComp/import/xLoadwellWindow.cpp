#include "xLoadwellWindow.h"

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
#include <QTableView>
#include <QVBoxLayout>

namespace tp::import {

namespace {

using controls::TxButton;
using controls::TxHTMLLabel;

constexpr int kMinWidth = 640;
constexpr int kMinHeight = 510;
constexpr int kClientWidth = 784;
constexpr int kClientHeight = 561;

// The open dialog's filter: all files, Access databases, workbooks and dBase tables.
QString openDialogFilter() {
    return QObject::tr("All files (*)") + QStringLiteral(";;") + QObject::tr("Database MS Access (*.mdb)") +
           QStringLiteral(";;") + QObject::tr("Excel file (*.xls*)") + QStringLiteral(";;") +
           QObject::tr("dBase file (*.dbf)");
}

template <class W, class... Args> W* named(const char* name, Args&&... args) {
    auto* w = new W(std::forward<Args>(args)...);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

TxButton* newButton(const char* name, const QString& caption) {
    auto* b = named<TxButton>(name, caption);
    b->setAccessibleName(caption);
    return b;
}

QPlainTextEdit* newMemo(const char* name, bool readOnly) {
    auto* m = named<QPlainTextEdit>(name);
    m->setReadOnly(readOnly);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    return m;
}

QStringList memoLines(const QPlainTextEdit* memo) {
    QString text = memo->toPlainText();
    if (text.isEmpty())
        return {};
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.split(u'\n');
}

// The row number in the name of a mapping box: the digits after the container name and "cb", up to the
// block-save suffix.
int rowOfBoxName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^sb\\dcb(\\d+)"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch() || !name.endsWith(controls::VekoCompConfig().PropSaveCfg.Suffix_BlockSaveItems))
        return -1;
    return m.captured(1).toInt();
}

} // namespace

// ------------------------------------------------------------------------------------------------ creation

TxLoadwellWindow::TxLoadwellWindow(TxLoadwellForm& engine, propsave::TPropSaveFile* boundsFile,
                                   QWidget* parent)
    : QDialog(parent), m_engine(engine) {
    setObjectName(QString::fromLatin1(TxLoadwellForm::FormName));
    setWindowTitle(tr("Import of records"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    setSizeGripEnabled(true);
    setMinimumSize(kMinWidth, kMinHeight);
    setAcceptDrops(true);

    m_impModel = new db::DataSetModel(m_engine.ImpDS, this);
    if (m_engine.Dest)
        m_destModel = new db::DataSetModel(m_engine.Dest, this);

    m_pages = named<QStackedWidget>("pc");
    m_pages->addWidget(BuildLoadingPage());
    m_pages->addWidget(BuildMappingPage());
    m_pages->addWidget(BuildCheckPage());
    m_pages->addWidget(BuildListPage(tr("<B>Result of check or list of error during import:"), mErr,
                                     "btSaveErr", QStringLiteral("Import_err.txt")));
    m_pages->addWidget(BuildListPage(tr("<B>Log of updated values during import:"), mUpdLog, "btSaveUpd",
                                     QStringLiteral("Import_UpdateLog.txt")));

    btPrev = newButton("btPrev", tr("Previous"));
    btNext = newButton("btNext", tr("Next"));
    btClose = newButton("btClose", tr("Close"));
    connect(btPrev, &QPushButton::clicked, this, &TxLoadwellWindow::PreviousClick);
    connect(btNext, &QPushButton::clicked, this, &TxLoadwellWindow::NextClick);
    connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
    for (TxButton* b : {btPrev, btNext, btClose})
        b->setAutoDefault(false);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btPrev);
    bottom->addWidget(btNext);
    bottom->addStretch(1);
    bottom->addWidget(btClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(bottom);

    BuildPopupMenu();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (QTableView* grid : {grImp, grData, grImp2}) {
            if (now == grid)
                m_lastGrid = grid;
        }
        for (QWidget* w = now; w && w != this; w = w->parentWidget()) {
            if (qobject_cast<QComboBox*>(w)) {
                const int row = rowOfBoxName(w->objectName());
                if (w->objectName().startsWith(QLatin1String("sb1cb")) && row >= 0) {
                    m_focusedRow = row;
                    return;
                }
                break;
            }
            if (qobject_cast<TxHTMLLabel*>(w))
                return; // a link of the row editing keeps the row
        }
        if (now && isAncestorOf(now))
            m_focusedRow = -1;
    });

    // The engine's progress is shown over this window.
    m_engine.WindowVisible = true;
    m_engine.ProgressDisplay = [this](const QString& text, int percent, const std::function<void()>& abort) {
        controls::ShowProgress(text, this, percent, abort);
    };

    chBackup->setEnabled(bool(m_engine.BackupCallBack));
    chBackup->setChecked(bool(m_engine.BackupCallBack));
    btSaveSetting->setVisible(m_engine.AutoMode == TxLoadwellForm::DesignMode);
    pnlResult->hide();

    if (boundsFile) {
        m_boundsForm = std::make_unique<propsave::ModelForm>(QString::fromLatin1(TxLoadwellForm::FormName));
        m_boundsSaver = std::make_unique<propsave::TPropSaveMain>(m_boundsForm.get());
        m_boundsSaver->SetPropSaveFile(boundsFile);
        m_boundsSaver->FormKey = QString::fromLatin1(TxLoadwellForm::FormName);
        m_boundsSaver->PropSaveEvents = propsave::TPropSaveEvents::pseNone;
    }
    resize(kClientWidth, kClientHeight);

    AskSourceFile = [this] {
        return QFileDialog::getOpenFileName(this, tr("Select file"), sys::GetAppDir(), openDialogFilter());
    };
    AskConnectionString = [this](QString& cs) { return connect::ConnectionStringEditor::Edit(cs, this); };

    ShowSource();
    ShowTypeOfImport();
    SetPage(pgLoading);
}

TxLoadwellWindow::~TxLoadwellWindow() {
    controls::ShowProgress(QString());
    m_engine.ProgressDisplay = {};
    m_engine.WindowVisible = false;
}

TxHTMLLabel* TxLoadwellWindow::NewLabel(const char* name, const QString& caption) {
    auto* label = named<TxHTMLLabel>(name, caption);
    label->OnAnchorClick = [this](TxHTMLLabel*, const QString& link) { AnchorClick(link); };
    return label;
}

QTableView* TxLoadwellWindow::NewGrid(const char* name, db::DataSetModel* model) {
    auto* grid = named<QTableView>(name);
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setAlternatingRowColors(true);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 4);
    grid->horizontalHeader()->setSectionsClickable(true);
    grid->horizontalHeader()->setSortIndicatorShown(false);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& pos) {
        m_lastGrid = grid;
        m_popup->popup(grid->viewport()->mapToGlobal(pos));
    });
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this, grid](int column) { SortGrid(grid, column); });
    // F5 reads the grid's data again.
    auto* refresh = new QAction(grid);
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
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
    infoLayout->addWidget(
        NewLabel("lblOpen", tr("<A NAME=Open>Select file</A> with data to import (XLS, CSV, "
                               "TXT, DBF, MDB, or drag and drop to window).")));
    infoLayout->addWidget(
        NewLabel("lblNewUdl", tr("Create <A NAME=NewUdl>new connection</A> for other types of "
                                 "files or databases (e.g. SQL server)")));

    lFile = named<QLabel>("lFile");
    lFile->setTextFormat(Qt::PlainText);
    lFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cbTable = named<QComboBox>("cbTable");
    cbTable->setEditable(false);
    cbTable->setAccessibleName(tr("Table name:"));
    cbTable->setMinimumContentsLength(24);
    connect(cbTable, &QComboBox::activated, this,
            [this](int index) { ChooseTable(cbTable->itemText(index)); });
    auto* btSelectFile = newButton("btSelectFile", tr("Select file"));
    connect(btSelectFile, &QPushButton::clicked, this, [this] { AnchorClick(QStringLiteral("Open")); });
    auto* btNewConnection = newButton("btNewConnection", tr("New connection"));
    connect(btNewConnection, &QPushButton::clicked, this, [this] { AnchorClick(QStringLiteral("NewUdl")); });
    eSelectCmd = named<QLineEdit>("eSelectCmd");
    eSelectCmd->setAccessibleName(tr("Query for data selection:"));
    connect(eSelectCmd, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_engine.SetSelectCmd(text); });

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
    auto* btSaveLog = newButton("btSaveLog", tr("Save log"));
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
    grImp = NewGrid("grImp", m_impModel);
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
    destLayout->addWidget(grData, 1);
    auto* srcPanel = named<QWidget>("pnlSource");
    auto* srcLayout = new QVBoxLayout(srcPanel);
    srcLayout->setContentsMargins(0, 0, 0, 0);
    srcLayout->addWidget(
        NewLabel("lblSourceFilter", tr("Table with data to import:      Filter: <A NAME=Set>set</A>, "
                                       "<A NAME=Reset>reset</A>")));
    grImp2 = NewGrid("grImp2", m_impModel);
    srcLayout->addWidget(grImp2, 1);
    left->addWidget(destPanel);
    left->addWidget(srcPanel);

    pcSetting = named<QTabWidget>("pcSetting");
    auto* fieldsPage = named<QWidget>("tsFields");
    auto* fieldsLayout = new QVBoxLayout(fieldsPage);
    fieldsLayout->addWidget(NewLabel("lblFields", tr("<B>Selection of fields to import:</B>")));
    lblFieldsHead = NewLabel("lblFieldsHead", tr("Destination field:<TAB>Import from field:"));
    fieldsLayout->addWidget(lblFieldsHead);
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
    for (int i = 0; i < types.size(); ++i) {
        auto* radio = new QRadioButton(types.at(i), rgTyp);
        radio->setObjectName(QStringLiteral("rgTyp%1").arg(i));
        radios->addWidget(radio);
        m_types << radio;
        connect(radio, &QRadioButton::toggled, this, [this, i](bool on) {
            if (!on || m_filling)
                return;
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

    connect(mVal, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_filling)
            m_engine.mVal->SetLines(memoLines(mVal));
    });
    connect(mCalc, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_filling)
            m_engine.mCalc->SetLines(memoLines(mCalc));
    });
    connect(chUseValAddOnly, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_filling)
            m_engine.chUseValAddOnly->SetChecked(on);
    });

    auto* split = named<QSplitter>("splMain", Qt::Horizontal);
    split->addWidget(left);
    split->addWidget(pcSetting);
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

    auto parameterLine = [this](QVBoxLayout* panel, const QString& caption, const char* var) {
        auto* label =
            NewLabel("lblParam", caption + QStringLiteral(" <B><VAR>%1</VAR></B>").arg(QLatin1String(var)));
        label->setObjectName(QStringLiteral("lbl_%1").arg(QLatin1String(var)));
        label->OnGetParameter = [this](TxHTMLLabel*, QString& name) { name = Parameter(name); };
        m_parameterLabels << label;
        panel->addWidget(label);
    };

    auto* pnlCheck = named<QGroupBox>("pnlCheck");
    auto* checkLayout = new QVBoxLayout(pnlCheck);
    checkLayout->setSpacing(2);
    checkLayout->addWidget(NewLabel("lblExpecting", tr("<U>Expecting result of import:</U>")));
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
    btRun = newButton("btRun", tr("Run import"));
    connect(btRun, &QPushButton::clicked, this, &TxLoadwellWindow::RunImportClick);
    auto* runRow = new QHBoxLayout;
    runRow->addWidget(btRun);
    runRow->addStretch(1);
    layout->addLayout(runRow);

    auto* result = named<QGroupBox>("pnlResult");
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

    btSaveSetting = newButton("btSaveSetting", tr("Save import settings"));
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
    page->setObjectName(QString::fromLatin1(saveName).replace(QLatin1String("btSave"), QLatin1String("ts")));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(NewLabel("lblListHead", heading));
    list = newMemo(saveName == QLatin1String("btSaveErr") ? "mErr" : "mUpdLog", true);
    layout->addWidget(list, 1);
    auto* save = newButton(saveName, tr("Save list"));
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
    m_popup = named<QMenu>("pmGrid", this);
    QAction* bySelection = m_popup->addAction(tr("Filter by selection"));
    bySelection->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(bySelection, &QAction::triggered, this, &TxLoadwellWindow::FilterBySelection);
    QAction* manual = m_popup->addAction(tr("Enter filter manually..."));
    connect(manual, &QAction::triggered, this, [this] { EnterFilter(PopupGrid()); });
    QAction* onOff = m_popup->addAction(tr("Switch filter on/off"));
    onOff->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(onOff, &QAction::triggered, this, [this] { SwitchFilter(PopupGrid()); });
    for (QAction* action : m_popup->actions()) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        for (QTableView* grid : {grImp, grData, grImp2})
            grid->addAction(action);
    }
}

// ------------------------------------------------------------------------------------------------ showing

void TxLoadwellWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_activated)
        return;
    m_activated = true;
    if (m_boundsSaver && m_boundsSaver->FormIsSaved()) {
        m_boundsForm->SetBounds(geometry());
        m_boundsSaver->ReadProperties();
        const QRect stored = m_boundsForm->Bounds();
        if (stored.width() >= kMinWidth && stored.height() >= kMinHeight)
            setGeometry(stored);
        if (m_boundsForm->WinState() == propsave::WindowState::Maximized)
            showMaximized();
    }
    if (m_engine.AutoMode == TxLoadwellForm::DesignMode)
        ReopenStoredSource();
}

void TxLoadwellWindow::hideEvent(QHideEvent* event) {
    if (m_boundsSaver && m_boundsSaver->PropSaveFile()) {
        m_boundsForm->SetWinState(isMaximized() ? propsave::WindowState::Maximized
                                                : propsave::WindowState::Normal);
        m_boundsForm->SetBounds(isMaximized() ? normalGeometry() : geometry());
        m_boundsSaver->SaveProperties();
    }
    QDialog::hideEvent(event);
}

void TxLoadwellWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayoutRows();
}

void TxLoadwellWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (PageIndex() == pgLoading && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TxLoadwellWindow::dropEvent(QDropEvent* event) {
    if (PageIndex() != pgLoading)
        return;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            OpenSourceFile(url.toLocalFile());
            return;
        }
    }
}

int TxLoadwellWindow::PageIndex() const {
    return m_pages->currentIndex();
}

void TxLoadwellWindow::SetPage(int page) {
    m_pages->setCurrentIndex(page);
    LayoutRows();
    btPrev->setEnabled(page > pgLoading);
    btNext->setEnabled(page < pgCheck);
}

void TxLoadwellWindow::ShowError(const std::exception& error) {
    sys::ShowErrorBox(QString(), QString::fromUtf8(error.what()));
}

void TxLoadwellWindow::ShowSource() {
    mConInfo->setPlainText(m_engine.ConnectionLog.join(u'\n'));
    {
        const QSignalBlocker block(cbTable);
        cbTable->clear();
        cbTable->addItems(m_engine.TableList);
        cbTable->setCurrentIndex(static_cast<int>(m_engine.TableList.indexOf(m_engine.TableName)));
    }
    eSelectCmd->setText(m_engine.SelectCmd());
    // A folder of text or dBase tables is shown with the table's file.
    const QFileInfo source(m_engine.SourceFile);
    lFile->setText(source.isDir() && !m_engine.TableName.isEmpty() &&
                           QDir(m_engine.SourceFile).exists(m_engine.TableName)
                       ? QDir(m_engine.SourceFile).filePath(m_engine.TableName)
                       : m_engine.SourceFile);
    RefreshGrids();
}

void TxLoadwellWindow::RefreshGrids() {
    for (QTableView* grid : {grImp, grImp2, grData}) {
        QHeaderView* header = grid->horizontalHeader();
        for (int c = 0; c < header->count(); ++c)
            header->resizeSection(c, header->defaultSectionSize());
    }
}

// ------------------------------------------------------------------------------------------------ source

void TxLoadwellWindow::OpenSourceFile(const QString& fileName) {
    if (fileName.isEmpty())
        return;
    pcData->setCurrentIndex(0);
    lFile->setText(fileName);
    lFile->repaint();
    const bool connected = m_engine.ConnectSourceFile(fileName);
    try {
        if (connected) {
            m_engine.FillSourceTables(fileName, true);
            if (!m_engine.TableList.isEmpty())
                pcData->setCurrentIndex(1);
        }
    } catch (const std::exception& e) {
        ShowSource();
        ShowError(e);
        return;
    }
    ShowSource();
}

void TxLoadwellWindow::NewConnection() {
    QString cs = m_engine.ImpCon().connectionString();
    if (!AskConnectionString || !AskConnectionString(cs))
        return;
    pcData->setCurrentIndex(0);
    try {
        m_engine.ConnectSourceString(cs);
        m_engine.FillSourceTables(QString(), true);
        if (!m_engine.TableList.isEmpty())
            pcData->setCurrentIndex(1);
    } catch (const std::exception& e) {
        ShowSource();
        ShowError(e);
        return;
    }
    ShowSource();
}

void TxLoadwellWindow::ChooseTable(const QString& table) {
    try {
        m_engine.ChooseTable(table);
    } catch (const std::exception& e) {
        ShowSource();
        ShowError(e);
        return;
    }
    ShowSource();
}

void TxLoadwellWindow::LoadData() {
    if (!m_engine.ImpCon().isConnected())
        return;
    m_engine.SetSelectCmd(eSelectCmd->text());
    try {
        m_engine.OpenSource();
    } catch (const std::exception& e) {
        ShowError(e);
    }
    ShowSource();
}

void TxLoadwellWindow::ReopenStoredSource() {
    if (!m_engine.AutoSetting)
        return;
    const QStringList& lines = *m_engine.AutoSetting;
    const QString cs = TxLoadwellForm::ReadSourceKey(lines, QStringLiteral("ConnectionString"));
    const QString sql = TxLoadwellForm::ReadSourceKey(lines, QStringLiteral("SelectCmd"));
    m_engine.SetSelectCmd(sql);
    if (!cs.isEmpty()) {
        try {
            m_engine.ConnectSourceString(cs);
            m_engine.FillSourceTables(QString(), false);
            m_engine.OpenSource();
            pcData->setCurrentIndex(1);
        } catch (const std::exception& e) {
            ShowSource();
            ShowError(e);
            return;
        }
    }
    ShowSource();
}

// ------------------------------------------------------------------------------------------------ pages

void TxLoadwellWindow::NextClick() {
    const int page = PageIndex();
    try {
        if (page == pgLoading) {
            m_engine.NextFromLoading();
            ShowRows();
        } else if (page == pgMapping) {
            m_engine.NextFromMapping();
            pnlResult->hide();
            btSaveSetting->setEnabled(m_engine.AutoSetting != nullptr);
            ShowResults();
            ShowLists();
        }
    } catch (const std::exception& e) {
        ShowLists();
        ShowError(e);
        return;
    }
    if (page < pgCheck)
        SetPage(page + 1);
}

void TxLoadwellWindow::PreviousClick() {
    const int page = PageIndex();
    if (page > pgLoading)
        SetPage(page - 1);
}

void TxLoadwellWindow::RunImportClick() {
    m_engine.CreateBackup = chBackup->isChecked();
    btRun->setEnabled(false);
    try {
        m_engine.RunImport();
    } catch (const std::exception& e) {
        btRun->setEnabled(true);
        ShowLists();
        ShowError(e);
        return;
    }
    btRun->setEnabled(true);
    ShowResults();
    ShowLists();
    pnlResult->setVisible(m_engine.Imported);
}

void TxLoadwellWindow::SaveSettingsClick() {
    m_engine.StoreAutoSetting();
    btSaveSetting->setEnabled(false);
}

void TxLoadwellWindow::ShowResults() {
    for (TxHTMLLabel* label : std::as_const(m_parameterLabels))
        label->update();
}

void TxLoadwellWindow::ShowLists() {
    mErr->setPlainText(m_engine.mErr.join(u'\n'));
    mUpdLog->setPlainText(m_engine.mUpdLog.join(u'\n'));
}

QString TxLoadwellWindow::Parameter(const QString& name) const {
    const TxLoadwellForm& e = m_engine;
    const std::pair<const char*, int> values[] = {
        {"sum", e.sum},     {"add", e.add},   {"edit", e.edit},   {"skip", e.skip},
        {"sum2", e.sum2},   {"add2", e.add2}, {"edit2", e.edit2}, {"same2", e.same2},
        {"skip2", e.skip2}, {"err2", e.err2}, {"war2", e.war2},
    };
    for (const auto& [key, value] : values) {
        if (name.compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
            return QString::number(value);
    }
    return QString();
}

bool TxLoadwellWindow::FinalResultVisible() const {
    return !pnlResult->isHidden();
}

bool TxLoadwellWindow::CompareRowsVisible() const {
    return !pnlCompare->isHidden();
}

// ------------------------------------------------------------------------------------------------ rows

void TxLoadwellWindow::ShowRows() {
    m_filling = true;
    auto* importArea = new QWidget;
    auto* compareArea = new QWidget;
    importArea->setObjectName(QStringLiteral("sb1Rows"));
    compareArea->setObjectName(QStringLiteral("sb2Rows"));
    auto* importGrid = new QGridLayout(importArea);
    auto* compareGrid = new QGridLayout(compareArea);
    m_rows.clear();
    m_focusedRow = -1;
    QStringList items{QString()};
    if (m_engine.ImpDS && m_engine.ImpDS->isActive()) {
        for (int i = 0; i < m_engine.ImpDS->fieldCount(); ++i)
            items << m_engine.ImpDS->field(i)->fieldName();
    }
    const int rowCount = static_cast<int>(m_engine.Rows.size());
    for (int i = 0; i < rowCount; ++i) {
        const TMappingRow& row = m_engine.Rows[size_t(i)];
        RowWidgets w;
        auto makeName = [&row](const QString& name) {
            auto* edit = new QLineEdit(row.fieldName);
            edit->setObjectName(name);
            edit->setReadOnly(true);
            edit->setFocusPolicy(Qt::NoFocus);
            QPalette pal = edit->palette();
            pal.setColor(QPalette::Base, pal.color(QPalette::Window));
            edit->setPalette(pal);
            return edit;
        };
        auto makeBox = [&row, &items](propsave::ModelComboBox* model) {
            auto* box = new QComboBox;
            box->setObjectName(model->Name());
            box->setEditable(true);
            box->setInsertPolicy(QComboBox::NoInsert);
            box->addItems(items);
            box->setEditText(model->Text());
            box->setToolTip(row.fieldName);
            box->setAccessibleName(row.fieldName);
            return box;
        };
        w.importName = makeName(QStringLiteral("sb1e%1").arg(i));
        w.importBox = makeBox(row.importBox);
        w.importBox->setEnabled(row.importEnabled);
        w.compareName = makeName(QStringLiteral("sb2e%1").arg(i));
        w.compareBox = makeBox(row.compareBox);
        importGrid->addWidget(w.importName, i, 0);
        importGrid->addWidget(w.importBox, i, 1);
        compareGrid->addWidget(w.compareName, i, 0);
        compareGrid->addWidget(w.compareBox, i, 1);
        propsave::ModelComboBox* importModel = row.importBox;
        propsave::ModelComboBox* compareModel = row.compareBox;
        connect(w.importBox, &QComboBox::editTextChanged, this, [this, importModel](const QString& text) {
            if (!m_filling)
                importModel->SetText(text);
        });
        connect(w.compareBox, &QComboBox::editTextChanged, this, [this, compareModel](const QString& text) {
            if (!m_filling)
                compareModel->SetText(text);
        });
        m_rows.push_back(w);
    }
    for (QGridLayout* g : {importGrid, compareGrid}) {
        g->setRowStretch(rowCount, 1);
        g->setColumnStretch(0, 1);
        g->setColumnStretch(1, 1);
    }
    sb1->setWidget(importArea);
    sb2->setWidget(compareArea);

    mVal->setPlainText(m_engine.mVal->Lines().join(u'\n'));
    mCalc->setPlainText(m_engine.mCalc->Lines().join(u'\n'));
    chUseValAddOnly->setChecked(m_engine.chUseValAddOnly->Checked());
    m_filling = false;
    ShowTypeOfImport();
    LayoutRows();
    RefreshGrids();
}

void TxLoadwellWindow::LayoutRows() {
    if (!sb1)
        return;
    const int m = int(std::lround(6 * devicePixelRatioF()));
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int w = std::max(0, (sb1->width() - 3 * m - scrollBar) / 2);
    for (QScrollArea* area : {sb1, sb2}) {
        if (auto* grid = area->widget() ? qobject_cast<QGridLayout*>(area->widget()->layout()) : nullptr) {
            grid->setContentsMargins(m, 0, m, 0);
            grid->setHorizontalSpacing(m);
            grid->setVerticalSpacing(4);
        }
    }
    for (TxHTMLLabel* head : {lblFieldsHead, lblCompareHead})
        head->SetTabGridWidth(std::max(1, w + 2 * m));
}

void TxLoadwellWindow::ShowTypeOfImport() {
    const int type = m_engine.ImportType();
    m_filling = true;
    if (type >= 0 && type < m_types.size())
        m_types.at(type)->setChecked(true);
    m_filling = false;
    // The compare rows keep their contents while hidden: they are still stored.
    pnlCompare->setVisible(type != itAddAll);
}

QComboBox* TxLoadwellWindow::ImportBox(int row) const {
    return row >= 0 && row < RowCount() ? m_rows[size_t(row)].importBox : nullptr;
}

QComboBox* TxLoadwellWindow::CompareBox(int row) const {
    return row >= 0 && row < RowCount() ? m_rows[size_t(row)].compareBox : nullptr;
}

int TxLoadwellWindow::FocusedImportRow() const {
    return m_focusedRow;
}

void TxLoadwellWindow::MoveRows(bool down) {
    const int focused = FocusedImportRow();
    if (focused < 0 || focused >= RowCount()) {
        sys::ShowMessage(tr("Place cursor to combobox witch should me moved as first."));
        return;
    }
    const int last = RowCount() - 1;
    if (down) {
        for (int i = last; i > focused; --i)
            ImportBox(i)->setEditText(ImportBox(i - 1)->currentText());
        ImportBox(focused)->setEditText(QString());
    } else {
        // In the first row there is no row above: its own text is the one that goes.
        for (int i = std::max(focused, 1); i <= last; ++i)
            ImportBox(i - 1)->setEditText(ImportBox(i)->currentText());
        ImportBox(last)->setEditText(QString());
    }
    sys::ShowMessage(strings::Ok());
}

// ------------------------------------------------------------------------------------------------ anchors

void TxLoadwellWindow::AnchorClick(const QString& name) {
    const auto is = [&name](const char* anchor) {
        return name.compare(QLatin1String(anchor), Qt::CaseInsensitive) == 0;
    };
    if (is("Open")) {
        if (AskSourceFile)
            OpenSourceFile(AskSourceFile());
    } else if (is("NewUdl")) {
        NewConnection();
    } else if (is("Load")) {
        LoadData();
    } else if (is("ExpStruct") || is("ExpData")) {
        exporting::ShowExportDialog(m_engine.Dest, true, true, true, false, is("ExpStruct"), this);
    } else if (is("Set")) {
        EnterFilter(grImp2);
    } else if (is("Reset")) {
        if (m_engine.ImpDS && m_engine.ImpDS->isActive())
            m_engine.ImpDS->setFiltered(false);
    } else if (is("DelAll")) {
        for (const RowWidgets& row : m_rows)
            row.importBox->setEditText(QString());
    } else if (is("Down") || is("Up")) {
        MoveRows(is("Down"));
    } else if (is("Check")) {
        const CalcParseResult result = m_engine.ParseCalculations();
        sys::ShowMessage(CalcParseReport(result));
    } else if (is("Help")) {
        const QString file = EnsureCalcHelpFile(m_engine.UDLFilePath);
        if (!file.isEmpty() && QFileInfo::exists(file))
            sys::ShellOpen(file);
    } else if (is("CheckDetail") || is("Errors")) {
        ShowLists();
        SetPage(pgErrors);
    } else if (is("UpdateLog")) {
        ShowLists();
        SetPage(pgUpdateLog);
    }
}

// ------------------------------------------------------------------------------------------------ grids

void TxLoadwellWindow::RefreshGrid(QTableView* grid) {
    try {
        connect::RefreshGridData(grid, false);
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

QTableView* TxLoadwellWindow::PopupGrid() const {
    if (m_lastGrid)
        return m_lastGrid;
    return PageIndex() == pgMapping ? grImp2 : grImp;
}

void TxLoadwellWindow::SortGrid(QTableView* grid, int column) {
    auto* model = qobject_cast<db::DataSetModel*>(grid->model());
    db::QueryDataSet* ds = model == m_impModel ? m_engine.ImpDS : m_engine.Dest;
    if (!ds || !ds->isActive() || column < 0 || column >= ds->fieldCount())
        return;
    QHeaderView* header = grid->horizontalHeader();
    const bool desc = header->isSortIndicatorShown() && header->sortIndicatorSection() == column &&
                      header->sortIndicatorOrder() == Qt::AscendingOrder;
    bool accept = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    connect::SortADODataSet(*ds, ds->field(column)->fieldName(), desc, accept);
    QApplication::restoreOverrideCursor();
    if (!accept)
        return;
    for (QTableView* view : {grImp, grImp2, grData}) {
        if (view->model() == grid->model()) {
            view->horizontalHeader()->setSortIndicatorShown(true);
            view->horizontalHeader()->setSortIndicator(column,
                                                       desc ? Qt::DescendingOrder : Qt::AscendingOrder);
        }
    }
}

void TxLoadwellWindow::FilterBySelection() {
    QTableView* grid = PopupGrid();
    auto* model = qobject_cast<db::DataSetModel*>(grid->model());
    db::QueryDataSet* ds = model == m_impModel ? m_engine.ImpDS : m_engine.Dest;
    const QModelIndex index = grid->currentIndex();
    if (!ds || !ds->isActive() || !index.isValid())
        return;
    try {
        ds->setRecNo(index.row() + 1);
        grid::FilterBySelection(*ds, *ds->field(index.column()), 0, true);
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TxLoadwellWindow::EnterFilter(QTableView* grid) {
    auto* model = qobject_cast<db::DataSetModel*>(grid->model());
    db::QueryDataSet* ds = model == m_impModel ? m_engine.ImpDS : m_engine.Dest;
    if (!ds || !ds->isActive())
        return;
    bool ok = false;
    const QString text = QInputDialog::getText(this, tr("Enter filter manually..."), tr("Filter:"),
                                               QLineEdit::Normal, ds->filter(), &ok);
    if (ok)
        grid::ApplyDataSetFilter(*ds, text, true);
}

void TxLoadwellWindow::SwitchFilter(QTableView* grid) {
    auto* model = qobject_cast<db::DataSetModel*>(grid->model());
    db::QueryDataSet* ds = model == m_impModel ? m_engine.ImpDS : m_engine.Dest;
    if (ds && ds->isActive())
        grid::ApplyDataSetFilter(*ds, ds->filtered() ? QString() : ds->filter(), false);
}

void TxLoadwellWindow::SaveList(const QStringList& lines, const QString& fileName) {
    const QString path = m_engine.UDLFilePath + fileName;
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    QString error;
    if (!sys::WriteTextFile(path, text, sys::TextEncoding::Utf8, &error)) {
        sys::ShowErrorBox(QString(), error);
        return;
    }
    sys::ShowMessage(strings::FileSaved().arg(QDir::toNativeSeparators(path)));
}

// ------------------------------------------------------------------------------------------------ entry

void RegisterImportWizard() {
    SetDesignModeHandler([](TxLoadwellForm& engine, propsave::TPropSaveFile* propSaveFile) {
        TxLoadwellWindow window(engine, propSaveFile, QApplication::activeWindow());
        window.exec();
    });
}

} // namespace tp::import
