#pragma once
// TMain: the main window — a view over the batch driver's model (TMainModel): the four tabs of a
// configuration, the log pane and status panel, the command line and the auto-run and auto-close timers.

#include "MainModel.h"
#include "f_main_bind.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace tp::controls {
class TxButton;
class TxEditNum;
class TxHTMLLabel;
class TxMemoEx;
class TxPageControlEx;
class TxURLLabel;
} // namespace tp::controls

namespace tp::app {

class TGrid;

class TMain : public QWidget {
    Q_OBJECT
public:
    // Creates the model (the program directory must be set before) and the window; arguments are the
    // command line without the program name, applied when the window is first shown.
    explicit TMain(const QStringList& arguments = {}, QWidget* parent = nullptr);
    ~TMain() override;

    TMainModel& Model() { return *m_model; }

    // Asks for a text (input box): title, prompt, the value to edit; false when cancelled.
    std::function<bool(const QString& title, const QString& prompt, QString& value)> InputQuery;
    // Asks for a file to open: caption, start directory, filter; an empty text when cancelled.
    std::function<QString(const QString& caption, const QString& dir, const QString& filter)> AskOpenFile;
    // Shows the connection-string editor; true when the operator confirmed a changed string.
    std::function<bool(QString& connectionString)> EditConnectionString;

    // The exit code of the program: 0 clean, 1 the last run logged errors, 2 the run could not start
    // (configuration of /cfg= not found in an unattended run, or target not prepared).
    int ExitCode() const;

    // Start-up and handlers; the names are the window's events and controls.
    void FormShow();
    void TimerAutoRunTimer();
    void TimerAutoCloseTimer();
    void btHelpClick();
    void cbCfgChange(QObject* sender);
    void btCfgNewClick(QObject* sender);
    void btImportDataClick();
    void btAbortClick();
    // A termination request (SIGTERM): aborts a run like "Abort", lets it finish its sequence, then closes.
    void Terminate();
    // The About box: the program, its version, licence and the project's page.
    static QString AboutText();
    std::function<void(const QString& text)> ShowAbout;
    // Asks whether a run in progress is to be aborted so the window can close; true to close.
    std::function<bool()> ConfirmCloseDuringRun;
    void btSelFileClick();
    bool ConnectTargetFile(const QString& file);
    bool EditTargetConnection();
    void btNewConClick();
    void btLoadTabsClick();
    void cbTableChange();
    void cbImportTyp_nostoreChange(QObject* sender);
    void EditWhereCond();
    void btConTestClick();
    void btShowDataClick();
    void btDisconClick();
    void btDefImportClick();
    void cmd1TestClick();
    void lblCheckEmailClick();
    void btBatClick(QLineEdit* edit);

    QTimer TimerAutoRun;
    QTimer TimerAutoClose;
    QString OpenDlgFilter, OpenDlgBatFilter;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    QWidget* BuildConfigurationTab();
    QWidget* BuildTargetTab();
    QWidget* BuildDefinitionTab();
    QWidget* BuildDetailsTab();
    QWidget* BuildLogsTab();
    QWidget* BuildBatTab();
    QWidget* BuildEmailTab();
    QWidget* BuildStatusPanel();
    void BindModel();
    void NameFieldsByTheirCaptions();
    void ApplyCommandLine();
    void ShowConfigurations();
    void ShowTarget();
    void RunningChanged(bool running);
    void FormDestroy();

    std::unique_ptr<TMainModel> m_model;
    TWidgetBinding m_binding;
    QStringList m_arguments;
    bool m_shown = false;
    bool m_destroyed = false;
    bool m_updatingBoxes = false;
    bool m_cfgNotFound = false;
    bool m_autoRunRequested = false;
    bool m_ran = false;
    bool m_closeAfterRun = false;
    TGrid* m_grid = nullptr;

public:
    // Controls, named as the window's persisted and scripted controls.
    controls::TxPageControlEx* pc = nullptr;
    controls::TxPageControlEx* pcDetaily = nullptr;
    QComboBox* cbCfg = nullptr;
    controls::TxButton *btCfgNew = nullptr, *btCfgDuplic = nullptr;
    QCheckBox *chShowProgressBar = nullptr, *chShowLogs = nullptr;
    controls::TxButton *btImportData = nullptr, *btAbort = nullptr, *btHelp = nullptr;
    QLabel* ImgLogo = nullptr;
    controls::TxButton *btSelFile = nullptr, *btNewCon = nullptr, *btConTest = nullptr, *btShowData = nullptr,
                       *btDiscon = nullptr;
    QComboBox *cbTable = nullptr, *cbImportTyp_nostore = nullptr;
    controls::TxURLLabel *btLoadTabs = nullptr, *btCondEdit = nullptr;
    controls::TxMemoEx *mTarget = nullptr, *mSetting = nullptr;
    controls::TxButton* btDefImport = nullptr;
    QCheckBox *chLogInfo = nullptr, *chLogResult = nullptr, *chLogWarning = nullptr, *chLogError = nullptr,
              *chUpdLog = nullptr, *chUpdateAppendLog = nullptr;
    controls::TxMemoEx *mSQLPre = nullptr, *mSQLPost = nullptr;
    controls::TxURLLabel* cmd1Test = nullptr;
    QLineEdit *eBatPre = nullptr, *eBatPost = nullptr;
    controls::TxButton *btBat1 = nullptr, *btBat2 = nullptr;
    QCheckBox* chBatPreWait = nullptr;
    controls::TxEditNum* eBatWaitInterval = nullptr;
    QLineEdit *eSMTPAddress = nullptr, *eSMTPPort = nullptr, *eSMTPLogin = nullptr, *eSMTPPwd = nullptr,
              *eSendTo = nullptr, *eFromAdr = nullptr, *eFromName = nullptr, *eSubjectAllways = nullptr,
              *eSubjectError = nullptr;
    controls::TxURLLabel* lblCheckEmail = nullptr;
    QRadioButton *rbSendNever = nullptr, *rbSendAllways = nullptr, *rbSendError = nullptr;
    controls::TxMemoEx* mLog = nullptr;
    QLabel* lblProgress = nullptr;
    controls::TxHTMLLabel* lblMaker = nullptr;
};

} // namespace tp::app
