/*
 * Builds and drives the import wizard dialog over a TxLoadwellForm engine. The constructor creates
 * five stacked pages, the navigation buttons and models over the engine's source and target
 * datasets, hands the engine a progress display, and opens on the loading page. Operator steps
 * (buttons, anchors, file drops) call engine methods, mostly inside RunSourceStep or try blocks
 * that show any std::exception in an error box and then redraw the affected view. NextClick moves
 * the engine from loading to mapping, where the rows are rebuilt from engine.Rows, and from
 * mapping to the check page. Edits in the mapping boxes are written back to the engine's box
 * models unless m_filling is set, and a focus handler keeps m_lastGrid and m_focusedRow current
 * for the popup menu and the row moves.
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
#include "xDBFilterForm.h"
#include "xDBGrid.h"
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

namespace {

using namespace wizard;

using controls::TxButton;
using controls::TxHTMLLabel;

// The smallest size the dialog accepts; stored bounds below it in either dimension are ignored on
// the first show.
constexpr int kMinWidth = 640;
constexpr int kMinHeight = 510;
// The size given before any stored bounds are read, so it is the size whenever no bounds file is
// used or none was saved.
constexpr int kClientWidth = 784;
constexpr int kClientHeight = 561;

// The open dialog's filter: all files, Access databases, workbooks and dBase tables.
QString openDialogFilter() {
    // Entries are joined with ";;", the separator QFileDialog expects between filters.
    return QObject::tr("All files (*)") + QStringLiteral(";;") + QObject::tr("Database MS Access (*.mdb)") +
           QStringLiteral(";;") + QObject::tr("Excel file (*.xls*)") + QStringLiteral(";;") +
           QObject::tr("dBase file (*.dbf)");
}

// The row number in the name of a mapping box: the digits after the container name and "cb", up to the
// block-save suffix.
int rowOfBoxName(const QString& name) {
    // For a name like "sb1cb7" followed by the block-save suffix, this captures 7; the single
    // digit after "sb" lets boxes of either scroll area match here.
    static const QRegularExpression pattern(QStringLiteral("^sb\\dcb(\\d+)"));
    const QRegularExpressionMatch m = pattern.match(name);
    // A name that does not match, or that lacks the block-save suffix, gives -1, which the focus
    // handler treats as no mapping row.
    if (!m.hasMatch() || !name.endsWith(controls::VekoCompConfig().PropSaveCfg.Suffix_BlockSaveItems))
        return -1;
    return m.captured(1).toInt();
}

} // namespace

// ------------------------------------------------------------------------------------------------ creation

TxLoadwellWindow::TxLoadwellWindow(TxLoadwellForm& engine, propsave::TPropSaveFile* boundsFile,
                                   QWidget* parent)
    : QDialog(parent), m_engine(engine) {
    // The same FormName is used below as the key under which the window bounds are stored.
    setObjectName(QString::fromLatin1(TxLoadwellForm::FormName));
    setWindowTitle(tr("Import of records"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    setSizeGripEnabled(true);
    setMinimumSize(kMinWidth, kMinHeight);
    setAcceptDrops(true);

    // The import model always exists; the destination model only when the engine has a target, so
    // m_destModel may stay null.
    m_impModel = new db::DataSetModel(m_engine.Source(), this);
    if (m_engine.Target())
        m_destModel = new db::DataSetModel(m_engine.Target(), this);

    // Pages are added in the order of the Page enum, so each enum value is also the stack index;
    // inserting a page here would shift every later index.
    m_pages = named<QStackedWidget>("pc");
    m_pages->addWidget(BuildLoadingPage());
    m_pages->addWidget(BuildMappingPage());
    m_pages->addWidget(BuildCheckPage());
    // The two list pages fill mErr and mUpdLog through their reference parameter.
    m_pages->addWidget(BuildListPage(tr("<B>Result of check or list of error during import:"), mErr,
                                     "btSaveErr", QStringLiteral("Import_err.txt")));
    m_pages->addWidget(BuildListPage(tr("<B>Log of updated values during import:"), mUpdLog, "btSaveUpd",
                                     QStringLiteral("Import_UpdateLog.txt")));

    btPrev = newButton("btPrev", tr("Previous"), "go-previous");
    btNext = newButton("btNext", tr("Next"), "go-next");
    btClose = newButton("btClose", tr("Close"), "process-stop");
    connect(btPrev, &QPushButton::clicked, this, &TxLoadwellWindow::PreviousClick);
    connect(btNext, &QPushButton::clicked, this, &TxLoadwellWindow::NextClick);
    connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
    // Without this, Enter pressed in a line edit such as the select command could trigger one of
    // these buttons as the dialog's default.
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
    // Keeps m_lastGrid (used by PopupGrid) and m_focusedRow (used by MoveRows) current as focus
    // moves anywhere in the application.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (grid::TxDBGrid* grid : {grImp, grData, grImp2}) {
            if (now == grid)
                m_lastGrid = grid;
        }
        // Walks from the newly focused widget up to this dialog; the first combo box met decides,
        // and only an import box with a valid row number sets the row.
        for (QWidget* w = now; w && w != this; w = w->parentWidget()) {
            if (qobject_cast<QComboBox*>(w)) {
                const int row = rowOfBoxName(w->objectName());
                if (w->objectName().startsWith(QLatin1String("sb1cb")) && row >= 0) {
                    m_focusedRow = row;
                    return;
                }
                break;
            }
            // Reaching an HTML label returns before the reset below, so clicking a row-editing
            // link such as Up or Down keeps the row that is to be moved.
            if (qobject_cast<TxHTMLLabel*>(w))
                return; // a link of the row editing keeps the row
        }
        // Focus that moves outside this dialog, for example into a message box, keeps the row;
        // focus on any other widget inside the dialog clears it.
        if (now && isAncestorOf(now))
            m_focusedRow = -1;
    });

    // The engine's progress is shown over this window.
    m_engine.WindowVisible = true;
    // Progress reported by the engine is drawn over this window for as long as the window lives;
    // the destructor removes this hook.
    m_engine.ProgressDisplay = [this](const QString& text, int percent, const std::function<void()>& abort) {
        controls::ShowProgress(text, this, percent, abort);
    };

    // The backup option can be used only when the engine has a backup callback, and it starts
    // checked in that case.
    chBackup->setEnabled(bool(m_engine.BackupCallBack));
    chBackup->setChecked(bool(m_engine.BackupCallBack));
    // Saving the settings is offered only in design mode.
    btSaveSetting->setVisible(m_engine.AutoMode == TxLoadwellForm::DesignMode);
    pnlResult->hide();

    // Bounds are kept only when a file is given; otherwise m_boundsSaver stays null and showEvent
    // and hideEvent skip their bounds handling.
    if (boundsFile) {
        m_boundsForm = std::make_unique<propsave::ModelForm>(QString::fromLatin1(TxLoadwellForm::FormName));
        m_boundsSaver = std::make_unique<propsave::TPropSaveMain>(m_boundsForm.get());
        m_boundsSaver->SetPropSaveFile(boundsFile);
        m_boundsSaver->FormKey = QString::fromLatin1(TxLoadwellForm::FormName);
        // Reading and saving are called explicitly from showEvent and hideEvent.
        m_boundsSaver->PropSaveEvents = propsave::TPropSaveEvents::pseNone;
    }
    // Sets the default size; stored bounds are applied later, on the first show.
    resize(kClientWidth, kClientHeight);

    // By default the file dialog starts in the application's folder; callers may replace this
    // asker.
    AskSourceFile = [this] {
        return QFileDialog::getOpenFileName(this, tr("Select file"), sys::GetAppDir(), openDialogFilter());
    };
    AskConnectionString = [this](QString& cs) { return connect::ConnectionStringEditor::Edit(cs, this); };

    // The source view, the import type and the page are set before the first show, so the window
    // never appears blank.
    ShowSource();
    ShowTypeOfImport();
    SetPage(pgLoading);
}

TxLoadwellWindow::~TxLoadwellWindow() {
    // Hiding the dialog part moves the focus after this part is gone: nothing of it may be asked then.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    controls::ShowProgress(QString());
    // Clearing the hook and the visibility flag keeps the engine from drawing progress through a
    // destroyed window.
    m_engine.ProgressDisplay = {};
    m_engine.WindowVisible = false;
}

// ------------------------------------------------------------------------------------------------ showing

void TxLoadwellWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show restores the bounds and reopens the source; later shows, for example
    // after a minimize, do nothing more.
    if (m_activated)
        return;
    m_activated = true;
    if (m_boundsSaver && m_boundsSaver->FormIsSaved()) {
        m_boundsForm->SetBounds(geometry());
        m_boundsSaver->ReadProperties();
        const QRect stored = m_boundsForm->Bounds();
        // Stored bounds smaller than the minimum in either dimension are dropped, so the
        // constructor's size stays.
        if (stored.width() >= kMinWidth && stored.height() >= kMinHeight)
            setGeometry(stored);
        if (m_boundsForm->WinState() == propsave::WindowState::Maximized)
            showMaximized();
    }
    // In design mode the stored connection and select command are reopened once, when the window
    // first appears.
    if (m_engine.AutoMode == TxLoadwellForm::DesignMode)
        ReopenStoredSource();
}

void TxLoadwellWindow::hideEvent(QHideEvent* event) {
    if (m_boundsSaver && m_boundsSaver->PropSaveFile()) {
        // When maximized, normalGeometry is stored, so the saved bounds are the unmaximized ones
        // and the saved state brings the maximization back.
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
    // Drops are offered only on the loading page, and only when they carry URLs.
    if (PageIndex() == pgLoading && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TxLoadwellWindow::dropEvent(QDropEvent* event) {
    if (PageIndex() != pgLoading)
        return;
    // The first local file among the dropped URLs is opened and any others are ignored; a drop
    // with no local file is not accepted.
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
    // Previous is disabled on the first page; Next is disabled from the check page on, so the
    // error and update-log pages have no Next either.
    btPrev->setEnabled(page > pgLoading);
    btNext->setEnabled(page < pgCheck);
}

void TxLoadwellWindow::ShowError(const std::exception& error) {
    sys::ShowErrorBox(QString(), QString::fromUtf8(error.what()));
}

void TxLoadwellWindow::ShowSource() {
    mConInfo->setPlainText(m_engine.ConnectionLog.join(u'\n'));
    {
        // The blocker keeps the refill from emitting the combo box's change signals.
        const QSignalBlocker block(cbTable);
        cbTable->clear();
        cbTable->addItems(m_engine.TableList);
        // A table name that is not in the list gives index -1, which leaves no item selected.
        cbTable->setCurrentIndex(static_cast<int>(m_engine.TableList.indexOf(m_engine.TableName)));
    }
    eSelectCmd->setText(m_engine.SelectCmd());
    // A folder of text or dBase tables is shown with the table's file.
    const QFileInfo source(m_engine.SourceFile);
    // For example, a folder "data" with TableName "a.dbf" present in it shows "data/a.dbf"; a file
    // source, or a table missing from the folder, shows SourceFile itself.
    lFile->setText(source.isDir() && !m_engine.TableName.isEmpty() &&
                           QDir(m_engine.SourceFile).exists(m_engine.TableName)
                       ? QDir(m_engine.SourceFile).filePath(m_engine.TableName)
                       : m_engine.SourceFile);
    RefreshGrids();
}

void TxLoadwellWindow::RefreshGrids() {
    for (grid::TxDBGrid* view : {grImp, grImp2, grData})
        view->SetColumnWidth(grid::TColumnWidth::cwDefaultWidth);
}

// ------------------------------------------------------------------------------------------------ source

void TxLoadwellWindow::OpenSourceFile(const QString& fileName) {
    // A cancelled file dialog returns an empty name, which does nothing.
    if (fileName.isEmpty())
        return;
    // The data tabs go back to the first tab before connecting; the second tab is shown only once
    // tables were found.
    pcData->setCurrentIndex(0);
    lFile->setText(fileName);
    // Repainting at once shows the new name before the connection, which may take a while, is
    // made.
    lFile->repaint();
    const bool connected = m_engine.ConnectSourceFile(fileName);
    const auto fill = [this, &fileName, connected] {
        if (connected) {
            m_engine.FillSourceTables(fileName, true);
            if (!m_engine.TableList.isEmpty())
                pcData->setCurrentIndex(1);
        }
    };
    RunSourceStep(fill);
}

void TxLoadwellWindow::RunSourceStep(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        // The source is shown on both paths, before the error box, so the page reflects whatever
        // state the engine reached before the failure.
        ShowSource();
        ShowError(e);
        return;
    }
    ShowSource();
}

void TxLoadwellWindow::NewConnection() {
    // The editor starts from the current connection string; with no asker, or when the asker
    // returns false, nothing changes.
    QString cs = m_engine.ImpCon().connectionString();
    if (!AskConnectionString || !AskConnectionString(cs))
        return;
    pcData->setCurrentIndex(0);
    const auto connectAndFill = [this, &cs] {
        m_engine.ConnectSourceString(cs);
        m_engine.FillSourceTables(QString(), true);
        if (!m_engine.TableList.isEmpty())
            pcData->setCurrentIndex(1);
    };
    RunSourceStep(connectAndFill);
}

void TxLoadwellWindow::ChooseTable(const QString& table) {
    RunSourceStep([this, &table] { m_engine.ChooseTable(table); });
}

void TxLoadwellWindow::LoadData() {
    // Without a connected source there is nothing to load, and the select command is then not
    // passed on.
    if (!m_engine.ImpCon().isConnected())
        return;
    // The edited select command reaches the engine before the source is opened with it.
    m_engine.SetSelectCmd(eSelectCmd->text());
    RunSourceStep([this] { m_engine.OpenSource(); });
}

void TxLoadwellWindow::ReopenStoredSource() {
    // Only stored auto settings can be reopened.
    if (!m_engine.AutoSetting)
        return;
    const QStringList& lines = *m_engine.AutoSetting;
    const QString cs = TxLoadwellForm::ReadSourceKey(lines, QStringLiteral("ConnectionString"));
    // The select command is taken over even when the stored connection string is empty and nothing
    // is reopened.
    m_engine.SetSelectCmd(TxLoadwellForm::ReadSourceKey(lines, QStringLiteral("SelectCmd")));
    const auto reopen = [this, &cs] {
        if (cs.isEmpty())
            return;
        m_engine.ConnectSourceString(cs);
        m_engine.FillSourceTables(QString(), false);
        m_engine.OpenSource();
        pcData->setCurrentIndex(1);
    };
    RunSourceStep(reopen);
}

// ------------------------------------------------------------------------------------------------ pages

void TxLoadwellWindow::NextClick() {
    // The page is read before the engine step, so the advance below starts from the page the click
    // was made on.
    const int page = PageIndex();
    try {
        if (page == pgLoading) {
            m_engine.NextFromLoading();
            // The mapping rows are rebuilt from the engine after every pass from loading, dropping
            // the widgets of the earlier pass.
            ShowRows();
        } else if (page == pgMapping) {
            m_engine.NextFromMapping();
            pnlResult->hide();
            // Saving is offered again after each check pass, but only when the engine holds auto
            // settings.
            btSaveSetting->setEnabled(m_engine.AutoSetting != nullptr);
            ShowResults();
            ShowLists();
        }
    } catch (const std::exception& e) {
        // On failure the lists are refreshed so that the engine's errors can be read, and the page
        // does not change.
        ShowLists();
        ShowError(e);
        return;
    }
    // The advance stops at the check page; the list pages are reached only through anchors.
    if (page < pgCheck)
        SetPage(page + 1);
}

void TxLoadwellWindow::PreviousClick() {
    const int page = PageIndex();
    if (page > pgLoading)
        SetPage(page - 1);
}

void TxLoadwellWindow::RunImportClick() {
    // The backup choice reaches the engine before the run.
    m_engine.CreateBackup = chBackup->isChecked();
    // The button stays disabled while the import runs and is enabled again on both the success and
    // the failure path.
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
    // The final result panel appears only when the engine reports that records were imported.
    pnlResult->setVisible(m_engine.Imported);
}

void TxLoadwellWindow::SaveSettingsClick() {
    m_engine.StoreAutoSetting();
    // The button stays disabled until the next pass to the check page enables it again.
    btSaveSetting->setEnabled(false);
}

void TxLoadwellWindow::ShowResults() {
    for (TxHTMLLabel* label : std::as_const(m_parameterLabels))
        label->update();
}

void TxLoadwellWindow::ShowLists() {
    mErr->setPlainText(m_engine.ErrorList().join(u'\n'));
    QString updateLog = m_engine.UpdateLog();
    // Line ends are unified and one trailing newline is dropped, so the editor shows no empty last
    // line; for example "a\r\nb\r\n" becomes "a\nb".
    updateLog.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    updateLog.chop(updateLog.endsWith(u'\n') ? 1 : 0);
    mUpdLog->setPlainText(updateLog);
}

QString TxLoadwellWindow::Parameter(const QString& name) const {
    const TCheckCounts& check = m_engine.CheckCounts();
    const TRunCounts& run = m_engine.RunCounts();
    // Names without "2" read the check-pass counts, and names ending in "2" read the import run's
    // counts.
    const std::pair<const char*, int> values[] = {
        {"sum", check.sum},  {"add", check.add}, {"edit", check.edit}, {"skip", check.skip},
        {"sum2", run.sum},   {"add2", run.add},  {"edit2", run.edit},  {"same2", run.same},
        {"skip2", run.skip}, {"err2", run.err},  {"war2", run.war},
    };
    for (const auto& [key, value] : values) {
        // The match ignores case, so "ADD2" gives run.add; an unknown name gives an empty text.
        if (name.compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
            return QString::number(value);
    }
    return QString();
}

bool TxLoadwellWindow::FinalResultVisible() const {
    // isHidden is used rather than isVisible, so the answer follows the panel's own state even
    // while the dialog itself is not shown.
    return !pnlResult->isHidden();
}

bool TxLoadwellWindow::CompareRowsVisible() const {
    return !pnlCompare->isHidden();
}

// ------------------------------------------------------------------------------------------------ rows

void TxLoadwellWindow::ShowRows() {
    // While set, the box handlers connected below do not write to the engine's models, so filling
    // the new boxes leaves the models as they are.
    m_filling = true;
    auto* importArea = new QWidget;
    auto* compareArea = new QWidget;
    importArea->setObjectName(QStringLiteral("sb1Rows"));
    compareArea->setObjectName(QStringLiteral("sb2Rows"));
    auto* importGrid = new QGridLayout(importArea);
    auto* compareGrid = new QGridLayout(compareArea);
    // The old row widgets are deleted when the scroll areas get their new contents below, so their
    // pointers are dropped here first.
    m_rows.clear();
    m_focusedRow = -1;
    // The leading empty item lets a field be left without a source column.
    QStringList items{QString()};
    if (m_engine.Source() && m_engine.Source()->isActive()) {
        for (int i = 0; i < m_engine.Source()->fieldCount(); ++i)
            items << m_engine.Source()->field(i)->fieldName();
    }
    const int rowCount = static_cast<int>(m_engine.Rows.size());
    for (int i = 0; i < rowCount; ++i) {
        const TMappingRow& row = m_engine.Rows[size_t(i)];
        RowWidgets w;
        auto makeName = [&row](const QString& name) {
            auto* edit = new QLineEdit(row.fieldName);
            edit->setObjectName(name);
            edit->setReadOnly(true);
            // Name fields take no focus, so the focus handler only ever settles on the boxes of a
            // row.
            edit->setFocusPolicy(Qt::NoFocus);
            QPalette pal = edit->palette();
            pal.setColor(QPalette::Base, pal.color(QPalette::Window));
            edit->setPalette(pal);
            return edit;
        };
        auto makeBox = [&row, &items](propsave::ModelComboBox* model) {
            auto* box = new QComboBox;
            // The box takes the model's name, which rowOfBoxName later reads to find the row.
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
        // Only the import box follows the row's enabled flag; the compare box is always enabled.
        w.importBox->setEnabled(row.importEnabled);
        w.compareName = makeName(QStringLiteral("sb2e%1").arg(i));
        w.compareBox = makeBox(row.compareBox);
        importGrid->addWidget(w.importName, i, 0);
        importGrid->addWidget(w.importBox, i, 1);
        compareGrid->addWidget(w.compareName, i, 0);
        compareGrid->addWidget(w.compareBox, i, 1);
        propsave::ModelComboBox* importModel = row.importBox;
        propsave::ModelComboBox* compareModel = row.compareBox;
        // Every edit of a box, typed or chosen from the list, is written to its model unless a
        // refill is running.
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
        // The stretch row after the last field keeps the rows at the top, and the two columns
        // share the width equally.
        g->setRowStretch(rowCount, 1);
        g->setColumnStretch(0, 1);
        g->setColumnStretch(1, 1);
    }
    // QScrollArea deletes the widget it held before, which removes the previous pass's rows.
    sb1->setWidget(importArea);
    sb2->setWidget(compareArea);

    mVal->setPlainText(m_engine.mVal->Lines().join(u'\n'));
    mCalc->setPlainText(m_engine.mCalc->Lines().join(u'\n'));
    chUseValAddOnly->setChecked(m_engine.chUseValAddOnly->Checked());
    // The engine's memo and check box values are copied while m_filling is still set.
    m_filling = false;
    ShowTypeOfImport();
    LayoutRows();
    RefreshGrids();
}

void TxLoadwellWindow::LayoutRows() {
    // The resize event can arrive before the mapping page exists, so nothing is laid out until sb1
    // is set.
    if (!sb1)
        return;
    // A 6-pixel margin scaled by the screen's pixel ratio; for example, a ratio of 1.5 gives 9.
    const int m = int(std::lround(6 * devicePixelRatioF()));
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The width of one column: for example, a 700-pixel area with m = 6 and a 16-pixel scroll bar
    // gives (700 - 18 - 16) / 2 = 333.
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
    // m_filling is set around the check, so handlers that test it ignore this change.
    m_filling = true;
    // A type outside the radio button range leaves the buttons as they are.
    if (type >= 0 && type < m_types.size())
        m_types.at(type)->setChecked(true);
    m_filling = false;
    // The compare rows keep their contents while hidden: they are still stored.
    pnlCompare->setVisible(type != itAddAll);
}

QComboBox* TxLoadwellWindow::ImportBox(int row) const {
    // A row outside 0..RowCount()-1 gives null.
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
    // Without a focused import row there is nothing to move, so the operator is asked to place the
    // cursor first.
    if (focused < 0 || focused >= RowCount()) {
        sys::ShowMessage(tr("Place cursor to combobox witch should me moved as first."));
        return;
    }
    const int last = RowCount() - 1;
    if (down) {
        // Down with four rows and row 1 focused: row 3 takes row 2, row 2 takes row 1, then row 1
        // is emptied; the old text of row 3 is lost.
        for (int i = last; i > focused; --i)
            ImportBox(i)->setEditText(ImportBox(i - 1)->currentText());
        ImportBox(focused)->setEditText(QString());
    } else {
        // In the first row there is no row above: its own text is the one that goes.
        for (int i = std::max(focused, 1); i <= last; ++i)
            ImportBox(i - 1)->setEditText(ImportBox(i)->currentText());
        ImportBox(last)->setEditText(QString());
    }
    // The message is shown after every completed move, whether or not a box's text actually
    // changed.
    sys::ShowMessage(strings::Ok());
}

// ------------------------------------------------------------------------------------------------ anchors

void TxLoadwellWindow::AnchorClick(const QString& name) {
    // Anchor names are matched ignoring case.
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
        // The structure and data exports differ only in the single flag derived from the anchor
        // name.
        exporting::ShowExportDialog(m_engine.Target(), true, true, true, false, is("ExpStruct"), this,
                                    grData);
    } else if (is("Set")) {
        EnterFilter(grImp2);
    } else if (is("Reset")) {
        // Reset turns off the filter of the source only, and only when the source is open.
        if (m_engine.Source() && m_engine.Source()->isActive())
            m_engine.Source()->setFiltered(false);
    } else if (is("DelAll")) {
        // Emptying the boxes triggers their handlers, so the engine's import models are emptied
        // too.
        for (const RowWidgets& row : m_rows)
            row.importBox->setEditText(QString());
    } else if (is("Down") || is("Up")) {
        MoveRows(is("Down"));
    } else if (is("Check")) {
        const CalcParseResult result = m_engine.ParseCalculations();
        sys::ShowMessage(CalcParseReport(result));
    } else if (is("Help")) {
        // The help file is opened only when a path comes back and a file exists there.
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

void TxLoadwellWindow::RefreshGrid(grid::TxDBGrid* grid) {
    try {
        // A failure is shown in an error box instead of propagating.
        connect::RefreshGridData(grid, false);
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

db::QueryDataSet* TxLoadwellWindow::DataSetOf(const grid::TxDBGrid* grid) const {
    // Any grid that is not over the import model counts as the destination grid; Target may be
    // null, which callers check.
    return grid->model() == m_impModel ? m_engine.Source() : m_engine.Target();
}

grid::TxDBGrid* TxLoadwellWindow::PopupGrid() const {
    // The grid that last had focus wins; before any grid was focused, the page decides.
    if (m_lastGrid)
        return m_lastGrid;
    return PageIndex() == pgMapping ? grImp2 : grImp;
}

void TxLoadwellWindow::ChangeSort(grid::TxDBGrid* sender, db::QueryDataSet& ds, const QString& names,
                                  bool desc, bool& accept) {
    connect::SortADODataSet(ds, names, desc, accept);
    if (!accept)
        return;
    // The other grid over the same data shows the same sort.
    for (grid::TxDBGrid* other : {grImp, grImp2, grData}) {
        if (other != sender && other->model() == sender->model()) {
            // The dataset is already sorted, so the other grids only take over the sort
            // description and redraw their headers.
            other->Sort = {grid::SortFieldNamesArr(names).join(u','), desc, QString()};
            other->RefreshLayout();
        }
    }
}

void TxLoadwellWindow::FilterChanged(grid::TxDBGrid* view) {
    for (grid::TxDBGrid* each : {grImp, grImp2, grData}) {
        if (each->model() == view->model())
            each->FilterChangedNotification();
    }
}

void TxLoadwellWindow::FilterBySelection() {
    grid::TxDBGrid* grid = PopupGrid();
    db::QueryDataSet* ds = DataSetOf(grid);
    const QModelIndex index = grid->currentIndex();
    if (!ds || !ds->isActive() || !index.isValid())
        return;
    try {
        // Record numbers start at 1, so the grid's row 0 is record 1.
        ds->setRecNo(index.row() + 1);
        grid::FilterBySelection(*ds, *ds->field(index.column()), 0, true);
        FilterChanged(grid);
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TxLoadwellWindow::EnterFilter(grid::TxDBGrid* grid) {
    db::QueryDataSet* ds = DataSetOf(grid);
    if (!ds || !ds->isActive())
        return;
    grid::ShowFilterDialog(ds, this);
    FilterChanged(grid);
}

void TxLoadwellWindow::SwitchFilter(grid::TxDBGrid* grid) {
    db::QueryDataSet* ds = DataSetOf(grid);
    if (ds && ds->isActive()) {
        // Toggles the filter: a filtered dataset gets an empty filter, and an unfiltered one has
        // its stored filter text applied again.
        grid::ApplyDataSetFilter(*ds, ds->filtered() ? QString() : ds->filter(), false);
        FilterChanged(grid);
    }
}

void TxLoadwellWindow::SaveList(const QStringList& lines, const QString& fileName) {
    // The file name is appended directly to UDLFilePath, so that path needs to end with a
    // separator.
    const QString path = m_engine.UDLFilePath + fileName;
    QString text;
    // Each line, the last included, ends with CRLF.
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    QString error;
    // On a write failure the writer's error text is shown and no success message follows.
    if (!sys::WriteTextFile(path, text, sys::TextEncoding::Utf8, &error)) {
        sys::ShowErrorBox(QString(), error);
        return;
    }
    sys::ShowMessage(strings::FileSaved().arg(QDir::toNativeSeparators(path)));
}

// ------------------------------------------------------------------------------------------------ entry

DesignModeHandler ImportWizard() {
    // The window lives only for the modal run; its destructor removes the engine hooks as soon as
    // exec returns.
    return [](TxLoadwellForm& engine, propsave::TPropSaveFile* propSaveFile) {
        TxLoadwellWindow window(engine, propSaveFile, QApplication::activeWindow());
        window.exec();
    };
}

} // namespace tp::import
