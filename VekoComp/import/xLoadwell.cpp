/*
 * Imports records from a source dataset, opened from a file or a connection string or handed in,
 * into an open destination dataset. Mapping rows pair each destination field with a source field
 * to import and one to compare; their choices, fixed values and calculations are saved and
 * restored through the propsave objects. A check pass counts what would be added, edited or
 * skipped; the run pass writes records in batched transactions, keeps an update log of edits and
 * sends log lines and progress to callbacks. The entry functions build one engine per call.
 */
#include "xLoadwell.h"

#include "AppDir.h"
#include "Connection.h"
#include "DbError.h"
#include "Field.h"
#include "FileSourceProvider.h"
#include "KeyValueLines.h"
#include "LogTime.h"
#include "Messages.h"
#include "QueryDataSet.h"
#include "Secrets.h"
#include "VekoCompGlobalCfg.h"
#include "xLoadwellSetting.h"
#include "xLoadwell_strings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <cmath>

namespace tp::import {

namespace {

// A batch is committed after this many records, or after kCommitEveryMs, the time being tested
// only every 16th record.
constexpr int kCommitEveryRecords = 10000;
constexpr qint64 kCommitEveryMs = 5000;
constexpr int kProgressEvery = 10;

// Builds the saved name of a row's combo box from its container (1 import, 2 compare), row index
// and the configured suffix, so propsave stores each box under a stable name.
QString rowBoxName(int container, int row) {
    return QStringLiteral("sb%1cb%2%3")
        .arg(container)
        .arg(row)
        .arg(controls::VekoCompConfig().PropSaveCfg.Suffix_BlockSaveItems);
}

// Keeps the destination's views from repainting during a pass.
class ControlsDisabled {
public:
    // Pairs disableControls with enableControls even when the pass leaves by an exception; a null
    // dataset is left alone.
    explicit ControlsDisabled(db::QueryDataSet* ds) : m_ds(ds) {
        if (m_ds)
            m_ds->disableControls();
    }
    ~ControlsDisabled() {
        if (m_ds)
            m_ds->enableControls();
    }

private:
    db::QueryDataSet* m_ds;
};

} // namespace

// m_source starts on the engine's own query; RunAutomatic may point it at a dataset handed in. The
// memo, radio group and check box are registered with m_form and listed for propsave, and the read
// and save hooks add the source filter to the stored values.
TxLoadwellForm::TxLoadwellForm(int autoMode)
    : AutoMode(autoMode), m_impCon(std::make_unique<db::Connection>()),
      m_qImp(std::make_unique<db::QueryDataSet>(m_impCon.get())),
      m_form(std::make_unique<propsave::ModelForm>(QString::fromLatin1(FormName))) {
    db::files::RegisterFileProviders();
    m_source = m_qImp.get();
    m_impConWiz = std::make_unique<connect::TADOConWizard>();
    m_impConWiz->ADOConnection = m_impCon.get();
    m_impConWiz->LogDetails = true;
    m_impConWiz->OnInfo = [this](QObject*, const QString& info) { ConnectionLog << info; };
    rgTyp = m_form->Add<propsave::ModelRadioGroup>(QStringLiteral("rgTyp"));
    rgTyp->SetItemIndex(0);
    mVal = m_form->Add<propsave::ModelMemo>(QStringLiteral("mVal"));
    chUseValAddOnly = m_form->Add<propsave::ModelCheckBox>(QStringLiteral("chUseValAddOnly"));
    chUseValAddOnly->SetChecked(true);
    mCalc = m_form->Add<propsave::ModelMemo>(QStringLiteral("mCalc"));

    m_psFile = std::make_unique<propsave::TPropSaveFile>();
    m_psFile->SetFileName(QStringLiteral("Loadwell_temp"));
    try {
        m_psFile->Loaded();
    } catch (const std::exception&) {
        // An unreadable scratch file only means no remembered values.
    }
    m_psMain = std::make_unique<propsave::TPropSaveMain>(m_form.get());
    m_psMain->SetPropSaveFile(m_psFile.get());
    m_psMain->FormKey = QString::fromLatin1(FormName);
    m_psMain->FormSavePos = false;
    m_psMain->PropSaveEvents = propsave::TPropSaveEvents::pseNone;
    m_psMain->StdCtrl().Components = {QStringLiteral("rgTyp"), QStringLiteral("mVal"),
                                      QStringLiteral("chUseValAddOnly"), QStringLiteral("mCalc")};
    m_psMain->OnReadProperties = [this](propsave::TPropSaveFile* file, const QString& key) {
        readFilter(file, key);
    };
    m_psMain->OnSaveProperties = [this](propsave::TPropSaveFile* file, const QString& key) {
        saveFilter(file, key);
    };
}

// The scratch file is disabled first, then the wizard, m_psMain and m_psFile go in that order, so
// m_psMain's pointer to the file stays valid while it is released.
TxLoadwellForm::~TxLoadwellForm() {
    m_psFile->SetDisableAll(true);
    m_impConWiz.reset();
    m_psMain.reset();
    m_psFile.reset();
}

// Throws a StepError the steps show to the user when no source is open.
db::QueryDataSet& TxLoadwellForm::source() const {
    if (!m_source || !m_source->isActive())
        throw StepError(strings::SelectAndOpenTable());
    return *m_source;
}

db::QueryDataSet& TxLoadwellForm::dest() const {
    if (!m_target || !m_target->isActive())
        throw db::DbError(QStringLiteral("The destination table is not open."));
    return *m_target;
}

// ---------------------------------------------------------------------------------------------------- source

void TxLoadwellForm::SetSelectCmd(const QString& sql) {
    // The query closes only when the SQL really changed, so the next OpenSource runs the new text
    // while an unchanged command keeps the dataset open.
    if (sql == m_selectCmd)
        return;
    m_selectCmd = sql;
    m_qImp->close();
}

// Closes and disconnects the source and forgets its tables, so every new connection starts without
// the previous one's state.
void TxLoadwellForm::resetSource() {
    ConnectionLog.clear();
    m_qImp->close();
    m_impConWiz->Disconnect();
    m_impCon->setConnectionString(QString());
    TableList.clear();
    TableName.clear();
}

bool TxLoadwellForm::ConnectSourceFile(const QString& fileName) {
    resetSource();
    SourceFile = fileName;
    m_impConWiz->UDLFilePath = UDLFilePath;
    // Example: a file "stock.csv" gives the mask "*_csv.udl".
    m_impConWiz->UDLFileMask = QStringLiteral("*_%1.udl").arg(QFileInfo(fileName).suffix());
    return m_impConWiz->ConnectToFile(fileName, true);
}

void TxLoadwellForm::ConnectSourceString(const QString& connectionString) {
    resetSource();
    // The connection uses the decrypted secrets, while the log gets the masked form.
    m_impCon->setConnectionString(sys::DecryptConnectionStringSecrets(connectionString));
    ConnectionLog << db::ConnectionString::masked(connectionString);
    m_impCon->open();
}

// A dbf, txt or csv file is itself the only table; otherwise the connection lists the tables, told
// whether the connected file is xls. The chosen table is the stored TableName, else the one named
// like the file's base name, else the first. Example: "orders.xlsx" listing "Sheet1" and "orders"
// with nothing stored picks "orders".
void TxLoadwellForm::FillSourceTables(const QString& fileName, bool openNow) {
    const QFileInfo file(fileName);
    const QString ext = file.suffix().toLower();
    if (ext == QLatin1String("dbf") || ext == QLatin1String("txt") || ext == QLatin1String("csv"))
        TableList = {file.fileName()};
    else
        TableList = m_impCon->tableNames(QFileInfo(m_impConWiz->ConnectedFile())
                                             .suffix()
                                             .compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0);
    if (TableList.isEmpty())
        return;
    QString chosen;
    const QString stored = AutoSetting ? ReadSourceKey(*AutoSetting, QStringLiteral("TableName")) : QString();
    for (const QString& t : std::as_const(TableList)) {
        if (AutoSetting && t.compare(stored, Qt::CaseInsensitive) == 0) {
            chosen = t;
            break;
        }
    }
    if (chosen.isEmpty()) {
        for (const QString& t : std::as_const(TableList)) {
            if (!fileName.isEmpty() && t.compare(file.completeBaseName(), Qt::CaseInsensitive) == 0) {
                chosen = t;
                break;
            }
        }
    }
    if (chosen.isEmpty())
        chosen = TableList.front();
    TableName = chosen;
    if (openNow)
        ChooseTable(chosen);
}

QString TxLoadwellForm::BuildSourceSelect() const {
    return QStringLiteral("SELECT * FROM %1 WHERE 1=1").arg(controls::QuoteSelectTableName(TableName));
}

void TxLoadwellForm::ChooseTable(const QString& table) {
    TableName = table;
    SetSelectCmd(BuildSourceSelect());
    OpenSource();
}

// The filter is cleared before opening, and SourceFile follows the wizard's connected file.
void TxLoadwellForm::OpenSource() {
    m_qImp->close();
    m_qImp->setFilter(QString());
    m_qImp->setFiltered(false);
    m_qImp->setSql(m_selectCmd);
    m_qImp->open();
    SourceFile = m_impConWiz->ConnectedFile();
}

bool TxLoadwellForm::SourceOpen() const {
    return m_source && m_source->isActive();
}

// ---------------------------------------------------------------------------------------------------- rows

int TxLoadwellForm::ImportType() const {
    // An out-of-range choice falls back to itAddAll.
    const int t = rgTyp->ItemIndex();
    return t >= itAddAll && t <= itAddNotFound ? t : itAddAll;
}

// items starts with an empty entry so that a box can stay unmapped. Boxes are cleared on every
// build and components lists them, so propsave reads and saves them with the fixed controls. Only
// writable data fields get a default import choice: the source field with the same name ignoring
// case.
void TxLoadwellForm::BuildRows() {
    db::QueryDataSet& src = source();
    db::QueryDataSet& dst = dest();
    QStringList items{QString()};
    for (int i = 0; i < src.fieldCount(); ++i)
        items << src.field(i)->fieldName();

    QStringList components = {QStringLiteral("rgTyp"), QStringLiteral("mVal"),
                              QStringLiteral("chUseValAddOnly"), QStringLiteral("mCalc")};
    Rows.clear();
    for (int i = 0; i < dst.fieldCount(); ++i) {
        // The boxes of a row are made once and reused when the rows are built again.
        if (size_t(i) >= m_boxes.size())
            m_boxes.emplace_back(m_form->Add<propsave::ModelComboBox>(rowBoxName(1, i)),
                                 m_form->Add<propsave::ModelComboBox>(rowBoxName(2, i)));
        const db::Field* f = dst.field(i);
        TMappingRow row;
        row.field = i;
        row.fieldName = f->fieldName();
        row.importBox = m_boxes[size_t(i)].first;
        row.compareBox = m_boxes[size_t(i)].second;
        for (propsave::ModelComboBox* b : {row.importBox, row.compareBox}) {
            b->SetLines(items);
            b->SetText(QString());
            b->SetItemIndex(-1);
            components << b->Name();
        }
        row.importEnabled = !f->readOnly() && f->kind() == db::FieldKind::Data;
        if (row.importEnabled) {
            for (qsizetype s = 1; s < items.size(); ++s) {
                if (items[s].compare(row.fieldName, Qt::CaseInsensitive) == 0) {
                    row.importBox->SetText(items[s]);
                    break;
                }
            }
        }
        Rows.push_back(row);
    }
    m_psMain->StdCtrl().Components = components;
}

QString TxLoadwellForm::ReadSourceKey(const QStringList& lines, const QString& key) {
    return sys::KeyLineValue(lines, key);
}

// The stored lines go into the scratch file and ReadProperties fills the controls from them, the
// source filter included through readFilter.
void TxLoadwellForm::ApplyAutoSetting() {
    if (!AutoSetting)
        return;
    m_psFile->SetStrings(*AutoSetting);
    m_psMain->ReadProperties();
}

// The lines are rebuilt from scratch: controls first, then the SourceData keys with the connection
// string's secrets encrypted, then everything is copied back out.
void TxLoadwellForm::StoreAutoSetting() {
    if (!AutoSetting)
        return;
    AutoSetting->clear();
    m_psMain->SaveProperties();
    m_psFile->WriteString(QStringLiteral("SourceData"), QStringLiteral("ConnectionString"),
                          sys::EncryptConnectionStringSecrets(m_impCon->connectionString()));
    m_psFile->WriteString(QStringLiteral("SourceData"), QStringLiteral("TableName"), TableName);
    m_psFile->WriteString(QStringLiteral("SourceData"), QStringLiteral("SelectCmd"), m_selectCmd);
    m_psFile->GetStrings(*AutoSetting);
}

// Before a source exists these return the values readFilter held back.
QString TxLoadwellForm::SourceFilter() const {
    return m_source ? m_source->filter() : m_pendingFilter;
}
bool TxLoadwellForm::SourceFiltered() const {
    return m_source ? m_source->filtered() : m_pendingFiltered;
}

void TxLoadwellForm::readFilter(propsave::TPropSaveFile* file, const QString& key) {
    if (!file)
        return;
    m_pendingFilter = file->ReadString(key, QStringLiteral("Filter"), QString());
    m_pendingFiltered = file->ReadBool(key, QStringLiteral("Filtered"), false);
    // Filtering is switched off before the filter text changes, so the new text takes effect when
    // it is switched back on.
    if (m_source) {
        m_source->setFiltered(false);
        m_source->setFilter(m_pendingFilter);
        m_source->setFiltered(m_pendingFiltered);
    }
}

void TxLoadwellForm::saveFilter(propsave::TPropSaveFile* file, const QString& key) {
    if (!file)
        return;
    file->WriteString(key, QStringLiteral("Filter"), SourceFilter());
    file->WriteBool(key, QStringLiteral("Filtered"), SourceFiltered());
}

// Each destination field is described by name, whether it is a non-memo text, and its size; a
// closed destination yields an empty list.
CalcParseResult TxLoadwellForm::ParseCalculations() {
    QList<CalcTargetField> fields;
    if (m_target && m_target->isActive()) {
        for (int i = 0; i < m_target->fieldCount(); ++i) {
            const db::Field* f = m_target->field(i);
            const db::Storage storage = db::StorageOf(f->dataType());
            fields.append(
                {f->fieldName(), storage == db::Storage::Text && !db::IsMemoLike(f->dataType()), f->size()});
        }
    }
    return CalcList.Parse(mCalc->Lines(), fields);
}

// ---------------------------------------------------------------------------------------------------- steps

void TxLoadwellForm::NextFromLoading() {
    if (!SourceOpen())
        throw StepError(strings::SelectAndOpenTable());
    // BuildRows clears every box, so the stored choices must be applied after it; in the other
    // order they would be wiped.
    BuildRows();
    ApplyAutoSetting();
}

// At least one import box must be filled. The check runs in design mode, for a check-only run, or
// when the setting asks for it.
void TxLoadwellForm::NextFromMapping() {
    bool anyImport = false;
    for (const TMappingRow& r : Rows)
        anyImport = anyImport || !r.importBox->Text().isEmpty();
    if (!anyImport)
        throw StepError(strings::SelectFieldsToImport());
    ParseCalculations();
    if (AutoMode == DesignMode || CheckOnly || LoadwellSetting().AutoRun_DoCheck)
        CheckImport();
}

// ----------------------------------------------------------------------------------------------------
// logging

void TxLoadwellForm::SetLogBlock(const QString& text, int level) {
    // The heading is held until the first line logged at a level other than llError; an empty text
    // drops it.
    m_logBlock = text;
    m_logBlockLevel = level;
}

void TxLoadwellForm::LogLine(const QString& text, int level) {
    // The error page is the window's; an unattended run's lines go to the callback alone (a run whose every
    // record fails logs millions of them).
    const bool listed = AutoMode == DesignMode;
    // The heading goes out once, followed in the window's list by an empty line, and is then
    // forgotten.
    if (!m_logBlock.isEmpty() && level != llError) {
        if (listed)
            m_errorList << m_logBlock << QString();
        if (LogCallBack)
            LogCallBack(m_logBlock, m_logBlockLevel, WasAborted);
        m_logBlock.clear();
    }
    if (listed)
        m_errorList << text;
    if (LogCallBack)
        LogCallBack(text, level, WasAborted);
}

void TxLoadwellForm::LogLineTimed(const QString& text, int level) {
    LogLine(sys::LogTimeStamp(QDateTime::currentDateTime()) + QStringLiteral(": ") + text, level);
}

bool TxLoadwellForm::progressShown() const {
    return (AutoMode == DesignMode || LoadwellSetting().AutoRun_ShowProgress) && ProgressDisplay;
}

// A negative percent sends -1 to the display, 0 to the callback, and always counts as due.
// Example: 12.4 rounds to 12; if 12 was sent last and kEventsEveryMs has not passed, the callback
// is skipped.
void TxLoadwellForm::ShowProgressStep(const QString& text, double percent) {
    const int rounded = percent < 0 ? -1 : int(std::lround(percent));
    if (progressShown())
        ProgressDisplay(text, rounded, [this] { WasAborted = true; });
    // Events (an abort click, the display's painting) are taken at most every 40 ms, and the callback hears
    // of a step when its percentage changed or as often (it may answer with an abort): hearing of every
    // step costs more than the records of a fast pass.
    const bool due = percent < 0 || !m_eventsClock.isValid() || m_eventsClock.elapsed() >= kEventsEveryMs;
    if (LogCallBack && (due || rounded != m_progressSent))
        LogCallBack(QString::number(std::max(rounded, 0)), llProgress, WasAborted);
    m_progressSent = rounded;
    if (due) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        m_eventsClock.start();
    }
}

