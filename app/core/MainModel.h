#pragma once
// TMainModel: the batch driver without its window — the configurations in config/, the 29 persisted
// values of a configuration, the target connection and query, the run sequence with its SQL statements,
// batch files, mail and log files. The main window and tallyport-run are views over it.

#include "ADOConWizard.h"
#include "Connection.h"
#include "MailNotifier.h"
#include "PropSaveMainController.h"
#include "PropSaveMainFile.h"
#include "PropSaveMainModel.h"
#include "QueryDataSet.h"
#include "RunLog.h"
#include "SecretComponents.h"
#include "xLoadwell.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

namespace tp::app {

class TMainModel : public QObject {
    Q_OBJECT
public:
    // Creates the working directories under the program directory (GetAppDir).
    TMainModel();
    ~TMainModel() override;

    QString UDLPath, CfgPath, LogPath;
    // Lent by the main window: the import wizard and the progress window of runs; a program without
    // windows leaves them empty.
    import::EngineWindows Windows;

    // The persisted components, in the order they are stored.
    propsave::ModelForm& Form() { return *m_form; }
    propsave::ModelComboBox* cbImportTyp_nostore;
    propsave::ModelEdit *eFromAdr, *eFromName, *eSendTo, *eSMTPAddress, *eSMTPLogin, *eSMTPPort;
    SecretEdit* eSMTPPwd;
    propsave::ModelEdit *eSubjectAllways, *eSubjectError;
    propsave::ModelCheckBox *chLogError, *chLogInfo, *chLogResult, *chLogWarning, *chShowLogs,
        *chShowProgressBar;
    ConnectionLinesMemo* mSetting;
    propsave::ModelMemo *mSQLPost, *mSQLPre;
    TargetMemo* mTarget;
    propsave::ModelRadioButton *rbSendAllways, *rbSendError, *rbSendNever;
    propsave::ModelEdit *eBatPost, *eBatPre;
    propsave::ModelCheckBox* chBatPreWait;
    propsave::ModelEdit* eBatWaitInterval;
    propsave::ModelCheckBox *chUpdateAppendLog, *chUpdLog;

    propsave::TPropSaveFile& PSFile() { return *m_psFile; }
    propsave::TPropSaveMain& PSMain() { return *m_psMain; }

    // Configurations.
    QStringList cbCfg;  // the configuration list
    QString CurrentCfg; // the list's text: the loaded configuration's file name, empty when none
    void ListConfigurations();
    // Loads the named configuration (cbCfgChange); with duplicate the settings in memory are first saved
    // under the new name. The previous configuration is saved first and the target is closed. A file that
    // does not read as a configuration is reported, and false returned: it is never written to.
    bool LoadConfiguration(const QString& name, bool duplicate = false);
    // Loads a configuration file outside config/ (the runner's path argument).
    bool LoadConfigurationFile(const QString& path);
    // The current configuration was loaded as one (or is new) and will be saved back.
    bool ConfigurationUsable() const { return m_configurationUsable; }
    // The name a typed text becomes (blanks to "_", ".cfg" appended), or an empty text after the warning
    // "Configuration "%s" already exists." when the list holds it.
    QString NewConfigurationName(const QString& typed) const;
    // The listed configuration a name given by the operator or a scheduler means: compared without regard to
    // case, ".cfg" may be left out. Empty when none is listed.
    QString FindConfiguration(const QString& name) const;
    // Adds and loads a new configuration (New) or a copy of the current one (Duplicate).
    bool CreateConfiguration(const QString& typed, bool duplicate);
    void ClearConfiguration();
    // Writes every persisted value into the settings and the settings to their file (FormDestroy); false
    // when the file could not be written or a password could not be stored encrypted (logged).
    bool SaveAll();
    // Why passwords of the loaded configuration cannot be decrypted (each naming the key file); empty when
    // they can.
    QStringList SecretProblems() const;

    // The target.
    db::Connection& DBConT() { return *m_dbConT; }
    db::QueryDataSet& qDataT() { return *m_qDataT; }
    QStringList cbTable;
    QString TargetValue(const QString& key) const;
    void SetTargetValue(const QString& key, const QString& value);
    bool ConnectTarget();
    bool LoadTargetData(bool test);
    bool PrepareTargetData();
    void DisconnectTarget();
    // Connects the target to a data file through the data-link templates ("Select file").
    bool ConnectTargetFile(const QString& file);
    connect::TADOConWizard& ImpConWiz() { return *m_impConWiz; }
    void FillTableList(const QString& file, const QString& preferred);
    void TableChanged(const QString& table);
    QString BuildSelectCmd() const;
    // The import type box changed; by the operator (not when restoring) the choice is stored.
    void ImportTypeChanged(int index, bool byOperator);
    bool EditConditionEnabled() const { return cbImportTyp_nostore->ItemIndex() == 2; }

    // The run.
    LogPane Log;
    RunState State;
    bool AutoRun = false;
    bool Running = false;
    // Errors of the last run that tallyport-run reports in its exit code.
    struct Outcome {
        bool targetFailed = false;
        bool sqlFailed = false;
        bool batchFileMissing = false;
        bool mailFailed = false;
        bool secretsFailed = false; // a password of the configuration could not be decrypted
        bool filesFailed = false;   // a log file or the configuration could not be written
    } LastOutcome;
    // The exit code of the last run: 0 clean, 1 errors were logged (or the run was aborted), 2 the run could
    // not start (the target could not be prepared, a password could not be decrypted).
    int RunExitCode() const;
    void RunImport(); // btImportDataClick
    // The check pass alone: the expected counts and the records not found; no SQL, batch file, mail or
    // log file, nothing written to the target.
    void CheckImport();
    void Abort();    // btAbortClick
    void TestSql();  // cmd1TestClick
    void TestMail(); // lblCheckEmailClick
    void RunSQLScript(const QStringList& lines);
    void SendLogMail(bool test);
    void SaveLogFiles();
    MailOptions CurrentMailOptions() const;
    LogLevelFilter CurrentLogFilter() const;

    // Lets the window system process pending events (set by the window or the runner).
    std::function<void()> ProcessEvents;
    // Certificate authorities for mail instead of the system's (tests).
    QString MailCaFile;

signals:
    void progressTextChanged(const QString& text);
    void runningChanged(bool running);
    void configurationListChanged();
    void configurationLoaded(const QString& name);

private:
    void processEvents();
    void logError(const QString& context, const QString& message);
    void runBat(bool before);
    void takeBatOutput(bool before);
    QString batOutputFile(bool before) const;
    bool saveSettings(const QString& fileName = QString());
    void reportSecretProblem(const QString& reason);
    // A problem outside the import, once per text: a line of the run log, a message outside unattended runs.
    void reportProblem(const QString& text);

    std::unique_ptr<propsave::ModelForm> m_form;
    std::unique_ptr<propsave::TPropSaveFile> m_psFile;
    std::unique_ptr<propsave::TPropSaveMain> m_psMain;
    std::unique_ptr<db::Connection> m_dbConT;
    std::unique_ptr<db::QueryDataSet> m_qDataT;
    std::unique_ptr<connect::TADOConWizard> m_impConWiz;
    LogLevelFilter m_filter;
    bool m_configurationUsable = true;
    QStringList m_reportedProblems;
    bool m_secretNotStored = false;
};

} // namespace tp::app
