#pragma once
// TxLoadwellForm: the import engine — the state and operations of the import wizard without its window.
// It opens the source, builds the mapping rows, reads and writes the import definition, and runs the
// check and import passes with their counters, update log and log callback. The wizard window is a view
// over it; a batch run drives it without one.

#include "ADOConWizard.h"
#include "PropSaveMainController.h"
#include "PropSaveMainFile.h"
#include "PropSaveMainModel.h"
#include "UpdateLog.h"
#include "xLoadwellCalc.h"
#include "xLoadwellLogLevel.h"
#include "xLoadwellMapping.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tp::db {
class Connection;
class QueryDataSet;
} // namespace tp::db

namespace tp::import {

// The engine's only output channel: a log line or progress value with its level; Aborted asks it to stop.
using TxLoadwell_LogCallBack = std::function<void(const QString& logStr, int level, bool& aborted)>;
// Called before a run when a backup was asked for; setting Continue to false cancels the run.
using TxLoadwell_BackupCallBack = std::function<void(bool& doContinue)>;
// Shows the shared progress window (text, percent or -1, an abort action); an empty text closes it.
using TxLoadwell_ProgressDisplay =
    std::function<void(const QString& text, int percent, const std::function<void()>& abort)>;

enum TImportType { itAddAll = 0, itUpdateFound = 1, itUpdateAndAdd = 2, itAddNotFound = 3 };

// The counts of the check pass: the source's records and what a run would do with them.
struct TCheckCounts {
    int sum = 0, add = 0, edit = 0, skip = 0;
};
// The counts of the run pass; same: found and left as it was, war: warnings of value lookups.
struct TRunCounts {
    int sum = 0, add = 0, edit = 0, same = 0, skip = 0, err = 0, war = 0;
};

// A refusal of a step that the operator can mend ("Select fields to import.").
class StepError : public std::runtime_error {
public:
    explicit StepError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// One mapping row: a destination field with its import box and compare box.
struct TMappingRow {
    int field = -1;
    QString fieldName;
    propsave::ModelComboBox* importBox = nullptr;  // sb1cb<i>_nostore
    propsave::ModelComboBox* compareBox = nullptr; // sb2cb<i>_nostore
    bool importEnabled = false;
};

class TxLoadwellForm {
public:
    enum Mode { DesignMode = 1, BatchMode = 2 };
    static constexpr const char* FormName = "xLoadwellForm";

    explicit TxLoadwellForm(int autoMode);
    ~TxLoadwellForm();
    TxLoadwellForm(const TxLoadwellForm&) = delete;
    TxLoadwellForm& operator=(const TxLoadwellForm&) = delete;

    // Settings given by the caller.
    int AutoMode;
    bool CheckOnly = false;             // an unattended run does the check pass and no run pass
    QStringList* AutoSetting = nullptr; // the definition lines, rewritten only by StoreAutoSetting
    TxLoadwell_LogCallBack LogCallBack;
    TxLoadwell_BackupCallBack BackupCallBack;
    bool CreateBackup = false; // "Create database backup before import"
    TxLoadwell_ProgressDisplay ProgressDisplay;
    bool WindowVisible = false;
    QString UDLFilePath; // the data-link directory, with a trailing separator

    // The source.
    db::Connection& ImpCon() { return *m_impCon; }
    db::QueryDataSet& qImp() { return *m_qImp; }
    // The source dataset everything else reads: the statement box's query, or the dataset of an automatic
    // run.
    db::QueryDataSet* Source() const { return m_source; }
    QStringList ConnectionLog; // the "Connection log" page
    QStringList TableList;     // the table box's entries
    QString TableName;         // the table box's text
    QString SelectCmd() const { return m_selectCmd; }
    // Sets the statement box; any edit closes the source query.
    void SetSelectCmd(const QString& sql);
    connect::TADOConWizard& ImpConWiz() { return *m_impConWiz; }
    QString SourceFile; // the caption showing the source file
    // Connects to a data file through the data-link templates; false with the reasons in the connection log.
    bool ConnectSourceFile(const QString& fileName);
    // Connects by connection string; throws with the provider's message.
    void ConnectSourceString(const QString& connectionString);
    void FillSourceTables(const QString& fileName, bool openNow);
    QString BuildSourceSelect() const;
    // Runs the statement of the statement box; throws on failure.
    void OpenSource();
    // Chooses a table as the operator does: builds the statement and opens it.
    void ChooseTable(const QString& table);
    bool SourceOpen() const;