// ---------------------------------------------------------------------------------------------------- passes

void TxLoadwellForm::buildPassPlan() {
    db::QueryDataSet& src = source();
    db::QueryDataSet& dst = dest();
    m_plan = PassPlan();
    for (const TMappingRow& r : Rows) {
        AssignStep step;
        step.dest = dst.field(r.field);
        const QString importName = r.importBox->Text();
        step.sourceName = importName;
        step.source = importName.isEmpty() ? nullptr : src.findField(importName);
        if (step.source) {
            // A number, date or truth value is never an empty text; its text is made only when needed.
            const db::Storage storage = db::StorageOf(step.source->dataType());
            const bool neverEmpty = storage == db::Storage::Int || storage == db::Storage::Float ||
                                    storage == db::Storage::Date || storage == db::Storage::Time ||
                                    storage == db::Storage::DateTime;
            step.sourceNeedsText = !neverEmpty || CalcList.MayChange(r.field);
            step.calculated = CalcList.HasCalculation(r.field);
            step.cutSize = CalcList.CutSize(r.field);
            // A new record may take the source's stored cell directly only for an uncalculated
            // data field read from the source dataset itself.
            step.storedCellForNew = !step.calculated && step.dest->kind() == db::FieldKind::Data &&
                                    step.source->dataSet() == &src;
        } else if (importName.isEmpty()) {
            // With no source name the row uses its fixed value from the memo, if any.
            step.fixedValue = fixedValue(r.fieldName);
        }
        m_plan.steps.push_back(std::move(step));
        const QString compare = r.compareBox->Text();
        if (!compare.isEmpty()) {
            m_plan.keyNames << r.fieldName;
            m_plan.keySourceNames << compare;
            m_plan.keySources.push_back(src.findField(compare));
        }
    }
    m_plan.keyFields = m_plan.keyNames.join(u';');
}

