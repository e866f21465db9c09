// TMain: the handlers of the window's controls and timers.

#include "f_main.h"

#include "AppDir.h"
#include "CommandLine.h"
#include "Messages.h"
#include "ShellOpen.h"
#include "f_grid.h"
#include "u_res.h"
#include "xImprovedComps.h"
#include "xLoadwell.h"
#include "xLoadwellSetting.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>

namespace tp::app {

namespace {
const char kOnlineHelp[] = "https://www.marvane.software/tallyport/help.html";
const char kProjectPage[] = "https://www.marvane.software/tallyport/";
} // namespace

// %1 is the built version; %2 is the project page, used both as the link target and as its text.
QString TMain::AboutText() {
    return tr("<p><b>Tallyport %1</b></p>"
              "<p>Loads the rows of a source table into a table of a target database, repeatably and "
              "unattended.</p>"
              "<p>Licence: see the licence file that comes with the program and the project's page. The "
              "button pictures are icons of the Tango Desktop Project (public domain).</p>"
              "<p>Project page: <a href=\"%2\">%2</a></p>")
        .arg(QLatin1String(TALLYPORT_VERSION), QLatin1String(kProjectPage));
}

int TMain::ExitCode() const {
    // Exit code 2 only arises when auto-run was requested: a /cfg= that was not found, no run
    // before closing, or an unusable configuration. Otherwise a window closed without a run gives
    // 0, and after a run the model's run code decides.
    if (m_autoRunRequested && (m_cfgNotFound || !m_ran || !m_model->ConfigurationUsable()))
        return 2;
    if (!m_ran)
        return 0;
    return m_model->RunExitCode();
}

// ------------------------------------------------------------------------------------------ start-up

void TMain::FormShow() {
    // Listed first so that a /cfg= argument can find its configuration and select it in the box.
    m_model->ListConfigurations();
    ApplyCommandLine();
    // During the countdown Import is disabled and Abort enabled, so the planned start can be
    // cancelled; btAbortClick restores both buttons.
    if (m_model->AutoRun) {
        TimerAutoRun.start();
        btImportData->setEnabled(false);
        btAbort->setEnabled(true);
        m_model->Log.AddLogTimed(res::AutoStartPlanned());
    }
}

void TMain::ApplyCommandLine() {
    for (const CommandLineAction& action : ParseCommandLine(m_arguments)) {
        switch (action.kind) {
        case CommandLineAction::AutoRun:
            m_model->AutoRun = true;
            m_autoRunRequested = true;
            break;
        // Each /cfg= sets or clears m_cfgNotFound, so only the last one given counts for the exit
        // code.
        case CommandLineAction::Cfg: {
            const QString listed = m_model->FindConfiguration(action.value);
            if (listed.isEmpty()) {
                m_model->Log.AddLog(res::ConfigurationNotFound().arg(action.value));
                m_cfgNotFound = true;
            } else {
                m_cfgNotFound = false;
                cbCfg->setCurrentIndex(m_model->cbCfg.indexOf(listed));
                // A null sender is never btCfgDuplic, so the configuration is loaded, not
                // duplicated.
                cbCfgChange(nullptr);
            }
            break;
        }
        case CommandLineAction::Delay:
            // Seconds to milliseconds, e.g. a delay of 5 gives 5000; FormShow starts the timer
            // only after this, so the delay applies.
            TimerAutoRun.setInterval(action.delaySeconds * 1000);
            break;
        case CommandLineAction::Home: // applied before the model was created
        case CommandLineAction::CodePage:
            break;
        }
    }
}

void TMain::TimerAutoRunTimer() {
    // Stopped first so the import is started once and not again on a later tick.
    TimerAutoRun.stop();
    btImportDataClick();
}

void TMain::TimerAutoCloseTimer() {
    TimerAutoClose.stop();
    close();
}

void TMain::btHelpClick() {
    const QString dir = sys::GetAppDir();
    // Local help in the program directory, with the PDF preferred over HTML; the online page is
    // opened only when neither file exists.
    for (const QString& name : {QStringLiteral("help.pdf"), QStringLiteral("help.html")}) {
        if (QFileInfo::exists(dir + name)) {
            sys::ShellOpen(dir + name);
            return;
        }
    }
    sys::ShellOpen(QString::fromLatin1(kOnlineHelp));
}

// ------------------------------------------------------------------------------------------ configurations

void TMain::cbCfgChange(QObject* sender) {
    // Skipped while the window refills its boxes itself, and when the box has no selection (index
    // -1).
    if (m_updatingBoxes || cbCfg->currentIndex() < 0)
        return;
    m_model->LoadConfiguration(cbCfg->currentText(), sender == btCfgDuplic);
}

void TMain::btCfgNewClick(QObject* sender) {
    QString typed;
    // Starts from an empty name; a cancel leaves the configurations as they were.
    if (!InputQuery(tr("Input"), tr("Configuration name:"), typed))
        return;
    m_model->CreateConfiguration(typed, sender == btCfgDuplic);
}

// ------------------------------------------------------------------------------------------ run

void TMain::btImportDataClick() {
    // Set before the run so ExitCode uses the run's result even when the run fails.
    m_ran = true;
    m_model->RunImport();
    // After a termination request the close is queued to the event loop; in an auto run the
    // auto-close timer closes the window later.
    if (m_closeAfterRun)
        QTimer::singleShot(0, this, &QWidget::close);
    else if (m_model->AutoRun)
        TimerAutoClose.start();
}

void TMain::Terminate() {
    // During a run the close is deferred to btImportDataClick through m_closeAfterRun; otherwise a
    // pending auto start is stopped and the window closes now.
    if (m_model->Running) {
        m_closeAfterRun = true;
        btAbortClick();
        return;
    }
    TimerAutoRun.stop();
    close();
}

void TMain::btAbortClick() {
    m_model->Abort();
    // Buttons and log change only when an auto start is still counting down.
    if (TimerAutoRun.isActive()) {
        TimerAutoRun.stop();
        btImportData->setEnabled(true);
        btAbort->setEnabled(false);
        m_model->Log.AddLogTimed(res::AutoStartAborted());
    }
}

// ------------------------------------------------------------------------------------------ target

void TMain::btSelFileClick() {
    const QString file = AskOpenFile(tr("Select file"), sys::GetAppDir(), OpenDlgFilter);
    if (!file.isEmpty())
        ConnectTargetFile(file);
}

bool TMain::ConnectTargetFile(const QString& file) {
    const bool connected = m_model->ConnectTargetFile(file);
    ShowTarget();
    return connected;
}

bool TMain::EditTargetConnection() {
    // The connection is closed and the editor starts from the model's stored connection string.
    m_model->DisconnectTarget();
    ShowTarget();
    QString connectionString = m_model->TargetValue(QStringLiteral("ConnectionString"));
    m_model->DBConT().setConnectionString(connectionString);
    // A cancel leaves the target disconnected.
    if (!EditConnectionString(connectionString))
        return false;
    // Close, set, open in this order, so the new string applies to a fresh connection; on failure
    // the error is logged and the stored string stays as it was.
    try {
        m_model->DBConT().close();
        m_model->DBConT().setConnectionString(connectionString);
        m_model->DBConT().open();
    } catch (const std::exception& e) {
        LogError(m_model->Log, QString(), QString::fromUtf8(e.what()), m_model->AutoRun);
        return false;
    }
    // The string is stored as the connection reports it, not as it was typed.
    m_model->SetTargetValue(QStringLiteral("ConnectionString"), m_model->DBConT().connectionString());
    m_model->FillTableList(QString(), m_model->TargetValue(QStringLiteral("TableName")));
    ShowTarget();
    return true;
}

void TMain::btNewConClick() {
    EditTargetConnection();
}

void TMain::btLoadTabsClick() {
    if (m_model->ConnectTarget())
        m_model->FillTableList(QString(), m_model->TargetValue(QStringLiteral("TableName")));
    ShowTarget();
}

void TMain::cbTableChange() {
    if (m_updatingBoxes)
        return;
    m_model->TableChanged(cbTable->currentText());
    ShowTarget();
}

void TMain::cbImportTyp_nostoreChange(QObject* sender) {
    if (m_updatingBoxes)
        return;
    const int index = cbImportTyp_nostore->currentIndex();
    // A non-null sender marks an operator's choice; only then does index 2 open the condition
    // prompt at once.
    m_model->ImportTypeChanged(index, sender != nullptr);
    ShowTarget();
    if (sender && index == 2)
        EditWhereCond();
}

void TMain::EditWhereCond() {
    QString condition = m_model->TargetValue(QStringLiteral("WhereCond"));
    // A cancel keeps the stored condition unchanged.
    if (!InputQuery(tr("Input"), tr("Condition for data selection:"), condition))
        return;
    m_model->SetTargetValue(QStringLiteral("WhereCond"), condition);
    ShowTarget();
}

void TMain::btConTestClick() {
    if (m_model->ConnectTarget())
        m_model->LoadTargetData(true);
}

void TMain::btShowDataClick() {
    if (!m_model->ConnectTarget() || !m_model->LoadTargetData(false))
        return;
    // Created once on the model's target data set and reused; each later click shows and raises it
    // again and resets its column widths.
    if (!m_grid)
        m_grid = new TGrid(&m_model->qDataT());
    m_grid->show();
    m_grid->raise();
    m_grid->ResetColumnWidths();
}

void TMain::btDisconClick() {
    m_model->DisconnectTarget();
    ShowTarget();
}

void TMain::btDefImportClick() {
    if (!m_model->PrepareTargetData())
        return;
    // Outside design mode only a message is shown, after the target data were prepared.
    if (!m_model->Windows.designMode) {
        sys::ShowMessage(tr("The import wizard window is not available yet."));
        return;
    }
    const LogLevelFilter filter = m_model->CurrentLogFilter();
    // Log lines from the wizard pass through the model's log with the log filter chosen now.
    ImportLogCallBack callback(m_model->Log, m_model->State, filter);
    const auto log = [&callback](const QString& text, int level, bool& aborted) {
        callback(text, level, aborted);
    };
    // The wizard rewrites the copy only through "Save import settings".
    QStringList definition = m_model->mSetting->Lines();
    import::ExecuteImport(import::TxLoadwellForm::DesignMode, &m_model->qDataT(), nullptr, log, {},
                          &m_model->PSFile(), m_model->UDLPath, &definition, m_model->Windows);
    // The definition, possibly rewritten by the wizard, goes back into the settings memo and is
    // saved with the main properties.
    m_model->mSetting->SetLines(definition);
    m_model->PSMain().SaveProperties();
    ShowTarget();
}

// ------------------------------------------------------------------------------------------ details

void TMain::cmd1TestClick() {
    m_model->TestSql();
}

void TMain::lblCheckEmailClick() {
    m_model->TestMail();
}

void TMain::btBatClick(QLineEdit* edit) {
    // Only a chosen file replaces the edit's text; a cancel leaves it unchanged.
    const QString file = AskOpenFile(tr("Select file"), sys::GetAppDir(), OpenDlgBatFilter);
    if (!file.isEmpty())
        edit->setText(file);
}

} // namespace tp::app