    // The destination.
    db::QueryDataSet* Target() const { return m_target; }
    void SetTarget(db::QueryDataSet* target) { m_target = target; }

    // The persisted controls of the wizard.
    propsave::ModelForm& Form() { return *m_form; }
    propsave::ModelRadioGroup* rgTyp;
    propsave::ModelMemo* mVal;
    propsave::ModelCheckBox* chUseValAddOnly;
    propsave::ModelMemo* mCalc;
    std::vector<TMappingRow> Rows;
    propsave::TPropSaveFile& PSFile() { return *m_psFile; }
    propsave::TPropSaveMain& PSMain() { return *m_psMain; }

    int ImportType() const;
    // Builds one mapping row per destination field (leaving the loading page).
    void BuildRows();
    // Reads the definition lines into the controls (when there are lines).
    void ApplyAutoSetting();
    // Writes the controls and the source into the definition lines (when there are lines).
    void StoreAutoSetting();
    // The value of the first line "key=value" of the lines whose key equals key (any case), any section.
    static QString ReadSourceKey(const QStringList& lines, const QString& key);

    TCalcList CalcList;
    CalcParseResult ParseCalculations();

    // The "Next" steps of the loading and mapping pages; both throw StepError or the failing step's error.
    void NextFromLoading();
    void NextFromMapping();

    // The passes.
    void CheckImport();
    void RunImport();
    bool FindRecord();
    void ImportRecord(bool append);
    void AddUpdateLogRecord();
    void RunAutomatic(db::QueryDataSet* source);

    // Logging.
    void SetLogBlock(const QString& text, int level);
    void LogLine(const QString& text, int level);
    void LogLineTimed(const QString& text, int level);
    void ShowProgressStep(const QString& text, double percent);
    // Whether the progress window is shown (else the texts of the steps are not made).
    bool progressShown() const;

    // The counts of the last check pass and of the last run pass.
    const TCheckCounts& CheckCounts() const { return m_check; }
    const TRunCounts& RunCounts() const { return m_run; }
    bool WasAborted = false;
    bool Imported = false;
    const QStringList& ErrorList() const { return m_errorList; } // the error list page (the window's runs)
    // The update log page: its lines, each ended by CR LF.
    QString UpdateLog() const { return m_updateLog.text(); }

    // The source filter ("Filter", "Filtered" in the section of the form key).
    QString SourceFilter() const;
    bool SourceFiltered() const;

private:
    void readFilter(propsave::TPropSaveFile* file, const QString& key);
    void saveFilter(propsave::TPropSaveFile* file, const QString& key);
    db::QueryDataSet& source() const;
    db::QueryDataSet& dest() const;
    bool assignFields(bool isNew);
    // Whether the found record already holds what assignFields would give it, told without editing it (by
    // the stored cells where they are held alike, else by the values converted as an assignment would);
    // false also where a calculation or a cut would make the value (assignFields decides then).
    bool foundRecordHoldsSource();
    QString sourceNameValues() const;
    QString destNameValues() const;
    QString fixedValue(const QString& fieldName) const;
    void commitBatch(bool force);

    std::vector<std::pair<propsave::ModelComboBox*, propsave::ModelComboBox*>> m_boxes;
    std::unique_ptr<db::Connection> m_impCon;
    std::unique_ptr<db::QueryDataSet> m_qImp;
    std::unique_ptr<connect::TADOConWizard> m_impConWiz;
    void resetSource();
    std::unique_ptr<propsave::ModelForm> m_form;
    std::unique_ptr<propsave::TPropSaveFile> m_psFile;
    std::unique_ptr<propsave::TPropSaveMain> m_psMain;
    QString m_selectCmd;
    QString m_pendingFilter;
    bool m_pendingFiltered = false;

    QString m_logBlock;
    int m_logBlockLevel = 0;
    ChangeText m_changes;
    QStringList m_keyNames;
    QVariantList m_keyValues;