// During a pass the plan made at its start is reused; outside a pass it is rebuilt from the boxes
// on every call.
const TxLoadwellForm::PassPlan& TxLoadwellForm::passPlan() {
    if (!m_inPass)
        buildPassPlan();
    return m_plan;
}

// A null key value in the source counts as not found without a lookup; a key source missing from
// the plan is looked up by name, which throws for an unknown field. The names and values stay for
// AddUpdateLogRecord, and the lookup ignores case.
bool TxLoadwellForm::FindRecord() {
    const PassPlan& plan = passPlan();
    if (plan.keySources.empty())
        throw StepError(strings::SelectCompareFields());
    m_keyNames = plan.keyNames;
    m_keyValues.resize(static_cast<qsizetype>(plan.keySources.size()));
    bool canLocate = true;
    for (std::size_t k = 0; k < plan.keySources.size(); ++k) {
        const db::Field& s =
            plan.keySources[k] ? *plan.keySources[k] : source().fieldByName(plan.keySourceNames.at(k));
        if (s.isNull())
            canLocate = false;
        m_keyValues[static_cast<qsizetype>(k)] = s.value();
    }
    if (!canLocate)
        return false;
    db::LocateOptions options;
    options.caseInsensitive = true;
    return dest().locate(plan.keyFields, m_keyValues, options);
}

