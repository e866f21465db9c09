/*
 * Builds the main window: four tabbed pages (configuration, target connection, import definition,
 * details) above a read-only log and a status line, all wired to a TMainModel that holds the
 * settings and runs the import. The constructor gives the model its import wizard and progress
 * display and sets the dialog callbacks. FormCreate then builds the pages, binds each field to the
 * model member of the same name, and mirrors the model's log, progress text and running state into
 * the widgets. ShowConfigurations and ShowTarget refill the combo boxes from the model, and
 * ShowTarget then pulls the bound values into the fields. Closing during a run is refused and,
 * once confirmed, turns into an abort. FormDestroy saves the model only once.
 */
#include "f_main.h"

#include "AppDir.h"
#include "ConnectionStringEditor.h"
#include "Messages.h"
#include "f_grid.h"
#include "u_res.h"
#include "xGlyphs.h"
#include "xHTMLLabel.h"
#include "xImprovedComps.h"
#include "xLoadwellWindow.h"
#include "xProgress.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabBar>
#include <QVBoxLayout>

namespace tp::app {

using controls::TxButton;
using controls::TxURLLabel;

namespace {

// The object name is the widget's identity for later lookup; scrolled also builds its area's name
// from it.
template <class W, class... Args> W* named(const char* name, Args&&... args) {
    W* w = new W(std::forward<Args>(args)...);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The largest size of the logo on the first page; a larger picture is scaled into it.
constexpr QSize kLogoBox(200, 150);

// A page in a frameless scroll area that follows the page's size and scrolls only when it must.
QScrollArea* scrolled(QWidget* page) {
    // widgetResizable lets the page follow the area's size, so scroll bars appear only when the
    // area is smaller than the page's minimum size.
    auto* area = new QScrollArea;
    area->setObjectName(page->objectName() + QStringLiteral("Scroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(page);
    return area;
}

// Word wrap lets a long hint break into lines instead of widening the page.
QLabel* greyHint(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::gray);
    label->setPalette(p);
    return label;
}

void glyph(TxButton* button, const char* name) {
    button->setIcon(controls::Glyph(QString::fromLatin1(name)));
}

TxURLLabel* link(const char* name, const QString& caption, std::function<void()> onClick) {
    auto* label = named<TxURLLabel>(name, caption);
    // The enabled check keeps a disabled link, such as btCondEdit during a run, from acting on a
    // click.
    label->OnClick = [onClick = std::move(onClick)](TxURLLabel* self) {
        if (self->isEnabled())
            onClick();
    };
    return label;
}

controls::TxMemoEx* memo(const char* name) {
    auto* m = named<controls::TxMemoEx>(name);
    // Without wrapping, long SQL or connection lines stay whole and scroll sideways.
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    return m;
}

} // namespace

// The model is created first, because the dialog callbacks and FormCreate's binding both use it.
TMain::TMain(const QStringList& arguments, QWidget* parent)
    : QWidget(parent), m_model(std::make_unique<TMainModel>()), m_arguments(arguments) {
    // abort is passed on to controls::ShowProgress together with the text and the percentage.
    const auto showProgress = [this](const QString& text, int percent, const std::function<void()>& abort) {
        controls::ShowProgress(text, this, percent, abort);
    };
    m_model->Windows = {import::ImportWizard(), showProgress};
    // value changes only when the user confirms with OK; the result tells whether they did.
    InputQuery = [this](const QString& title, const QString& prompt, QString& value) {
        bool ok = false;
        const QString text = QInputDialog::getText(this, title, prompt, QLineEdit::Normal, value, &ok);
        if (ok)
            value = text;
        return ok;
    };
    // Returns an empty text when the dialog is cancelled.
    AskOpenFile = [this](const QString& caption, const QString& dir, const QString& filter) {
        return QFileDialog::getOpenFileName(this, caption, dir, filter);
    };
    EditConnectionString = [this](QString& connectionString) {
        return connect::ConnectionStringEditor::Edit(connectionString, this);
    };
    ShowAbout = [this](const QString& text) { QMessageBox::about(this, tr("About Tallyport"), text); };
    // True only for the Yes button; any other answer keeps the run and the window.
    ConfirmCloseDuringRun = [this] {
        return QMessageBox::question(this, windowTitle(),
                                     tr("An import is running. Abort it and close the window when it has "
                                        "finished?")) == QMessageBox::Yes;
    };
    FormCreate();
}

// FormDestroy is guarded, so the model is saved once even when closeEvent has already called it.
TMain::~TMain() {
    FormDestroy();
    delete m_grid;
}

void TMain::FormCreate() {
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(tr("Tallyport"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setWindowIcon(controls::ApplicationIcon());
    // The window resizes: its pages scroll where a small screen (or a large scale) leaves too little room.
    resize(680, 525);

    // pc is the outer page control; each page sits in its own scroll area.
    pc = named<controls::TxPageControlEx>("pc");
    pc->addTab(scrolled(BuildConfigurationTab()), tr("1. Configuration selection"));
    pc->addTab(scrolled(BuildTargetTab()), tr("2. Target database - connection"));
    pc->addTab(scrolled(BuildDefinitionTab()), tr("3. Definition of import"));
    pc->addTab(scrolled(BuildDetailsTab()), tr("4. Details and notifications"));
    // The four captions fit side by side in the window's width.
    pc->setUsesScrollButtons(false);
    // The narrow padding is what lets the four captions fit next to each other.
    pc->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 5px; }"));

    mLog = memo("mLog");
    mLog->setReadOnly(true);
    mLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->setSpacing(4);
    // The stretch factors 3 and 2 share the free height between the pages and the log.
    layout->addWidget(pc, 3);
    layout->addWidget(mLog, 2);
    layout->addWidget(BuildStatusPanel());

    // logo.jpg of the program directory, when there is one.
    const QString logo = sys::GetAppDir() + QStringLiteral("logo.jpg");
    if (QFileInfo::exists(logo)) {
        QImageReader reader(logo);
        const QImage image = reader.read();
        if (image.isNull())
            sys::ShowMessage(reader.errorString());
        else
            ImgLogo->setPixmap(QPixmap::fromImage(
                image.size().boundedTo(kLogoBox) == image.size()
                    ? image
                    : image.scaled(kLogoBox, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        ImgLogo->adjustSize();
    }

    // ";;" separates the filters in the text that QFileDialog expects. The first filter, "All
    // files", is the one preselected.
    OpenDlgFilter = QStringList{tr("All files (*.*)"), tr("Database MS Access (*.mdb)"),
                                tr("Excel file (*.xls*)"), tr("dBase file (*.dbf)")}
                        .join(QStringLiteral(";;"));
    OpenDlgBatFilter = QStringList{tr("BAT files (*.bat)"), tr("All files (*.*)")}.join(QStringLiteral(";;"));

    // Both timers fire once, 3 seconds after each start.
    TimerAutoRun.setInterval(3000);
    TimerAutoRun.setSingleShot(true);
    TimerAutoClose.setInterval(3000);
    TimerAutoClose.setSingleShot(true);
    connect(&TimerAutoRun, &QTimer::timeout, this, &TMain::TimerAutoRunTimer);
    connect(&TimerAutoClose, &QTimer::timeout, this, &TMain::TimerAutoCloseTimer);

    // Runs after every page is built, since it reaches widgets from all four pages. BindModel then
    // pulls the model's values, and lblProgress is cleared only after that.
    NameFieldsByTheirCaptions();
    BindModel();
    lblProgress->clear();
    pc->setCurrentIndex(0);
    pcDetaily->setCurrentIndex(0);
}

void TMain::NameFieldsByTheirCaptions() {
    // Fields whose caption is a label beside them: assistive technology finds them by that caption.
    const std::pair<QWidget*, QString> fields[] = {
        {cbCfg, tr("Existing configurations:")},
        {cbTable, tr("Table name:")},
        {cbImportTyp_nostore, tr("Type of import:")},
        {mTarget, tr("Connection details:")},
        {mSetting, tr("Import details:")},
        {mSQLPre, tr("SQL statements before running:")},
        {mSQLPost, tr("SQL statements after completion:")},
        {eBatPre, tr("Run before import:")},
        {eBatPost, tr("Run after import:")},
        {eBatWaitInterval, tr("Maximum waiting time (sec):")},
        {eSMTPPwd, tr("Password:")},
        {eSubjectAllways, tr("Subject: Send always")},
        {eSubjectError, tr("Subject: Send in case of error")},
        {mLog, tr("Log")},
    };
    for (const auto& [field, caption] : fields)
        field->setAccessibleName(caption);
    // These buttons show only an icon, so their accessible name is the only text they have.
    btBat1->setAccessibleName(tr("Select the batch file run before import"));
    btBat2->setAccessibleName(tr("Select the batch file run after import"));
}

QWidget* TMain::BuildConfigurationTab() {
    auto* page = named<QWidget>("tsConf");
    cbCfg = named<QComboBox>("cbCfg");
    cbCfg->setMaxVisibleItems(16);
    cbCfg->setMinimumWidth(300);
    btCfgNew = named<TxButton>("btCfgNew", tr("New"));
    btCfgDuplic = named<TxButton>("btCfgDuplic", tr("Duplicate"));
    chShowProgressBar = named<QCheckBox>("chShowProgressBar", tr("Show progress bar"));
    chShowLogs = named<QCheckBox>("chShowLogs", tr("Continually refresh log"));
    btImportData = named<TxButton>("btImportData", tr("Start import"));
    btAbort = named<TxButton>("btAbort", tr("Abort"));
    // Abort stays disabled until RunningChanged reports a running import.
    btAbort->setEnabled(false);
    for (TxButton* big : {btImportData, btAbort})
        big->setMinimumSize(150, 40);
    btHelp = named<TxButton>("btHelp", tr("Help"));
    glyph(btCfgNew, "document-new");
    glyph(btCfgDuplic, "edit-copy");
    glyph(btImportData, "media-playback-start");
    glyph(btAbort, "process-stop");
    glyph(btHelp, "help-browser");
    ImgLogo = named<QLabel>("ImgLogo");
    ImgLogo->setMaximumSize(kLogoBox);

    // activated is emitted only for the user's choice, not for setCurrentIndex, so refilling the
    // box in ShowConfigurations does not call cbCfgChange.
    connect(cbCfg, &QComboBox::activated, this, [this] { cbCfgChange(cbCfg); });
    // Both buttons share one handler, which is told by the button passed in whether to start empty
    // or duplicate.
    connect(btCfgNew, &QPushButton::clicked, this, [this] { btCfgNewClick(btCfgNew); });
    connect(btCfgDuplic, &QPushButton::clicked, this, [this] { btCfgNewClick(btCfgDuplic); });
    connect(btImportData, &QPushButton::clicked, this, &TMain::btImportDataClick);
    connect(btAbort, &QPushButton::clicked, this, &TMain::btAbortClick);
    connect(btHelp, &QPushButton::clicked, this, &TMain::btHelpClick);

    auto* cfgRow = new QHBoxLayout;
    cfgRow->addWidget(cbCfg);
    cfgRow->addWidget(btCfgNew);
    cfgRow->addWidget(btCfgDuplic);
    cfgRow->addStretch();
    auto* runRow = new QHBoxLayout;
    runRow->addWidget(btImportData);
    runRow->addWidget(btAbort);
    runRow->addStretch();
    // Help sits at the foot of the row, below the two larger buttons.
    runRow->addWidget(btHelp, 0, Qt::AlignBottom);

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(tr("Existing configurations:")));
    left->addLayout(cfgRow);
    left->addSpacing(8);
    left->addWidget(chShowProgressBar);
    left->addWidget(chShowLogs);
    left->addSpacing(8);
    left->addLayout(runRow);
    left->addStretch();
    left->addWidget(greyHint(tr("The following parameters can be used for automatic startup: ") +
                             tr("/autorun /cfg=configuration name /delay=number of seconds")));

    auto* layout = new QHBoxLayout(page);
    layout->addLayout(left, 1);
    layout->addWidget(ImgLogo, 0, Qt::AlignTop | Qt::AlignRight);
    return page;
}

QWidget* TMain::BuildTargetTab() {
    auto* page = named<QWidget>("tsDefCon");
    btSelFile = named<TxButton>("btSelFile", tr("Select file"));
    btNewCon = named<TxButton>("btNewCon", tr("New connection"));
    btConTest = named<TxButton>("btConTest", tr("Test of connection"));
    btShowData = named<TxButton>("btShowData", tr("Show data"));
    btDiscon = named<TxButton>("btDiscon", tr("Disconnect"));
    glyph(btSelFile, "document-open");
    glyph(btNewCon, "network-server");
    glyph(btConTest, "network-transmit-receive");
    glyph(btShowData, "x-office-spreadsheet");
    glyph(btDiscon, "network-offline");
    cbTable = named<QComboBox>("cbTable");
    cbTable->setMaxVisibleItems(16);
    cbTable->setMinimumWidth(250);
    btLoadTabs = link("btLoadTabs", tr("Load"), [this] { btLoadTabsClick(); });
    cbImportTyp_nostore = named<QComboBox>("cbImportTyp_nostore");
    cbImportTyp_nostore->setMaxVisibleItems(16);
    cbImportTyp_nostore->setMinimumWidth(250);
    // The order of these three items is the index that ShowTarget takes from the model's
    // ItemIndex.
    cbImportTyp_nostore->addItems({res::AddDataOnly(), res::EditAllData(), res::EditSelectedData()});
    btCondEdit = link("btCondEdit", tr("Edit"), [this] { EditWhereCond(); });
    mTarget = memo("mTarget");

    connect(btSelFile, &QPushButton::clicked, this, &TMain::btSelFileClick);
    connect(btNewCon, &QPushButton::clicked, this, &TMain::btNewConClick);
    connect(btConTest, &QPushButton::clicked, this, &TMain::btConTestClick);
    connect(btShowData, &QPushButton::clicked, this, &TMain::btShowDataClick);
    connect(btDiscon, &QPushButton::clicked, this, &TMain::btDisconClick);
    // As with cbCfg, only the user's choice calls cbTableChange.
    connect(cbTable, &QComboBox::activated, this, [this] { cbTableChange(); });
    connect(cbImportTyp_nostore, &QComboBox::activated, this,
            [this] { cbImportTyp_nostoreChange(cbImportTyp_nostore); });

    auto* buttons = new QHBoxLayout;
    for (TxButton* b : {btSelFile, btNewCon, btConTest, btShowData, btDiscon})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Table name:")), 0, 0);
    grid->addWidget(cbTable, 0, 1);
    grid->addWidget(btLoadTabs, 0, 2);
    grid->addWidget(new QLabel(tr("Type of import:")), 1, 0);
    grid->addWidget(cbImportTyp_nostore, 1, 1);
    grid->addWidget(btCondEdit, 1, 2);
    // The stretch goes to an empty fourth column, so the combo boxes keep their own widths.
    grid->setColumnStretch(3, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(buttons);
    layout->addLayout(grid);
    layout->addWidget(new QLabel(tr("Connection details:")));
    // mTarget takes all the height left on the page.
    layout->addWidget(mTarget, 1);
    return page;
}

QWidget* TMain::BuildDefinitionTab() {
    auto* page = named<QWidget>("tsDefImport");
    btDefImport = named<TxButton>("btDefImport", tr("Setting of import"));
    glyph(btDefImport, "document-properties");
    btDefImport->setMinimumSize(150, 40);
    mSetting = memo("mSetting");
    connect(btDefImport, &QPushButton::clicked, this, &TMain::btDefImportClick);

    auto* top = new QHBoxLayout;
    top->addWidget(btDefImport);
    top->addWidget(new QLabel(tr("Selection of source data, field mapping and import method")), 1);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addWidget(new QLabel(tr("Import details:")));
    layout->addWidget(mSetting, 1);
    return page;
}

QWidget* TMain::BuildDetailsTab() {
    auto* page = named<QWidget>("tsDetails");
    pcDetaily = named<controls::TxPageControlEx>("pcDetaily");
    pcDetaily->addTab(BuildLogsTab(), tr("Logging and SQL statements"));
    pcDetaily->addTab(BuildBatTab(), tr("BAT files"));
    pcDetaily->addTab(BuildEmailTab(), tr("Email notification"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(pcDetaily);
    return page;
}

QWidget* TMain::BuildLogsTab() {
    auto* page = named<QWidget>("tsLogs");
    auto* gbLogLevel = named<QGroupBox>("gbLogLevel", tr("Content of TXT log:"));
    chLogInfo = named<QCheckBox>("chLogInfo", tr("Information"));
    chLogResult = named<QCheckBox>("chLogResult", tr("Results"));
    chLogWarning = named<QCheckBox>("chLogWarning", tr("Warning"));
    chLogError = named<QCheckBox>("chLogError", tr("Errors"));
    auto* levels = new QVBoxLayout(gbLogLevel);
    // The four boxes match the flags of LogLevelFilter: info, result, warning and error.
    for (QCheckBox* c : {chLogInfo, chLogResult, chLogWarning, chLogError})
        levels->addWidget(c);
    auto* gbUpdLog = named<QGroupBox>("gbUpdLog", tr("Updated data log:"));
    chUpdLog = named<QCheckBox>("chUpdLog", tr("Save log"));
    chUpdateAppendLog = named<QCheckBox>("chUpdateAppendLog", tr("Append to file"));
    auto* upd = new QVBoxLayout(gbUpdLog);
    upd->addWidget(chUpdLog);
    upd->addWidget(chUpdateAppendLog);

    mSQLPre = memo("mSQLPre");
    mSQLPost = memo("mSQLPost");
    // Test runs the statements that come before the import.
    cmd1Test = link("cmd1Test", tr("Test"), [this] { cmd1TestClick(); });

    auto* left = new QVBoxLayout;
    left->addWidget(gbLogLevel);
    left->addWidget(gbUpdLog);
    left->addStretch();
    auto* preRow = new QHBoxLayout;
    preRow->addWidget(new QLabel(tr("SQL statements before running:")));
    preRow->addStretch();
    preRow->addWidget(cmd1Test);
    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    right->addLayout(preRow);
    right->addWidget(mSQLPre, 1);
    right->addWidget(new QLabel(tr("SQL statements after completion:")));
    right->addWidget(mSQLPost, 1);
    // The tag names in this hint match ReplaceSqlTags. Tags are found without case, so "<<Cfg>>"
    // works like "<<cfg>>".
    right->addWidget(
        greyHint(tr("The commands will be run for the target database. Use the GO line to separate "
                    "multiple commands. ") +
                 tr("You can use <<TAG>> to enter the configuration name and number of entries, "
                    "where TAG can be: ") +
                 tr("Cfg, Total, Add, Edit, Same, Skip, Error, Warning")));
    auto* layout = new QHBoxLayout(page);
    layout->addLayout(left);
    layout->addLayout(right, 1);
    return page;
}

QWidget* TMain::BuildBatTab() {
    auto* page = named<QWidget>("tsBat");
    eBatPre = named<QLineEdit>("eBatPre");
    eBatPost = named<QLineEdit>("eBatPost");
    btBat1 = named<TxButton>("btBat1", QStringLiteral("..."));
    btBat2 = named<TxButton>("btBat2", QStringLiteral("..."));
    // The "..." text given at creation is cleared, so these buttons show only the icon.
    for (TxButton* b : {btBat1, btBat2}) {
        glyph(b, "document-open");
        b->setText(QString());
        b->setToolTip(tr("Select a batch file"));
        b->setFixedWidth(32);
    }
    chBatPreWait = named<QCheckBox>("chBatPreWait", tr("Wait for BAT to end"));
    eBatWaitInterval = named<controls::TxEditNum>("eBatWaitInterval");
    // The arrows change the waiting time one second at a time.
    eBatWaitInterval->SetStepValue(1);
    eBatWaitInterval->setMaximumWidth(80);
    // Each button is handed the edit that takes the chosen batch file.
    connect(btBat1, &QPushButton::clicked, this, [this] { btBatClick(eBatPre); });
    connect(btBat2, &QPushButton::clicked, this, [this] { btBatClick(eBatPost); });

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Run before import:")), 0, 0, 1, 2);
    grid->addWidget(eBatPre, 1, 0);
    grid->addWidget(btBat1, 1, 1);
    grid->addWidget(chBatPreWait, 2, 0);
    auto* wait = new QHBoxLayout;
    wait->addWidget(new QLabel(tr("Maximum waiting time (sec):")));
    wait->addWidget(eBatWaitInterval);
    wait->addStretch();
    grid->addLayout(wait, 3, 0);
    grid->addWidget(new QLabel(tr("Run after import:")), 4, 0, 1, 2);
    grid->addWidget(eBatPost, 5, 0);
    grid->addWidget(btBat2, 5, 1);
    auto* hint = named<controls::TxHTMLLabel>("lblBatHint");
    hint->SetCaption(tr("Termination is indicated by deleting the <B>import.wait</B> file in the directory "
                        "with the BAT file."));
    hint->SetFontColor(Qt::gray);
    grid->addWidget(hint, 6, 0, 1, 2);
    grid->setRowStretch(7, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(grid);
    return page;
}

QWidget* TMain::BuildEmailTab() {
    auto* page = named<QWidget>("TabSheet1");
    eSMTPAddress = named<QLineEdit>("eSMTPAddress");
    eSMTPPort = named<QLineEdit>("eSMTPPort");
    eSMTPLogin = named<QLineEdit>("eSMTPLogin");
    eSMTPPwd = named<QLineEdit>("eSMTPPwd");
    lblCheckEmail = link("lblCheckEmail", tr("Test Email"), [this] { lblCheckEmailClick(); });
    eSendTo = named<QLineEdit>("eSendTo");
    eFromAdr = named<QLineEdit>("eFromAdr");
    eFromName = named<QLineEdit>("eFromName");
    // All three radio buttons end up in the same group box, which is their common parent, so only
    // one of them can be checked.
    rbSendNever = named<QRadioButton>("rbSendNever", tr("Do not send"));
    rbSendAllways = named<QRadioButton>("rbSendAllways", tr("Send always"));
    rbSendError = named<QRadioButton>("rbSendError", tr("Send in case of error"));
    eSubjectAllways = named<QLineEdit>("eSubjectAllways");
    eSubjectError = named<QLineEdit>("eSubjectError");

    auto* server = new QGroupBox(tr("SMTP server setting"));
    auto* serverForm = new QFormLayout(server);
    serverForm->addRow(tr("Address:"), eSMTPAddress);
    serverForm->addRow(tr("Port:"), eSMTPPort);
    serverForm->addRow(tr("Login:"), eSMTPLogin);
    serverForm->addRow(tr("Password:"), eSMTPPwd);
    serverForm->addRow(QString(), lblCheckEmail);

    auto* addresses = new QGroupBox(tr("Email address setting"));
    auto* addressForm = new QFormLayout(addresses);
    addressForm->addRow(tr("Recepient (list):"), eSendTo);
    addressForm->addRow(tr("Sender address:"), eFromAdr);
    addressForm->addRow(tr("Sender name:"), eFromName);

    auto* way = new QGroupBox(tr("Way of sending and subject"));
    auto* wayGrid = new QGridLayout(way);
    wayGrid->addWidget(rbSendNever, 0, 0);
    wayGrid->addWidget(new QLabel(tr("Subject:")), 0, 1);
    wayGrid->addWidget(rbSendAllways, 1, 0);
    wayGrid->addWidget(eSubjectAllways, 1, 1);
    wayGrid->addWidget(rbSendError, 2, 0);
    wayGrid->addWidget(eSubjectError, 2, 1);
    wayGrid->setColumnStretch(1, 1);

    auto* layout = new QGridLayout(page);
    // The server box spans both rows, next to the address and sending boxes stacked on the right.
    layout->addWidget(server, 0, 0, 2, 1);
    layout->addWidget(addresses, 0, 1);
    layout->addWidget(way, 1, 1);
    layout->setColumnStretch(1, 1);
    return page;
}

QWidget* TMain::BuildStatusPanel() {
    auto* panel = named<QFrame>("pnlStatus");
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    // The fixed height keeps the status line from growing when the window is resized.
    panel->setFixedHeight(22);
    lblProgress = named<QLabel>("lblProgress");
    lblMaker = named<controls::TxHTMLLabel>("lblMaker");
    lblMaker->SetCaption(
        QStringLiteral("<A NAME=About>Tallyport %1</A>").arg(QLatin1String(TALLYPORT_VERSION)));
    // Which anchor was clicked is not looked at; any click opens the About text.
    lblMaker->OnAnchorClick = [this](controls::TxHTMLLabel*, const QString&) { ShowAbout(AboutText()); };
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(lblProgress, 1);
    layout->addWidget(lblMaker);
    return panel;
}

void TMain::BindModel() {
    // Each Bind pairs a widget with the model member of the same name; Pull later copies the
    // model's values into the widgets.
    TMainModel& m = *m_model;
    m_binding.Bind(eFromAdr, m.eFromAdr);
    m_binding.Bind(eFromName, m.eFromName);
    m_binding.Bind(eSendTo, m.eSendTo);
    m_binding.Bind(eSMTPAddress, m.eSMTPAddress);
    m_binding.Bind(eSMTPLogin, m.eSMTPLogin);
    m_binding.Bind(eSMTPPort, m.eSMTPPort);
    m_binding.Bind(eSMTPPwd, m.eSMTPPwd);
    m_binding.Bind(eSubjectAllways, m.eSubjectAllways);
    m_binding.Bind(eSubjectError, m.eSubjectError);
    m_binding.Bind(chLogError, m.chLogError);
    m_binding.Bind(chLogInfo, m.chLogInfo);
    m_binding.Bind(chLogResult, m.chLogResult);
    m_binding.Bind(chLogWarning, m.chLogWarning);
    m_binding.Bind(chShowLogs, m.chShowLogs);
    m_binding.Bind(chShowProgressBar, m.chShowProgressBar);
    m_binding.Bind(mSetting, m.mSetting);
    m_binding.Bind(mSQLPost, m.mSQLPost);
    m_binding.Bind(mSQLPre, m.mSQLPre);
    m_binding.Bind(mTarget, m.mTarget);
    m_binding.Bind(rbSendAllways, m.rbSendAllways);
    m_binding.Bind(rbSendError, m.rbSendError);
    m_binding.Bind(rbSendNever, m.rbSendNever);
    m_binding.Bind(eBatPost, m.eBatPost);
    m_binding.Bind(eBatPre, m.eBatPre);
    m_binding.Bind(chBatPreWait, m.chBatPreWait);
    m_binding.Bind(eBatWaitInterval, m.eBatWaitInterval);
    m_binding.Bind(chUpdateAppendLog, m.chUpdateAppendLog);
    m_binding.Bind(chUpdLog, m.chUpdLog);

    // Lines logged before this point are copied first, and the connections then pass on every
    // later line, so each line appears exactly once.
    for (const QString& line : m.Log.lines())
        mLog->appendPlainText(line);
    connect(&m.Log, &LogPane::lineAdded, mLog, &QPlainTextEdit::appendPlainText);
    connect(&m.Log, &LogPane::cleared, mLog, &QPlainTextEdit::clear);
    connect(&m, &TMainModel::progressTextChanged, lblProgress, &QLabel::setText);
    connect(&m, &TMainModel::runningChanged, this, &TMain::RunningChanged);
    connect(&m, &TMainModel::configurationListChanged, this, &TMain::ShowConfigurations);
    // A newly loaded configuration changes both lists, so both are refilled, and ShowTarget pulls
    // the field values again.
    connect(&m, &TMainModel::configurationLoaded, this, [this] {
        ShowConfigurations();
        ShowTarget();
    });
    ShowTarget();
}

void TMain::ShowConfigurations() {
    // The flag is true only while the boxes are being refilled here.
    m_updatingBoxes = true;
    cbCfg->clear();
    cbCfg->addItems(m_model->cbCfg);
    // indexOf gives -1 when CurrentCfg is not in the list, which leaves the box with no selection.
    cbCfg->setCurrentIndex(m_model->cbCfg.indexOf(m_model->CurrentCfg));
    m_updatingBoxes = false;
}

void TMain::ShowTarget() {
    m_updatingBoxes = true;
    cbTable->clear();
    cbTable->addItems(m_model->cbTable);
    // The table named by the target's TableName is selected; a name that is not in the list leaves
    // the box with no selection.
    cbTable->setCurrentIndex(m_model->cbTable.indexOf(m_model->TargetValue(QStringLiteral("TableName"))));
    cbImportTyp_nostore->setCurrentIndex(m_model->cbImportTyp_nostore->ItemIndex());
    btCondEdit->setEnabled(m_model->EditConditionEnabled());
    m_updatingBoxes = false;
    // The pull comes after the boxes are refilled, so the bound fields show the values of the same
    // configuration.
    m_binding.Pull();
}

void TMain::RunningChanged(bool running) {
    // Start and Abort are always in opposite states.
    btImportData->setEnabled(!running);
    btAbort->setEnabled(running);
    // The configuration and its target stay as they are while a run uses them.
    for (QWidget* w : std::initializer_list<QWidget*>{cbCfg, btCfgNew, btCfgDuplic, btSelFile, btNewCon,
                                                      btConTest, btShowData, btDiscon, cbTable,
                                                      cbImportTyp_nostore, btLoadTabs, btDefImport})
        w->setEnabled(!running);
    // The condition link also depends on the model, so it is not just the reverse of running.
    btCondEdit->setEnabled(!running && m_model->EditConditionEnabled());
    // Without "Continually refresh log" the log is not repainted during the run, and lines are
    // painted in one go when the run ends. A log that is already repainting is left as it is.
    if (running && !chShowLogs->isChecked()) {
        mLog->setUpdatesEnabled(false);
    } else if (!running && !mLog->updatesEnabled()) {
        mLog->setUpdatesEnabled(true);
        mLog->update();
    }
}

void TMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // showEvent also comes after the window is restored from minimized, and m_shown keeps FormShow
    // to the first time.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TMain::closeEvent(QCloseEvent* event) {
    if (m_model->Running) {
        // The run finishes its sequence (SQL after, batch file, mail, log files) before the window closes.
        event->ignore();
        // After the first confirmation m_closeAfterRun skips the question for any later close
        // attempt.
        if (m_closeAfterRun || ConfirmCloseDuringRun()) {
            m_closeAfterRun = true;
            btAbortClick();
        }
        return;
    }
    // The model is saved before the data window is closed; m_grid may be null when that window was
    // never made.
    FormDestroy();
    if (m_grid)
        m_grid->close();
    event->accept();
}

void TMain::FormDestroy() {
    // Runs once, whether it is reached from closeEvent or from the destructor.
    if (m_destroyed)
        return;
    m_destroyed = true;
    m_model->SaveAll();
}

} // namespace tp::app
