/*
 * Holds the main window's state apart from its widgets. The configuration's fields are model
 * controls on a ModelForm, stored in and read from .cfg files through TPropSaveMain and
 * TPropSaveFile. The model also owns the target connection with its dataset and the run log.
 * LoadConfiguration saves the previous configuration first and blocks all writing when the file
 * fails ConfigurationFileProblem. The target's connection string, table, select command and import
 * type live as key=value lines in mTarget. RunImport and CheckImport mark a run with
 * runningChanged, pass import messages through ImportLogCallBack and record failures in
 * LastOutcome, which RunExitCode reads.
 */
#include "MainModel.h"

#include "ProgramData.h"

#include "AppDir.h"
#include "BatHook.h"
#include "ConfigurationFile.h"
#include "DbError.h"
#include "FileSourceProvider.h"
#include "KeyValueLines.h"
#include "Messages.h"
#include "SqlScript.h"
#include "VekoCompGlobalCfg.h"
#include "u_res.h"
#include "xLoadwell.h"
#include "xLoadwellSetting.h"
#include "xLoadwell_strings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace tp::app {

using namespace propsave;

TMainModel::TMainModel() : m_form(std::make_unique<ModelForm>(QStringLiteral("Main"), false)) {
    db::files::RegisterFileProviders();
    const QString appDir = sys::GetAppDir();
    UDLPath = appDir + QStringLiteral("udl_import");
    CfgPath = appDir + QStringLiteral("config/");
    LogPath = appDir + QStringLiteral("log/");
    // The directories are made before InstallProgramData puts files into them.
    for (const QString& dir : {UDLPath, CfgPath, LogPath})
        QDir().mkpath(dir);
    InstallProgramData(appDir, UDLPath, CfgPath);

    cbImportTyp_nostore = m_form->Add<ModelComboBox>(QStringLiteral("cbImportTyp_nostore"), true);
    cbImportTyp_nostore->SetLines({res::AddDataOnly(), res::EditAllData(), res::EditSelectedData()});
    cbImportTyp_nostore->SetItemIndex(0);
    eFromAdr = m_form->Add<ModelEdit>(QStringLiteral("eFromAdr"));
    eFromName = m_form->Add<ModelEdit>(QStringLiteral("eFromName"));
    eSendTo = m_form->Add<ModelEdit>(QStringLiteral("eSendTo"));
    eSMTPAddress = m_form->Add<ModelEdit>(QStringLiteral("eSMTPAddress"));
    eSMTPLogin = m_form->Add<ModelEdit>(QStringLiteral("eSMTPLogin"));
    eSMTPPort = m_form->Add<ModelEdit>(QStringLiteral("eSMTPPort"));
    eSMTPPwd = m_form->Add<SecretEdit>(QStringLiteral("eSMTPPwd"));
    eSubjectAllways = m_form->Add<ModelEdit>(QStringLiteral("eSubjectAllways"));
    eSubjectError = m_form->Add<ModelEdit>(QStringLiteral("eSubjectError"));
    chLogError = m_form->Add<ModelCheckBox>(QStringLiteral("chLogError"));
    chLogInfo = m_form->Add<ModelCheckBox>(QStringLiteral("chLogInfo"));
    chLogResult = m_form->Add<ModelCheckBox>(QStringLiteral("chLogResult"));
    chLogWarning = m_form->Add<ModelCheckBox>(QStringLiteral("chLogWarning"));
    chShowLogs = m_form->Add<ModelCheckBox>(QStringLiteral("chShowLogs"));
    chShowProgressBar = m_form->Add<ModelCheckBox>(QStringLiteral("chShowProgressBar"));
    mSetting = m_form->Add<ConnectionLinesMemo>(QStringLiteral("mSetting"));
    mSQLPost = m_form->Add<ModelMemo>(QStringLiteral("mSQLPost"));
    mSQLPre = m_form->Add<ModelMemo>(QStringLiteral("mSQLPre"));
    mTarget = m_form->Add<TargetMemo>(QStringLiteral("mTarget"));
    rbSendAllways = m_form->Add<ModelRadioButton>(QStringLiteral("rbSendAllways"));
    rbSendError = m_form->Add<ModelRadioButton>(QStringLiteral("rbSendError"));
    rbSendNever = m_form->Add<ModelRadioButton>(QStringLiteral("rbSendNever"));
    eBatPost = m_form->Add<ModelEdit>(QStringLiteral("eBatPost"));
    eBatPre = m_form->Add<ModelEdit>(QStringLiteral("eBatPre"));
    chBatPreWait = m_form->Add<ModelCheckBox>(QStringLiteral("chBatPreWait"));
    eBatWaitInterval = m_form->Add<ModelEdit>(QStringLiteral("eBatWaitInterval"), QStringLiteral("60"));
    chUpdateAppendLog = m_form->Add<ModelCheckBox>(QStringLiteral("chUpdateAppendLog"));
    chUpdLog = m_form->Add<ModelCheckBox>(QStringLiteral("chUpdLog"));
    // These defaults are set before any configuration is read.
    for (ModelCheckBox* on :
         {chLogError, chLogInfo, chLogResult, chLogWarning, chShowLogs, chShowProgressBar, chUpdLog})
        on->SetChecked(true);
    rbSendNever->SetChecked(true);
    // One handler for all three encrypted fields. Any failure to encrypt sets m_secretNotStored
    // through reportSecretProblem.
    const auto onEncryptProblem = [this](const QString& reason) { reportSecretProblem(reason); };
    eSMTPPwd->OnEncryptProblem = onEncryptProblem;
    mTarget->OnEncryptProblem = onEncryptProblem;
    mSetting->OnEncryptProblem = onEncryptProblem;

    m_psFile = std::make_unique<TPropSaveFile>();
    try {
        // A settings file that fails to load is reported in a message, and the construction goes
        // on.
        m_psFile->Loaded();
    } catch (const std::exception& e) {
        sys::ShowMessage(QString::fromUtf8(e.what()));
    }
    m_psMain = std::make_unique<TPropSaveMain>(m_form.get());
    m_psMain->SetPropSaveFile(m_psFile.get());
    m_psMain->FormKey = QStringLiteral("Main");
    m_psMain->FormSavePos = false;
    m_psMain->PropSaveEvents = TPropSaveEvents::pseNone;
    // The names of the controls whose values are saved and read. Each is a name given to
    // m_form->Add above.
    m_psMain->StdCtrl().Components = {
        "cbImportTyp_nostore", "eFromAdr",         "eFromName",         "eSendTo",         "eSMTPAddress",
        "eSMTPLogin",          "eSMTPPort",        "eSMTPPwd",          "eSubjectAllways", "eSubjectError",
        "chLogError",          "chLogInfo",        "chLogResult",       "chLogWarning",    "chShowLogs",
        "chShowProgressBar",   "mSetting",         "mSQLPost",          "mSQLPre",         "mTarget",
        "rbSendAllways",       "rbSendError",      "rbSendNever",       "eBatPost",        "eBatPre",
        "chBatPreWait",        "eBatWaitInterval", "chUpdateAppendLog", "chUpdLog"};

    m_dbConT = std::make_unique<db::Connection>();
    m_dbConT->setCommandTimeout(10);
    m_dbConT->setConnectionTimeout(5);
    m_qDataT = std::make_unique<db::QueryDataSet>(m_dbConT.get());
    m_impConWiz = std::make_unique<connect::TADOConWizard>();
    // The connection wizard works on the model's own connection, so connecting through it sets
    // m_dbConT.
    m_impConWiz->ADOConnection = m_dbConT.get();
    m_impConWiz->OnInfo = [this](QObject*, const QString& info) { Log.AddLog(info); };
    m_impConWiz->LogDetails = true;
    m_impConWiz->UDLFilePath = UDLPath + u'/';
}