QString TxLoadwellForm::sourceNameValues() const {
    QString out;
    if (m_source && m_source->isActive()) {
        for (int i = 0; i < m_source->fieldCount(); ++i)
            out += NameValue(*m_source->field(i));
    }
    return out;
}

// A field whose value cannot be shown is left out, so the error block is built even from a record
// that failed.
QString TxLoadwellForm::destNameValues() const {
    QString out;
    if (m_target && m_target->isActive()) {
        for (int i = 0; i < m_target->fieldCount(); ++i) {
            try {
                out += NameValue(*m_target->field(i));
            } catch (const std::exception&) {
            }
        }
    }
    return out;
}

// itAddAll needs no lookups: every record counts as an add. Otherwise each record is looked up;
// found ones are edits, or skips for itAddNotFound, and missing ones are adds, or skips for
// itUpdateFound, and are logged under the not-found heading.
void TxLoadwellForm::CheckImport() {
    WasAborted = false;
    db::QueryDataSet& src = source();
    ShowProgressStep(strings::Checking() + strings::OfData(), -1);
    m_errorList.clear();
    LogLineTimed(strings::CheckingOfData(), llPassStart);
    SetLogBlock(strings::NotFoundRecords(), llNotFound);
    m_check = TCheckCounts{};
    m_check.sum = src.recordCount();
    const int type = ImportType();
    {
        ControlsDisabled frozen(m_target);
        // The guard ends the pass even on an exception; it is declared after frozen, so it runs
        // before the controls are enabled again.
        auto finish = qScopeGuard([this] {
            m_inPass = false;
            SetLogBlock(QString(), llBlank);
            ShowProgressStep(QString(), -1);
        });
        buildPassPlan();
        m_inPass = true;
        if (type == itAddAll) {
            m_check.add = m_check.sum;
        } else {
            int done = 0;
            for (src.first(); !src.eof(); src.next()) {
                if (FindRecord()) {
                    if (type == itAddNotFound)
                        ++m_check.skip;
                    else
                        ++m_check.edit;
                } else {
                    if (type == itUpdateFound)
                        ++m_check.skip;
                    else
                        ++m_check.add;
                    LogLine(strings::RecordNo() + QString::number(src.recNo()) + u':' + sourceNameValues(),
                            9);
                }
                ++done;
                if (done % kProgressEvery == 0)
                    ShowProgressStep(strings::Checking() + strings::OfData(),
                                     m_check.sum ? done * 100.0 / m_check.sum : 0);
                if (WasAborted) {
                    LogLineTimed(strings::ActionAborted(), llError);
                    if (AutoMode == DesignMode)
                        sys::ShowMessage(strings::ActionAborted());
                    break;
                }
            }
        }
    }
    LogLine(QString(), llBlank);
    LogLineTimed(strings::CheckingResult(), llResults);
    LogLine(strings::CheckTotals().arg(m_check.sum).arg(m_check.add).arg(m_check.edit).arg(m_check.skip),
            llResults);
}