    // What a pass does for every record, resolved once from the mapping rows when the pass starts.
    struct AssignStep {
        db::Field* dest = nullptr;
        QString sourceName;                // empty: the fixed value
        const db::Field* source = nullptr; // the source's field of that name, null when it has none
        bool sourceNeedsText = true;       // empty texts, calculations or a size cut need the source's text
        bool calculated = false;           // a calculation is given for the field
        int cutSize = 0;                   // characters the field holds, 0 without a limit
        QString fixedValue;
        // Into a new record the source's stored cell goes as it is (see QueryDataSet::takeStoredCell).
        bool storedCellForNew = false;
    };
    struct PassPlan {
        std::vector<AssignStep> steps;
        QStringList keyNames;
        QString keyFields; // keyNames joined by ";"
        QStringList keySourceNames;
        std::vector<const db::Field*> keySources; // null where the source has no such field
    };
    // The plan of the running pass, or one made for this call outside a pass.
    const PassPlan& passPlan();
    void buildPassPlan();
    PassPlan m_plan;
    bool m_inPass = false;

    // Batches of posts in one transaction of the destination's connection.
    bool m_inBatch = false;
    int m_batchRecords = 0;
    QElapsedTimer m_batchClock;
    // The records the destination holds back for one bulk write (new records; updates waiting for the
    // server's answer), by their place among the waiting ones: a record the table refuses there is reported
    // with its source values, and a refused update's lines leave the update log.
    struct WaitingRecord {
        qint64 source = -1;   // the source record's bookmark
        qsizetype logAt = -1; // an update's lines in the update log
        qsizetype logLength = 0;
    };
    std::vector<WaitingRecord> m_waitingRecords;
    void flushPendingAppends();
    void reportRefusedAppend(int pendingIndex, const std::exception& error);
    // The five lines of a record's error block, made from the current records of source and destination.
    QStringList recordErrorBlock(const std::exception& error) const;
    void logRecordError(const std::exception& error);
    // One source record of a run pass of the type of import.
    void runRecord(int type);
    // Runs every source record into the destination; returns the message of a lost connection or of a
    // database that takes no more writes, which stops the pass.
    QString runPass(int type);
    void showRunProgress(int done);
    // The results block of the log, the result line and the update log.
    void reportRunResults();
    // After a lost connection: the waiting records and the open transaction are let go.
    void abandonBatch();
    db::QueryDataSet* m_source = nullptr;
    db::QueryDataSet* m_target = nullptr;
    QStringList m_errorList;
    import::UpdateLog m_updateLog;
    TCheckCounts m_check;
    TRunCounts m_run;
    int m_committedAdd = 0;
    int m_committedEdit = 0;
    QElapsedTimer m_eventsClock; // since the progress display last took the application's events
    static constexpr int kEventsEveryMs = 40;
    int m_progressSent = -1; // the percentage the callback last heard of
};

// Design mode needs a window: the routine that shows the wizard over the engine.
using DesignModeHandler = std::function<void(TxLoadwellForm& engine, propsave::TPropSaveFile* propSaveFile)>;

// What a program with windows lends a run of the engine: the wizard of design mode and the progress window
// of unattended runs with AutoRun_ShowProgress, owned by its caller's window. Without them design mode does
// nothing and runs show no progress.
struct EngineWindows {
    DesignModeHandler designMode;
    TxLoadwell_ProgressDisplay progress;
};

// The engine's entries. ExecuteImport returns whether a run pass reached its end.
bool ExecuteImport(int mode, db::QueryDataSet* target, db::QueryDataSet* source,
                   TxLoadwell_LogCallBack logCallBack, TxLoadwell_BackupCallBack backupCallBack,
                   propsave::TPropSaveFile* propSaveFile, const QString& udlPath, QStringList* autoSetting,
                   const EngineWindows& windows = {});
bool RunImportBatch(db::QueryDataSet* target, db::QueryDataSet* source, TxLoadwell_LogCallBack logCallBack,
                    QStringList& autoSetting, const EngineWindows& windows = {});
// The check pass of an unattended run alone: the expected counts and the records not found; nothing is
// written.
void CheckImportBatch(db::QueryDataSet* target, TxLoadwell_LogCallBack logCallBack, QStringList& autoSetting);

} // namespace tp::import