// The wizard and the dataset both use the connection, so they are released before it. The explicit
// order does not depend on the order the members are declared in.
TMainModel::~TMainModel() {
    m_impConWiz.reset();
    m_qDataT.reset();
    m_dbConT.reset();
    m_psMain.reset();
    m_psFile.reset();
}

// The ProcessEvents callback is used when set. Otherwise Qt's event loop runs, but only when an
// application object exists.
void TMainModel::processEvents() {
    if (ProcessEvents)
        ProcessEvents();
    else if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void TMainModel::logError(const QString& context, const QString& message) {
    LogError(Log, context, message, AutoRun);
}

// ------------------------------------------------------------------------------------------ configurations

void TMainModel::ListConfigurations() {
    // All *.cfg files in CfgPath, hidden ones included, unsorted.
    cbCfg = QDir(CfgPath).entryList({QStringLiteral("*.cfg")}, QDir::Files | QDir::Hidden, QDir::Unsorted);
    emit configurationListChanged();
}

void TMainModel::ClearConfiguration() {
    cbTable.clear();
    cbImportTyp_nostore->SetItemIndex(0);
    mTarget->SetClearLines({});
    mSetting->SetLines({});
    Log.Clear();
}

bool TMainModel::saveSettings(const QString& fileName) {
    if (m_psFile->SaveFileSilent(fileName))
        return true;
    reportProblem(res::ErrorSavingFile().arg(m_psFile->GetFileName()));
    return false;
}

bool TMainModel::LoadConfiguration(const QString& name, bool duplicate) {
    // The current configuration is saved before switching: the controls into the settings, then
    // the settings to disk.
    m_psMain->SaveProperties();
    saveSettings();
    CurrentCfg = name;
    // The target of the previous configuration must not serve this one.
    m_qDataT->close();
    m_dbConT->close();
    ClearConfiguration();
    // Writing is allowed again, since an earlier file that did not load may have blocked it.
    m_psFile->SetDisableAll(false);
    // Writes the settings as saved above, those of the previous configuration, under the new name,
    // so the new configuration starts as a copy.
    if (duplicate)
        saveSettings(CfgPath + name);
    // The file is checked before it is loaded. A missing file gives no problem and loads as a new
    // configuration.
    QString problem = ConfigurationFileProblem(CfgPath + name);
    if (problem.isEmpty()) {
        try {
            m_psFile->LoadFile(CfgPath + name);
            m_psMain->ReadProperties();
        } catch (const std::exception& e) {
            problem = QString::fromUtf8(e.what());
        }
    }
    m_configurationUsable = problem.isEmpty();
    if (!m_configurationUsable) {
        // Nothing is ever written over a file that did not load as a configuration.
        m_psFile->SetStrings({});
        m_psFile->SetDisableAll(true);
        logError(QString(), problem);
    } else {
        Log.AddLog(res::ConfigurationLoaded().arg(name));
        // The operator learns at once that a run would stop; an unattended run says it when it starts.
        if (!AutoRun) {
            for (const QString& problem : SecretProblems())
                reportProblem(problem);
        }
    }
    emit configurationLoaded(name);
    return m_configurationUsable;
}

bool TMainModel::LoadConfigurationFile(const QString& path) {
    const QFileInfo info(path);
    // CfgPath moves to the file's directory, so later loads and saves use it.
    CfgPath = info.absolutePath() + u'/';
    if (!cbCfg.contains(info.fileName()))
        cbCfg << info.fileName();
    return LoadConfiguration(info.fileName());
}

QString TMainModel::FindConfiguration(const QString& name) const {
    // The exact name is tried first, then the name with ".cfg", both without regard to case.
    // "Demo" finds "demo.cfg" when no entry is called "demo".
    for (const QString& wanted : {name, name + QStringLiteral(".cfg")}) {
        for (const QString& listed : cbCfg) {
            if (listed.compare(wanted, Qt::CaseInsensitive) == 0)
                return listed;
        }
    }
    return QString();
}

QString TMainModel::NewConfigurationName(const QString& typed) const {
    QString name = typed;
    // "my list" becomes "my_list.cfg". "a.CFG" stays as it is, and "a.txt" becomes "a.txt.cfg".
    name.replace(u' ', u'_');
    if (QFileInfo(name).suffix().compare(QLatin1String("cfg"), Qt::CaseInsensitive) != 0 ||
        !name.contains(u'.'))
        name += QStringLiteral(".cfg");
    // A name already listed, in any case, is refused with a message, and the result is empty.
    for (const QString& existing : cbCfg) {
        if (existing.compare(name, Qt::CaseInsensitive) == 0) {
            sys::ShowMessage(res::ConfigurationExists().arg(name));
            return QString();
        }
    }
    return name;
}

bool TMainModel::CreateConfiguration(const QString& typed, bool duplicate) {
    const QString name = NewConfigurationName(typed);
    if (name.isEmpty())
        return false;
    // The name is listed before loading, so the list already shows it when the configuration
    // loads.
    cbCfg << name;
    emit configurationListChanged();
    LoadConfiguration(name, duplicate);
    return true;
}

bool TMainModel::SaveAll() {
    // The flag is cleared and then set again by reportSecretProblem when SaveProperties cannot
    // encrypt a field.
    m_secretNotStored = false;
    m_psMain->SaveProperties();
    const bool saved = saveSettings();
    return saved && !m_secretNotStored;
}

void TMainModel::reportSecretProblem(const QString& reason) {
    m_secretNotStored = true;
    reportProblem(res::PasswordKeptAsStored().arg(reason));
}

void TMainModel::reportProblem(const QString& text) {
    // Each distinct text is reported once. The shown code never clears the list.
    if (m_reportedProblems.contains(text))
        return;
    m_reportedProblems << text;
    Log.AddLogTimed(text);
    // An unattended run only logs the problem. Otherwise a message box shows it too.
    if (!AutoRun)
        sys::ShowMessage(text);
}

QStringList TMainModel::SecretProblems() const {
    QStringList problems;
    // Duplicate texts from the three fields are reported once.
    for (const QString& problem :
         {eSMTPPwd->DecryptProblem(), mTarget->DecryptProblem(), mSetting->DecryptProblem()}) {
        if (!problem.isEmpty() && !problems.contains(problem))
            problems << problem;
    }
    return problems;
}

// ------------------------------------------------------------------------------------------ target

QString TMainModel::TargetValue(const QString& key) const {
    return sys::KeyLineValue(mTarget->ClearLines(), key);
}

void TMainModel::SetTargetValue(const QString& key, const QString& value) {
    QStringList lines = mTarget->ClearLines();
    const qsizetype found = sys::FindKeyLine(lines, key);
    // An empty value removes the key's line. An existing line is replaced in place, and a new one
    // is added at the end. The lines then go back into the settings through SaveProperties.
    if (value.isEmpty()) {
        if (found >= 0)
            lines.removeAt(found);
    } else if (found >= 0) {
        lines[found] = key + u'=' + value;
    } else {
        lines << key + u'=' + value;
    }
    mTarget->SetClearLines(lines);
    m_psMain->SaveProperties();
}

bool TMainModel::ConnectTarget() {
    Log.AddLog(res::ConnectingToDatabase());
    try {
        m_qDataT->close();
        m_dbConT->close();
        // The connection string is read from the target lines on each connect.
        m_dbConT->setConnectionString(TargetValue(QStringLiteral("ConnectionString")));
        m_dbConT->open();
        Log.AddLog(res::Connected());
        return true;
    } catch (const std::exception& e) {
        logError(QString(), QString::fromUtf8(e.what()));
        return false;
    }
}

bool TMainModel::LoadTargetData(bool test) {
    Log.AddLog(res::Loading() + res::OfData());
    if (!m_dbConT->isConnected()) {
        Log.AddLog(res::DatabaseNotConnected());
        return false;
    }
    try {
        const QString select = TargetValue(QStringLiteral("SelectCmd"));
        bool ok = false;
        int type = TargetValue(QStringLiteral("ImportTyp")).toInt(&ok);
        if (!ok)
            type = 0;
        // ImportTyp 1 loads every row ("1=1"). 2 uses WhereCond. Anything else, a test, or an
        // empty WhereCond gives "1=0", no rows. "SELECT * FROM t" with type 2 and WhereCond "Id>5"
        // runs "SELECT * FROM t WHERE Id>5".
        QString condition;
        if (!test && type == 1)
            condition = QStringLiteral("1=1");
        else if (!test && type == 2)
            condition = TargetValue(QStringLiteral("WhereCond"));
        if (condition.trimmed().isEmpty())
            condition = QStringLiteral("1=0");
        m_qDataT->close();
        m_qDataT->setSql(QStringLiteral("%1 WHERE %2").arg(select, condition));
        m_qDataT->open();
        if (test)
            Log.AddLog(res::DataLoaded());
        else
            Log.AddLog(res::DataLoaded() + u' ' + res::SelectedRecords().arg(m_qDataT->recordCount()));
        return true;
    } catch (const std::exception& e) {
        logError(QString(), QString::fromUtf8(e.what()));
        return false;
    }
}

bool TMainModel::PrepareTargetData() {
    // An open dataset is kept as it is, without reconnecting or reloading.
    if (m_qDataT->isActive())
        return true;
    return ConnectTarget() && LoadTargetData(false);
}

void TMainModel::DisconnectTarget() {
    m_impConWiz->Disconnect();
    m_qDataT->close();
    m_dbConT->close();
    cbTable.clear();
}

bool TMainModel::ConnectTargetFile(const QString& file) {
    DisconnectTarget();
    // "prices.xlsx" gives the template mask "*_xlsx.udl".
    m_impConWiz->UDLFileMask = QStringLiteral("*_%1.udl").arg(QFileInfo(file).suffix());
    if (!m_impConWiz->ConnectToFile(file, true))
        return false;
    // The connection string the wizard arrived at is stored in the target lines.
    SetTargetValue(QStringLiteral("ConnectionString"), m_dbConT->connectionString());
    FillTableList(file, TargetValue(QStringLiteral("TableName")));
    return true;
}

void TMainModel::FillTableList(const QString& file, const QString& preferred) {
    const QFileInfo info(file);
    const QString ext = info.suffix().toLower();
    // A dbf, txt or csv file is itself the only table. DisconnectTarget has just emptied the list.
    if (!file.isEmpty() &&
        (ext == QLatin1String("dbf") || ext == QLatin1String("txt") || ext == QLatin1String("csv"))) {
        cbTable << info.fileName();
    } else {
        try {
            cbTable = m_dbConT->tableNames(
                !file.isEmpty() && info.suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0);
        } catch (const std::exception& e) {
            logError(QString(), QString::fromUtf8(e.what()));
            cbTable.clear();
        }
    }
    if (cbTable.isEmpty())
        return;
    QString chosen;
    // The stored table name wins over the file's name. Each is compared without regard to case,
    // and the first match is kept. With no match the first table listed is used.
    for (const QString& candidate : {preferred, info.fileName()}) {
        for (const QString& t : std::as_const(cbTable)) {
            if (chosen.isEmpty() && !candidate.isEmpty() && t.compare(candidate, Qt::CaseInsensitive) == 0)
                chosen = t;
        }
    }
    if (chosen.isEmpty())
        chosen = cbTable.front();
    TableChanged(chosen);
    // byOperator false: the combo box shows the index, and the stored ImportTyp is not changed.
    ImportTypeChanged(cbImportTyp_nostore->ItemIndex(), false);
}

void TMainModel::TableChanged(const QString& table) {
    SetTargetValue(QStringLiteral("TableName"), table);
    SetTargetValue(QStringLiteral("SelectCmd"), BuildSelectCmd());
}

QString TMainModel::BuildSelectCmd() const {
    // The table name is quoted by QuoteSelectTableName before it goes into the command.
    return QStringLiteral("SELECT * FROM %1")
        .arg(controls::QuoteSelectTableName(TargetValue(QStringLiteral("TableName"))));
}

void TMainModel::ImportTypeChanged(int index, bool byOperator) {
    cbImportTyp_nostore->SetItemIndex(index);
    if (byOperator)
        SetTargetValue(QStringLiteral("ImportTyp"), QString::number(index));
}

// ------------------------------------------------------------------------------------------ run

LogLevelFilter TMainModel::CurrentLogFilter() const {
    LogLevelFilter f;
    f.info = chLogInfo->Checked();
    f.result = chLogResult->Checked();
    f.warning = chLogWarning->Checked();
    f.error = chLogError->Checked();
    return f;
}

MailOptions TMainModel::CurrentMailOptions() const {
    MailOptions o;
    o.server = eSMTPAddress->Text();
    o.port = eSMTPPort->Text();
    o.login = eSMTPLogin->Text();
    o.password = eSMTPPwd->ClearText();
    o.sendTo = eSendTo->Text();
    o.fromAddress = eFromAdr->Text();
    o.fromName = eFromName->Text();
    o.mode = rbSendAllways->Checked() ? SendMode::Always
             : rbSendError->Checked() ? SendMode::OnError
                                      : SendMode::Never;
    o.subjectAlways = eSubjectAllways->Text();
    o.subjectError = eSubjectError->Text();
    o.caFile = MailCaFile;
    return o;
}

void TMainModel::runBat(bool before) {
    BatHookOptions options;
    options.path = before ? eBatPre->Text() : eBatPost->Text();
    options.wait = before && chBatPreWait->Checked();
    bool ok = false;
    // Text that is not a number gives 60. "0" gives no limit (see BatHookOptions).
    options.waitSeconds = eBatWaitInterval->Text().trimmed().toInt(&ok);
    if (!ok)
        options.waitSeconds = 60;
    options.outputFile = batOutputFile(before);
    const auto aborted = [this] { return State.wasAborted; };
    // A missing batch file, or one that could not be started, counts against the run's exit code.
    if (!RunBat(options, Log, aborted, [this] { processEvents(); }))
        LastOutcome.batchFileMissing = true;
    // Output is collected here only after a wait. RunImport collects the rest after the run.
    if (options.wait)
        takeBatOutput(before);
}

QString TMainModel::batOutputFile(bool before) const {
    // The process id keeps instances apart. With pid 4120 the file before is LogPath +
    // ".4120_before.out".
    return LogPath + QStringLiteral(".%1_%2.out")
                         .arg(QCoreApplication::applicationPid())
                         .arg(before ? QLatin1String("before") : QLatin1String("after"));
}

void TMainModel::takeBatOutput(bool before) {
    const QString path = before ? eBatPre->Text() : eBatPost->Text();
    if (path.isEmpty())
        return;
    for (const QString& line : TakeBatOutput(path, batOutputFile(before)))
        Log.AddLog(line);
}

void TMainModel::RunSQLScript(const QStringList& lines) {
    if (!m_dbConT->isConnected())
        return;
    // Each command runs on the target connection. A failed one marks sqlFailed and is logged with
    // its error.
    tp::app::RunSqlScript(
        lines, State.totalResultStr, CurrentCfg, [this](const QString& sql) { m_dbConT->execute(sql); },
        [this](const QString& sql, const QString& error) {
            LastOutcome.sqlFailed = true;
            // The text the database was given, names in its own quotes.
            QString ran = sql;
            // When the text cannot be converted, the command is logged as written.
            try {
                ran = m_dbConT->engineSql(sql);
            } catch (const std::exception&) {
            }
            logError(res::SqlLogError() + ran, error);
        });
}

void TMainModel::SendLogMail(bool test) {
    if (tp::app::SendLogMail(CurrentMailOptions(), test, State.wasError, Log) == MailResult::Failed)
        LastOutcome.mailFailed = true;
}

void TMainModel::SaveLogFiles() {
    LogFileOptions options;
    options.saveUpdateLog = chUpdLog->Checked();
    options.appendUpdateLog = chUpdateAppendLog->Checked();
    // SaveLogFiles answers with the paths it could not write. Each is logged and marks
    // filesFailed.
    const QStringList failed = tp::app::SaveLogFiles(LogPath, CurrentCfg, Log.lines(), State.updateLog,
                                                     options, QDateTime::currentDateTime());
    for (const QString& path : failed)
        Log.AddLogTimed(res::ErrorSavingFile().arg(path));
    if (!failed.isEmpty())
        LastOutcome.filesFailed = true;
}

void TMainModel::RunImport() {
    import::TxLoadwell_Setting& setting = import::LoadwellSetting();
    setting.AutoRun_DoCheck = false;
    setting.AutoRun_ShowProgress = chShowProgressBar->Checked();
    // State and outcome start fresh for each run.
    State = RunState();
    LastOutcome = Outcome();
    Running = true;
    emit runningChanged(true);
    Log.AddLogTimed(res::ImportStarted());
    // The abort search below only looks at lines from this point on.
    const qsizetype runStart = Log.lines().size();
    m_filter = CurrentLogFilter();
    const QStringList secretProblems = SecretProblems();
    for (const QString& problem : secretProblems)
        logError(QString(), problem);
    LastOutcome.secretsFailed = !secretProblems.isEmpty();
    ImportLogCallBack callback(Log, State, m_filter, [this] { processEvents(); });
    const auto passOn = [&](const QString& text, int level, bool& aborted) {
        callback(text, level, aborted);
        if (level == import::llProgress)
            emit progressTextChanged(State.progress);
    };
    try {
        // The batch file before runs only when every password decrypted.
        if (!LastOutcome.secretsFailed)
            runBat(true);
        if (LastOutcome.secretsFailed) {
            // Nothing runs with a password that could not be decrypted.
        } else if (State.wasAborted) {
            // Aborted while the batch file before was waited for: nothing of the import runs.
        } else if (PrepareTargetData()) {
            RunSQLScript(mSQLPre->Lines());
            QStringList definition = mSetting->Lines();
            import::RunImportBatch(m_qDataT.get(), nullptr, passOn, definition, Windows);
        } else {
            LastOutcome.targetFailed = true;
        }
    } catch (const std::exception& e) {
        // After an exception the running state is ended and an error box shown. The SQL after, the
        // batch file after, the mail and the log files are all skipped.
        Running = false;
        emit runningChanged(false);
        sys::ShowErrorBox(QString(), QString::fromUtf8(e.what()));
        return;
    }
    Running = false;
    emit runningChanged(false);
    // The SQL and the batch file after the import run even after a failed or aborted import, but
    // not when a password could not be decrypted.
    if (!LastOutcome.secretsFailed) {
        RunSQLScript(mSQLPost->Lines());
        runBat(false);
    }
    // Output of both batch files is collected. The file of a waited-for batch file was already
    // taken and removed, so no line is logged twice.
    takeBatOutput(true);
    takeBatOutput(false);
    // Every abort is a line of the log, also one outside the import's own passes.
    const QString aborted = import::strings::ActionAborted();
    const QStringList& lines = Log.lines();
    const auto saysAborted = [&aborted](const QString& line) { return line.endsWith(aborted); };
    // The abort line is added only when none has been logged since runStart.
    if (State.wasAborted && std::none_of(lines.begin() + runStart, lines.end(), saysAborted))
        Log.AddLogTimed(aborted);
    Log.AddLogTimed(res::ImportFinished());
    emit progressTextChanged(QString());
    // Mail is sent only when the SMTP password decrypted.
    if (eSMTPPwd->DecryptProblem().isEmpty())
        SendLogMail(false);
    SaveLogFiles();
}

int TMainModel::RunExitCode() const {
    const Outcome& o = LastOutcome;
    // 2 when the target or a password failed. 1 for any other error, abort or failed side step. 0
    // otherwise.
    if (o.targetFailed || o.secretsFailed)
        return 2;
    const bool errors = State.wasError || State.wasAborted || o.sqlFailed || o.batchFileMissing ||
                        o.mailFailed || o.filesFailed || m_secretNotStored;
    return errors ? 1 : 0;
}

void TMainModel::CheckImport() {
    State = RunState();
    LastOutcome = Outcome();
    Running = true;
    emit runningChanged(true);
    Log.AddLogTimed(res::CheckStarted());
    // A check is asked for its detail: every message is shown.
    m_filter = LogLevelFilter();
    const QStringList secretProblems = SecretProblems();
    for (const QString& problem : secretProblems)
        logError(QString(), problem);
    LastOutcome.secretsFailed = !secretProblems.isEmpty();
    ImportLogCallBack callback(Log, State, m_filter, [this] { processEvents(); });
    if (!LastOutcome.secretsFailed) {
        if (PrepareTargetData()) {
            QStringList definition = mSetting->Lines();
            const auto passOn = [&](const QString& text, int level, bool& aborted) {
                callback(text, level, aborted);
                if (level == import::llProgress)
                    emit progressTextChanged(State.progress);
            };
            import::CheckImportBatch(m_qDataT.get(), passOn, definition);
        } else {
            LastOutcome.targetFailed = true;
        }
    }
    Running = false;
    emit runningChanged(false);
    emit progressTextChanged(QString());
    Log.AddLogTimed(res::CheckFinished());
}

void TMainModel::Abort() {
    // Clearing AutoRun makes later problems show in message boxes again.
    State.wasAborted = true;
    AutoRun = false;
}

void TMainModel::TestSql() {
    if (!ConnectTarget())
        return;
    // No import has run, so a sample total line is given to the scripts.
    State.totalResultStr = res::SampleResultLine();
    RunSQLScript(mSQLPre->Lines());
    RunSQLScript(mSQLPost->Lines());
    Log.AddLog(res::SqlCommandsFinished());
}

void TMainModel::TestMail() {
    SendLogMail(true);
}

} // namespace tp::app