// Commits when forced, after kCommitEveryRecords, or on every 16th record once kCommitEveryMs
// passed; e.g. 4000 records after 6 s commit, 4001 does not test the clock. Waiting appends are
// written first so they fall in the transaction, and the committed counts are kept for
// abandonBatch. A new transaction opens unless forced or one is already open.
void TxLoadwellForm::commitBatch(bool force) {
    if (!m_target || !m_target->connection())
        return;
    db::Connection& con = *m_target->connection();
    if (m_inBatch && (force || m_batchRecords >= kCommitEveryRecords ||
                      ((m_batchRecords & 15) == 0 && m_batchClock.elapsed() >= kCommitEveryMs))) {
        flushPendingAppends();
        m_inBatch = false;
        if (con.inTransaction())
            con.commit();
        m_committedAdd = m_run.add;
        m_committedEdit = m_run.edit;
    }
    if (!m_inBatch && !force && !con.inTransaction()) {
        try {
            con.beginTransaction();
            m_inBatch = true;
        } catch (const std::exception&) {
            m_inBatch = false; // a source that cannot hold a transaction is written record by record
        }
        m_batchRecords = 0;
        m_batchClock.start();
    }
}

void TxLoadwellForm::RunImport() {
    bool doContinue = true;
    // The backup callback can cancel the run by setting doContinue to false.
    if (CreateBackup && BackupCallBack)
        BackupCallBack(doContinue);
    if (!doContinue)
        return;
    WasAborted = false;
    db::QueryDataSet& dst = dest();
    ShowProgressStep(strings::Importing() + strings::OfData(), -1);
    m_errorList.clear();
    m_updateLog.clear();
    LogLineTimed(strings::ImportOfData(), llPassStart);
    const int type = ImportType();
    // Updates on a destination that cannot find rows by key get a notice that each lookup scans
    // the table.
    if ((type == itUpdateFound || type == itUpdateAndAdd) && dst.canModify() && !dst.findsRowsByKey())
        LogLineTimed(strings::UpdatesScanTable().arg(dst.tableName()), llNotFound);
    SetLogBlock(strings::NotFoundRecords(), llNotFound);
    m_run = TRunCounts{};
    m_run.sum = source().recordCount();
    m_committedAdd = m_committedEdit = 0;
    const QString stoppedBy = runPass(type);
    if (!stoppedBy.isEmpty()) {
        ++m_run.err;
        LogLineTimed(strings::CannotImport(), llError);
        LogLine(stoppedBy, llError);
    }
    // Imported is set once the pass returns, also when a connection error stopped it.
    Imported = true;
    reportRunResults();
}

// The inner block makes the guard run before the return, so a connection error met while
// committing at the end is in stoppedBy when it is returned. On a normal end waiting appends are
// written and the batch committed; when stopped, the open batch is rolled back. Other exceptions
// than connection errors are logged there and do not stop the run.
QString TxLoadwellForm::runPass(int type) {
    db::QueryDataSet& src = source();
    db::QueryDataSet& dst = dest();
    QString stoppedBy;
    {
        ControlsDisabled frozen(&dst);
        const auto finishPass = [this, &dst, &stoppedBy] {
            if (stoppedBy.isEmpty()) {
                try {
                    flushPendingAppends();
                    commitBatch(true);
                } catch (const db::DbConnectionError& e) {
                    stoppedBy = QString::fromUtf8(e.what());
                } catch (const std::exception& e) {
                    LogLine(QString::fromUtf8(e.what()), llError);
                }
            }
            if (!stoppedBy.isEmpty())
                abandonBatch();
            dst.setBatchedAppends(false);
            dst.setKeepsPostedAppends(true);
            // The pass's locate index goes with the pass (a later locate builds it again): the update log is
            // made one text next, and a million-row destination's index is as large.
            dst.dropLocateIndexes();
            source().setBeforeRelease({});
            m_waitingRecords.clear();
            m_inPass = false;
            SetLogBlock(QString(), llBlank);
            ShowProgressStep(QString(), -1);
        };
        auto finish = qScopeGuard(finishPass);
        buildPassPlan();
        m_inPass = true;
        m_waitingRecords.clear();
        // Refused appends come back with their index among the waiting records, which
        // m_waitingRecords mirrors.
        dst.setBatchedAppends(true, [this](int k, const std::exception& e) { reportRefusedAppend(k, e); });
        // An unattended load of new records only is browsed by nobody: the records written stay in the table
        // alone. The window shows them.
        dst.setKeepsPostedAppends(type != itAddAll || AutoMode == DesignMode);
        // A forward-only source lets records go as the pass moves on: the new records still waiting for the
        // destination are written first, so that a refused one can be shown with its source values.
        src.setBeforeRelease([this] { flushPendingAppends(); });
        int done = 0;
        try {
            commitBatch(false);
            // Each record is counted toward the batch and may end it; progress is shown every
            // kProgressEvery records and an abort ends the loop after the current record.
            for (src.first(); !src.eof(); src.next()) {
                runRecord(type);
                ++done;
                ++m_batchRecords;
                commitBatch(false);
                if (done % kProgressEvery == 0)
                    showRunProgress(done);
                if (WasAborted) {
                    LogLineTimed(strings::ActionAborted(), llError);
                    if (AutoMode == DesignMode)
                        sys::ShowMessage(strings::ActionAborted());
                    break;
                }
            }
        } catch (const db::DbConnectionError& e) {
            stoppedBy = QString::fromUtf8(e.what());
        }
    }
    return stoppedBy;
}

// The counts text is formatted only when a display will show it; a carriage return separates it
// from the heading.
void TxLoadwellForm::showRunProgress(int done) {
    const QString text = progressShown()
                             ? strings::Importing() + strings::OfData() + u'\r' +
                                   strings::RecordOf().arg(done).arg(m_run.sum).arg(m_run.err).arg(m_run.war)
                             : QString();
    ShowProgressStep(text, m_run.sum ? done * 100.0 / m_run.sum : 0);
}

// The totals go to the log, then, for a callback, a result line and the whole update log; in
// BatchMode the log is taken, leaving it empty.
void TxLoadwellForm::reportRunResults() {
    LogLine(QString(), llBlank);
    LogLineTimed(strings::ResultsOfImport(), llResults);
    const auto withCounts = [this](const QString& text) {
        return text.arg(m_run.sum)
            .arg(m_run.add)
            .arg(m_run.edit)
            .arg(m_run.same)
            .arg(m_run.skip)
            .arg(m_run.err)
            .arg(m_run.war);
    };
    LogLine(withCounts(strings::RunTotals()), llResults);
    if (!LogCallBack)
        return;
    LogCallBack(withCounts(strings::ResultLine()), llResultLine, WasAborted);
    // An unattended run's engine ends with the run: its update log goes as it is handed over.
    LogCallBack(AutoMode == BatchMode ? m_updateLog.takeText() : m_updateLog.text(), llUpdateLog, WasAborted);
}

// itAddAll appends every record; itUpdateFound edits found ones and skips others; itUpdateAndAdd
// edits found ones and appends the rest; itAddNotFound skips found ones and appends the rest.
void TxLoadwellForm::runRecord(int type) {
    switch (type) {
    case itAddAll:
        ImportRecord(true);
        break;
    case itUpdateFound:
        if (FindRecord())
            ImportRecord(false);
        else
            ++m_run.skip;
        break;
    case itUpdateAndAdd:
        ImportRecord(!FindRecord());
        break;
    case itAddNotFound:
        if (FindRecord())
            ++m_run.skip;
        else
            ImportRecord(true);
        break;
    }
}

// Counters fall back to the last commit only when a batch was open. Waiting appends are discarded
// and a rollback failure is ignored.
void TxLoadwellForm::abandonBatch() {
    // What the open transaction held is lost with it: the counters keep what was committed.
    if (m_inBatch) {
        m_run.add = m_committedAdd;
        m_run.edit = m_committedEdit;
    }
    m_inBatch = false;
    if (!m_target)
        return;
    m_target->discardAppends();
    m_waitingRecords.clear();
    db::Connection* con = m_target->connection();
    if (con && con->inTransaction()) {
        try {
            con->rollback();
        } catch (const std::exception&) {
        }
    }
}

// The value stored for the field's name in the fixed-values memo, or empty.
QString TxLoadwellForm::fixedValue(const QString& fieldName) const {
    return sys::KeyLineValue(mVal->Lines(), fieldName);
}

// Returns whether any field changed. For a new record a stored cell may be moved directly;
// NotTaken falls through to the usual path, and only a taken Value counts as a change. A null
// source writes null; a value needing no text is copied; a stored text within the cut is null when
// empty, else copied; otherwise its text is made, empty becomes null, a calculation that applies
// writes the result, else the value is copied. Example: a cut of 10 with 12 stored bytes makes the
// text.
bool TxLoadwellForm::assignFields(bool isNew) {
    const PassPlan& plan = passPlan();
    bool changed = false;
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        const AssignStep& step = plan.steps[i];
        db::Field& d = *step.dest;
        bool rowChanged = false;
        if (isNew && step.storedCellForNew) {
            // The plan was made with both datasets open.
            const auto taken =
                m_target->takeStoredCell(d.index(), *m_source, step.source->index(), step.cutSize);
            if (taken != db::QueryDataSet::CellTaken::NotTaken) {
                changed = changed || taken == db::QueryDataSet::CellTaken::Value;
                continue;
            }
        }
        if (step.source) {
            const db::Field& s = *step.source;
            if (d.kind() == db::FieldKind::Data) {
                if (s.isNull()) {
                    rowChanged = SetFieldNull(d, m_changes);
                } else if (!step.sourceNeedsText) {
                    rowChanged = CopyFieldValue(d, s, m_changes, isNew);
                } else if (const qsizetype bytes = step.calculated ? -1 : s.storedTextBytes();
                           bytes >= 0 && (step.cutSize <= 0 || bytes <= step.cutSize)) {
                    // A text without calculation that needs no cut (it has no more characters than UTF-8
                    // bytes): only whether it is empty matters, told without making the text.
                    rowChanged =
                        bytes == 0 ? SetFieldNull(d, m_changes) : CopyFieldValue(d, s, m_changes, isNew);
                } else {
                    QString text = s.asString();
                    if (text.isEmpty())
                        rowChanged = SetFieldNull(d, m_changes);
                    else if (CalcList.Apply(Rows[i].field, text))
                        rowChanged = SetFieldText(d, text, m_changes);
                    else
                        rowChanged = CopyFieldValue(d, s, m_changes, isNew);
                }
            }
        } else if (!step.sourceName.isEmpty()) {
            // A named source field missing from the source is looked up again here only for the
            // error it raises.
            source().fieldByName(step.sourceName); // throws the layer's error for a missing field
        } else {
            const QString& value = step.fixedValue;
            // A fixed value is written to new records, and to found ones only when the add-only
            // box is off; "null" in any case writes null.
            if (!value.isEmpty() && (isNew || !chUseValAddOnly->Checked())) {
                if (value.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
                    rowChanged = SetFieldNull(d, m_changes);
                else
                    rowChanged = SetFieldText(d, value, m_changes);
            }
        }
        changed = changed || rowChanged;
    }
    return changed;
}

// True only when writing the source would change nothing in the found record, so it can be counted
// as unchanged without editing. Anything that would need a text, a cut, a calculation or a fixed
// value for found records answers false, as does a destination that cannot be modified.
bool TxLoadwellForm::foundRecordHoldsSource() {
    if (!dest().canModify())
        return false;
    for (const AssignStep& step : passPlan().steps) {
        const db::Field& d = *step.dest;
        if (!step.source) {
            // An unmapped field, or a fixed value that is for new records only.
            if (!step.sourceName.isEmpty() || (!step.fixedValue.isEmpty() && !chUseValAddOnly->Checked()))
                return false;
            continue;
        }
        // As assignFields goes: a null is written as null; a value that needs no text is copied; a stored
        // text without calculation that needs no cut is null when empty, else copied.
        const db::Field& s = *step.source;
        if (d.kind() != db::FieldKind::Data)
            return false;
        if (s.isNull()) {
            if (!d.isNull())
                return false;
            continue;
        }
        if (step.sourceNeedsText) {
            const qsizetype bytes = step.calculated ? -1 : s.storedTextBytes();
            if (bytes < 0 || (step.cutSize > 0 && bytes > step.cutSize))
                return false;
            if (bytes == 0) {
                if (!d.isNull())
                    return false;
                continue;
            }
        }
        if (!CopyLeavesUnchanged(d, s))
            return false;
    }
    return true;
}

void TxLoadwellForm::ImportRecord(bool append) {
    db::QueryDataSet& dst = dest();
    m_changes.Clear();
    // Changed values are collected only for edits, for the update log.
    m_changes.SetEnabled(!append);
    // Most records of a nightly update are found as they are: they are told without editing them.
    if (!append && foundRecordHoldsSource()) {
        ++m_run.same;
        return;
    }
    try {
        if (append)
            dst.append();
        else
            dst.edit();
        if (assignFields(append)) {
            // When post leaves the record waiting in the batch, the place advances; the list is
            // cut to that place and the record added, so its index matches the one a refused
            // append reports.
            const int place = dst.nextWaitingPlace();
            dst.post();
            WaitingRecord posted{source().bookmark().row};
            if (append) {
                ++m_run.add;
            } else {
                ++m_run.edit;
                // An edit's log lines are noted by byte offset and length, so a refused write can
                // take them out again.
                posted.logAt = m_updateLog.size();
                AddUpdateLogRecord();
                posted.logLength = m_updateLog.size() - posted.logAt;
            }
            if (dst.nextWaitingPlace() > place) {
                m_waitingRecords.resize(static_cast<std::size_t>(place));
                m_waitingRecords.push_back(posted);
            }
        } else {
            dst.cancel();
            ++m_run.same;
        }
    } catch (const db::DbConnectionError&) {
        try {
            dst.cancel();
        } catch (const std::exception&) {
        }
        throw;
    } catch (const std::exception& e) {
        // Any other error costs this record only; waiting appends are written before its block is
        // logged, so earlier refused records are reported first.
        ++m_run.err;
        // The block is made while the destination still holds the values; new records written later in
        // one batch are reported first, so that the blocks come in the order of the records.
        const QStringList block = recordErrorBlock(e);
        try {
            dst.cancel();
        } catch (const std::exception&) {
        }
        flushPendingAppends();
        for (const QString& line : block)
            LogLine(line, llError);
    }
}

// Five lines: heading, source values, heading, destination values, the error text.
QStringList TxLoadwellForm::recordErrorBlock(const std::exception& error) const {
    return {strings::CannotImport(), sourceNameValues(), strings::ImportedValuesCausedError(),
            destNameValues(), QString::fromUtf8(error.what())};
}

void TxLoadwellForm::logRecordError(const std::exception& error) {
    for (const QString& line : recordErrorBlock(error))
        LogLine(line, llError);
}

// Refused records are reported through the callback while the list is still filled, so their
// indices stay valid; it is cleared only afterwards.
void TxLoadwellForm::flushPendingAppends() {
    if (m_target && m_target->isActive())
        m_target->flushAppends();
    m_waitingRecords.clear();
}

// The source moves to the refused record so its values can be logged, then back to where it was.
// An edit is uncounted and its log lines removed, shifting later offsets: a refused span at 200 of
// length 80 moves a record at 350 to 270. A record without log lines is uncounted as an add.
void TxLoadwellForm::reportRefusedAppend(int pendingIndex, const std::exception& error) {
    // The destination stands on the refused record; the source goes to the record it came from.
    db::QueryDataSet& src = source();
    const db::Bookmark here = src.bookmark();
    const auto k = static_cast<std::size_t>(pendingIndex);
    WaitingRecord* refused = k < m_waitingRecords.size() ? &m_waitingRecords[k] : nullptr;
    if (refused && refused->source >= 0)
        src.gotoBookmark(db::Bookmark{refused->source});
    if (refused && refused->logAt >= 0) {
        --m_run.edit;
        m_updateLog.remove(refused->logAt, refused->logLength);
        for (WaitingRecord& other : m_waitingRecords) {
            if (other.logAt > refused->logAt)
                other.logAt -= refused->logLength;
        }
        refused->logAt = -1;
    } else {
        --m_run.add;
    }
    ++m_run.err;
    logRecordError(error);
    if (!here.isNull())
        src.gotoBookmark(here);
}

// Each key is written as "name = value" joined by the configured separator, followed by the
// changed values.
void TxLoadwellForm::AddUpdateLogRecord() {
    const QString separator = LoadwellSetting().ResultValueSeparator;
    QStringList key;
    for (qsizetype i = 0; i < m_keyNames.size(); ++i) {
        const QVariant& v = m_keyValues.at(i);
        key << QStringLiteral("%1 = %2").arg(m_keyNames.at(i), v.toString());
    }
    m_updateLog.addLine(strings::UpdateLogRecord().arg(key.join(separator)));
    m_updateLog.addLine(strings::UpdateLogValues().arg(m_changes.Text()));
}

// heading follows the stage so an error is labelled by where it happened: connection, then source
// data, then import. A source handed in is used as it is, without connecting. Errors are logged,
// not thrown.
void TxLoadwellForm::RunAutomatic(db::QueryDataSet* sourceDs) {
    const QStringList lines = AutoSetting ? *AutoSetting : QStringList();
    const QString storedCs = ReadSourceKey(lines, QStringLiteral("ConnectionString"));
    const QString storedTable = ReadSourceKey(lines, QStringLiteral("TableName"));
    QString heading = strings::SourceConnectionError() + db::ConnectionString::masked(storedCs);
    try {
        if (sourceDs) {
            m_source = sourceDs;
        } else {
            ConnectSourceString(storedCs);
            heading = strings::SourceDataError() + storedTable;
            TableName = storedTable;
            SetSelectCmd(ReadSourceKey(lines, QStringLiteral("SelectCmd")));
            // Nothing shows the source of an unattended run: it is read forward only, a chunk at a time.
            m_qImp->setForwardOnly(true);
            OpenSource();
            for (const QString& warning : m_impCon->providerWarnings())
                LogLineTimed(warning, llNotFound);
        }
        heading = strings::CannotImport();
        NextFromLoading();
        ApplyAutoSetting();
        NextFromMapping();
        if (!CheckOnly)
            RunImport();
    } catch (const std::exception& e) {
        LogLineTimed(heading, llError);
        LogLine(QString::fromUtf8(e.what()), llError);
    }
}

// ----------------------------------------------------------------------------------------------------
// entries

bool ExecuteImport(int mode, db::QueryDataSet* target, db::QueryDataSet* source,
                   TxLoadwell_LogCallBack logCallBack, TxLoadwell_BackupCallBack backupCallBack,
                   propsave::TPropSaveFile* propSaveFile, const QString& udlPath, QStringList* autoSetting,
                   const EngineWindows& windows) {
    // Fails without an open destination. The UDL path gets a trailing slash, and CreateBackup
    // follows whether a backup callback was given.
    if (!target || !target->isActive())
        return false;
    TxLoadwellForm engine(mode);
    engine.AutoSetting = autoSetting;
    engine.UDLFilePath = udlPath;
    if (!engine.UDLFilePath.isEmpty() && !engine.UDLFilePath.endsWith(u'/') &&
        !engine.UDLFilePath.endsWith(u'\\'))
        engine.UDLFilePath += u'/';
    engine.SetTarget(target);
    engine.BackupCallBack = std::move(backupCallBack);
    engine.CreateBackup = bool(engine.BackupCallBack);
    engine.LogCallBack = std::move(logCallBack);
    engine.ProgressDisplay = windows.progress;
    // BatchMode runs unattended; other modes need a design window callback, without which the call
    // fails.
    if (mode == TxLoadwellForm::BatchMode) {
        engine.RunAutomatic(source);
    } else {
        if (!windows.designMode)
            return false;
        windows.designMode(engine, propSaveFile);
    }
    return engine.Imported;
}

// Runs only the check pass on the stored setting, connecting the source from it.
void CheckImportBatch(db::QueryDataSet* target, TxLoadwell_LogCallBack logCallBack,
                      QStringList& autoSetting) {
    if (!target || !target->isActive())
        return;
    TxLoadwellForm engine(TxLoadwellForm::BatchMode);
    engine.CheckOnly = true;
    engine.AutoSetting = &autoSetting;
    engine.SetTarget(target);
    engine.LogCallBack = std::move(logCallBack);
    engine.RunAutomatic(nullptr);
}

// An unattended run with no backup callback, propsave file or UDL path.
bool RunImportBatch(db::QueryDataSet* target, db::QueryDataSet* source, TxLoadwell_LogCallBack logCallBack,
                    QStringList& autoSetting, const EngineWindows& windows) {
    return ExecuteImport(TxLoadwellForm::BatchMode, target, source, std::move(logCallBack), {}, nullptr,
                         QString(), &autoSetting, windows);
}

} // namespace tp::import
