/*
 * A modal dialog for exporting a dataset. The user picks the export type (text, Excel or SLK, plus
 * a template type), the columns, the records and the options; the dialog then configures and runs
 * the matching exporter. A hidden grid over the same dataset holds the column order and
 * visibility. The user edits them through the column-selection dialog, and ExportedColumns reads
 * them back as field names. Checking a type radio calls TypeClick, which switches between the text
 * and sheet option pages and enables the controls. OkClick asks for a target file when one is
 * needed, shows a progress window, and copies the checkboxes into the exporter. DesktopExport
 * gives exporters opening, printing and the progress window.
 */
#include "xDBExportForm.h"

#include "Messages.h"
#include "QueryDataSet.h"
#include "SLKExport.h"
#include "ShellOpen.h"
#include "TXTExport.h"
#include "xDBFieldsForm.h"
#include "xDBGrid.h"
#include "xHTMLLabel.h"
#include "xImprovedCompsButton.h"
#include "xProgress.h"
#include "xXLSExport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace tp::exporting {

namespace {

// The widget is created without a parent unless one is among the arguments. A layout installed on
// a widget reparents it when added.
template <class W, class... Args> W* named(const char* name, Args&&... args) {
    auto* w = new W(std::forward<Args>(args)...);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

controls::TxButton* newButton(const char* name, const QString& caption) {
    auto* b = named<controls::TxButton>(name, caption);
    b->setAccessibleName(caption);
    // Without autoDefault, focusing this button does not make it the one Enter presses.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TxDBExportForm::TxDBExportForm(db::QueryDataSet& dataSet, bool setFlt, bool setCol, bool removeTemplate,
                               bool showSelected, bool structOnly, QWidget* parent,
                               const grid::TxGridView* sourceGrid)
    : QDialog(parent), m_dataSet(dataSet), m_sourceGrid(sourceGrid), SetFlt(setFlt), SetCol(setCol),
      StructOnly(structOnly) {
    setObjectName(QStringLiteral("xDBExportForm"));
    setWindowTitle(tr("Export data"));
    // The handlers capture this dialog as owner, so opening, printing and the progress window are
    // tied to it.
    Desktop = DesktopExport(this);
    setMinimumSize(492, 400);

    rg = named<QGroupBox>("rg", tr(" Type of export: "));
    auto* rgLayout = new QVBoxLayout(rg);
    QStringList types = {tr("Export to text file"), tr("Export to MS Excel"),
                         tr("Export to table format SLK"), tr("Export to RTF, DOCX or ODT template")};
    // Drops the last caption, the template type, so only three radios exist then.
    if (removeTemplate)
        types.removeLast();
    for (const QString& caption : types) {
        auto* radio = new QRadioButton(caption, rg);
        // Names rg0, rg1 and so on, in list order, because m_types grows with each radio.
        radio->setObjectName(QStringLiteral("rg%1").arg(m_types.size()));
        rgLayout->addWidget(radio);
        m_types << radio;
        // toggled fires for both the button being unchecked and the one being checked; only the
        // checked one runs TypeClick.
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                TypeClick();
        });
    }

    auto* gbData = named<QGroupBox>("gbData", tr(" Range of export: "));
    rbSelCol = named<QRadioButton>("rbSelCol", tr("Visible columns"));
    rbAllCol = named<QRadioButton>("rbAllCol", tr("All columns"));
    rbSelCol->setChecked(true);
    btFields = newButton("btFields", tr("Column selection"));
    btFields->setToolTip(tr("Export only selected columns, set order and properties."));
    btFilter = newButton("btFilter", tr("Data selection"));
    btFilter->setToolTip(tr("Export only selected records."));
    connect(btFilter, &QPushButton::clicked, this, &TxDBExportForm::FilterClick);
    connect(btFields, &QPushButton::clicked, this, &TxDBExportForm::FieldsClick);
    auto* lblSetDefaultCol = named<controls::TxHTMLLabel>(
        "lblSetDefaultCol", tr("<A Name=Default>Set columns</A> according grid"));
    lblSetDefaultCol->OnAnchorClick = [this](controls::TxHTMLLabel*, const QString&) { SetDefaultColumns(); };
    gr = named<grid::TxDBGrid>("gr");
    // Parented to the dialog so it is destroyed with it, and hidden: it only stores the column
    // layout.
    gr->setParent(this);
    gr->hide();
    gr->SetDataSet(&m_dataSet);
    // Runs after SetDataSet so the header already has the dataset's columns to arrange.
    SetDefaultColumns();
    chSelRecOnly = named<QCheckBox>("chSelRecOnly", tr("Selected rows only"));
    // OkClick ignores this box while it is hidden, even if it is checked.
    chSelRecOnly->setVisible(showSelected);
    auto* dataLayout = new QGridLayout(gbData);
    dataLayout->addWidget(rbSelCol, 0, 0);
    dataLayout->addWidget(btFields, 0, 1);
    dataLayout->addWidget(rbAllCol, 1, 0);
    dataLayout->addWidget(btFilter, 1, 1);
    dataLayout->addWidget(lblSetDefaultCol, 2, 0, 1, 2);
    dataLayout->addWidget(chSelRecOnly, 3, 0, 1, 2);

    m_pages = named<QStackedWidget>("pc");
    auto* textPage = named<QGroupBox>("TabSheet1", tr(" Properties: "));
    chFName1 = named<QCheckBox>("chFName1", tr("Add column name"));
    chFName1->setChecked(true);
    chFRealName1 = named<QCheckBox>("chFRealName1", tr("Use real name of fields"));
    chCol1 = named<QCheckBox>("chCol1", tr("Align data to columns"));
    chCol1->setToolTip(tr("Add spaces to default width"));
    chAdd1 = named<QCheckBox>("chAdd1", tr("Append data after existing"));
    cbSeparator = named<QComboBox>("cbSeparator_nostore");
    // Editable so a separator not in the list can be typed; OkClick passes the text to
    // SeparatorFromText.
    cbSeparator->setEditable(true);
    cbSeparator->addItems({tr(", (comma)"), tr("; (semicolon)"), tr("#9   (tab)"), tr("#32  (space)")});
    cbSeparator->setEditText(tr("; (semicolon)"));
    cbSeparator->setAccessibleName(tr("Column separator:"));
    auto* textLayout = new QGridLayout(textPage);
    textLayout->addWidget(chFName1, 0, 0);
    textLayout->addWidget(chFRealName1, 1, 0);
    textLayout->addWidget(chCol1, 2, 0);
    textLayout->addWidget(chAdd1, 3, 0);
    textLayout->addWidget(new QLabel(tr("Column separator:")), 0, 1);
    textLayout->addWidget(cbSeparator, 1, 1);
    textLayout->setRowStretch(4, 1);
    m_pages->addWidget(textPage);

    auto* sheetPage = named<QGroupBox>("TabSheet2", tr(" Properties: "));
    chFName2 = named<QCheckBox>("chFName2", tr("Add column name"));
    chFName2->setChecked(true);
    chFRealName2 = named<QCheckBox>("chFRealName2", tr("Use real name of fields"));
    chSum2 = named<QCheckBox>("chSum2", tr("Add sums of numeric columns"));
    chAddSheet2 = named<QCheckBox>("chAddSheet2", tr("Export data as new sheet"));
    chAdd2 = named<QCheckBox>("chAdd2", tr("Append data below existing rows"));
    chCol2 = named<QCheckBox>("chCol2", tr("Set columns width"));
    chCol2->setChecked(true);
    chBorders2 = named<QCheckBox>("chBorders2", tr("Set cell borders"));
    chFreezePanes2 = named<QCheckBox>("chFreezePanes2", tr("Freeze title row"));
    auto* sheetLayout = new QGridLayout(sheetPage);
    sheetLayout->addWidget(chFName2, 0, 0);
    sheetLayout->addWidget(chFRealName2, 1, 0);
    sheetLayout->addWidget(chSum2, 2, 0);
    sheetLayout->addWidget(chAddSheet2, 3, 0);
    sheetLayout->addWidget(chAdd2, 0, 1);
    sheetLayout->addWidget(chCol2, 1, 1);
    sheetLayout->addWidget(chBorders2, 2, 1);
    sheetLayout->addWidget(chFreezePanes2, 3, 1);
    sheetLayout->setRowStretch(4, 1);
    m_pages->addWidget(sheetPage);
    // The real-name option only matters when column names are written, so it follows that box's
    // state.
    connect(chFName1, &QCheckBox::toggled, chFRealName1, &QWidget::setEnabled);
    connect(chFName2, &QCheckBox::toggled, chFRealName2, &QWidget::setEnabled);

    cbAction = named<QComboBox>("cbAction_nostore");
    cbAction->addItems({tr("Save only"), tr("Show"), tr("Print")});
    // The item order matches TActionAfter (save only, show, print), so OkClick can cast the index
    // directly; Show is the default.
    cbAction->setCurrentIndex(aaShow);
    cbAction->setAccessibleName(tr("Exported file:"));
    btOk = newButton("btOk", tr("Ok"));
    btOk->setToolTip(tr("Run selected export"));
    // Stays disabled until TypeClick runs, which the first radio's check below triggers.
    btOk->setEnabled(false);
    connect(btOk, &QPushButton::clicked, this, &TxDBExportForm::OkClick);
    auto* btCancel = newButton("btCancel", tr("Cancel"));
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(tr("Exported file:")));
    bottom->addWidget(cbAction);
    bottom->addStretch(1);
    bottom->addWidget(btOk);
    bottom->addWidget(btCancel);
    auto* top = new QHBoxLayout;
    top->addWidget(rg, 1);
    top->addWidget(gbData, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_pages, 1);
    layout->addLayout(bottom);

    // Returns an empty path on cancel, which makes OkClick stop.
    AskSaveFile = [this](const QString& filter, const QString& suffix) {
        QFileDialog dialog(this, tr("Save as"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(filter);
        dialog.setDefaultSuffix(suffix);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().front()
                   : QString();
    };

    // Checking the first radio fires toggled and so TypeClick, which sets the page and the enabled
    // states.
    m_types.front()->setChecked(true);
    // The connections above react only to changes, and the boxes were checked before connecting,
    // so the initial state is set here.
    chFRealName1->setEnabled(chFName1->isChecked());
    chFRealName2->setEnabled(chFName2->isChecked());
}

int TxDBExportForm::ExportTypeIndex() const {
    for (int i = 0; i < m_types.size(); ++i) {
        if (m_types.at(i)->isChecked())
            return i;
    }
    // Reached only if no radio is checked.
    return etText;
}

void TxDBExportForm::SetExportType(int type) {
    if (type >= 0 && type < m_types.size())
        m_types.at(type)->setChecked(true);
}

void TxDBExportForm::TypeClick() {
    const int type = ExportTypeIndex();
    // Page 0 holds the text options; every other type uses the sheet page.
    m_pages->setCurrentIndex(type == etText ? 0 : 1);
    // Sheet-file options that apply only to Excel are hidden for the other types. SLK uses the
    // remaining sheet-page boxes.
    for (QWidget* w : {static_cast<QWidget*>(chBorders2), static_cast<QWidget*>(chAddSheet2),
                       static_cast<QWidget*>(chAdd2), static_cast<QWidget*>(chFreezePanes2)})
        w->setVisible(type == etExcel);
    btFilter->setEnabled(SetFlt);
    const bool columns = SetCol && type != etTemplate;
    btFields->setEnabled(columns);
    rbSelCol->setEnabled(columns);
    rbAllCol->setEnabled(columns);
    chSelRecOnly->setEnabled(columns);
    // OkClick has no branch for the template type, so Ok stays disabled for it.
    btOk->setEnabled(type != etTemplate);
}

void TxDBExportForm::FieldsClick() {
    // The dialog edits the hidden grid's columns, which ExportedColumns later reads.
    grid::ShowFieldsDialog(gr, 0, this);
}

void TxDBExportForm::SetDefaultColumns() {
    QHeaderView* copy = gr->horizontalHeader();
    // The source grid is used only when its column count equals the copy's; otherwise the columns
    // are matched by field.
    const QHeaderView* source =
        m_sourceGrid && m_sourceGrid->model() && m_sourceGrid->model()->columnCount() == copy->count()
            ? m_sourceGrid->horizontalHeader()
            : nullptr;
    // The copy's columns in the source's order and visibility; without a source grid, the fields' own.
    for (int visual = 0; visual < copy->count(); ++visual) {
        // Each step moves the column the source shows at this position into the same place;
        // earlier positions are already final and stay put. Take source order [2, 0, 1]: step 0
        // moves column 2 to the front, step 1 moves column 0 after it, and column 1 is then
        // already last.
        const int column = source ? source->logicalIndex(visual) : visual;
        copy->moveSection(copy->visualIndex(column), visual);
        copy->setSectionHidden(column, source ? source->isSectionHidden(column)
                                              : !m_dataSet.field(column)->visible());
    }
}

QStringList TxDBExportForm::ExportedColumns() const {
    const QHeaderView* header = gr->horizontalHeader();
    const bool visibleOnly = rbSelCol->isChecked();
    QStringList names;
    for (int visual = 0; visual < header->count(); ++visual) {
        // Walks in visual order, so the names come out in the order the grid shows.
        const int column = header->logicalIndex(visual);
        // Grid columns beyond the dataset's fields are skipped. Hidden columns are skipped only
        // when "Visible columns" is chosen.
        if (column < m_dataSet.fieldCount() && !(visibleOnly && header->isSectionHidden(column)))
            names << m_dataSet.field(column)->fieldName();
    }
    return names;
}

void TxDBExportForm::FilterClick() {
    bool ok = false;
    const QString text = QInputDialog::getText(this, tr("Data selection"), tr("Filter:"), QLineEdit::Normal,
                                               m_dataSet.filter(), &ok);
    // Cancelling keeps the current filter.
    if (!ok)
        return;
    try {
        // Filtering is turned off before the text changes and back on only for a non-blank text.
        // If setFilter throws, filtering stays off.
        m_dataSet.setFiltered(false);
        m_dataSet.setFilter(text);
        m_dataSet.setFiltered(!text.trimmed().isEmpty());
    } catch (const std::exception& e) {
        sys::ShowErrorBox(QString(), QString::fromUtf8(e.what()));
    }
}

void TxDBExportForm::OkClick() {
    const int type = ExportTypeIndex();
    const auto action = static_cast<TActionAfter>(cbAction->currentIndex());
    // Excel that is shown or printed, and is not added to an existing workbook, is written without
    // asking for a file; the exporter gets an empty path.
    const bool direct =
        type == etExcel && action != aaNone && !chAddSheet2->isChecked() && !chAdd2->isChecked();
    QString file;
    if (!direct) {
        // Indexed by type, so only types 0 to 2 can reach here; the template type never runs
        // OkClick because Ok is disabled for it.
        static const char* const filters[] = {"Text file (*.txt)", "Excel file (*.xls*)",
                                              "Symbolic connection file (*.slk)"};
        static const char* const suffixes[] = {"txt", "xlsx", "slk"};
        const QString filter = tr(filters[type]) + QStringLiteral(";;") + tr("All files (*)");
        file = AskSaveFile ? AskSaveFile(filter, QString::fromLatin1(suffixes[type])) : QString();
        if (file.isEmpty())
            return;
    }
    // Uses isHidden, the explicit hide from the constructor, so a checked but hidden box adds no
    // selection.
    const bool selectedOnly = !chSelRecOnly->isHidden() && chSelRecOnly->isChecked();
    const bool visibleOnly = rbSelCol->isChecked();
    // The columns of the copy in their order; "All columns" takes the hidden ones too.
    const QStringList columns = ExportedColumns();
    // The window is closed at the end even after a std::exception, which is caught and shown as an
    // error.
    controls::ShowProgress(strings::Exporting() + strings::OfData(), this);
    try {
        if (type == etText) {
            TTXTExport exp;
            exp.ExportFile = file;
            exp.ExportFieldName = chFName1->isChecked();
            exp.RealFieldNamesAsTitle = chFRealName1->isChecked();
            exp.ExportStructureOnly = StructOnly;
            exp.ExportOnlySelectedRows = selectedOnly;
            // Aligned columns pad with spaces and use no quote character. Otherwise text is quoted
            // with " and the fill character 0 is passed.
            exp.TextApostrophe = chCol1->isChecked() ? QString() : QStringLiteral("\"");
            exp.FillChar = chCol1->isChecked() ? QChar(u' ') : QChar(0);
            exp.FieldSeparator = TTXTExport::SeparatorFromText(cbSeparator->currentText());
            exp.ExportOnlyVisibleFields = visibleOnly;
            exp.ExportColumns = columns;
            exp.AppendToFile = chAdd1->isChecked();
            // Long text columns are memo fields (SQLite TEXT, PostgreSQL text): left out, most data would be
            // missing. Their line breaks become MemoEOLString, so each record stays one line.
            exp.ExportMemoFields = true;
            exp.ActionAfter = action;
            exp.ShowProgressBar = true;
            exp.Desktop = Desktop;
            exp.Execute(m_dataSet);
        } else if (type == etExcel) {
            TxXLSExport exp;
            exp.ExportFile = file;
            // Sets the option bit when on, clears it when off.
            const auto option = [&exp](TXLSExportOption o, bool on) {
                exp.Options = on ? exp.Options | o : exp.Options & ~o;
            };
            option(xleExportTitles, chFName2->isChecked());
            option(xleRealFieldNamesAsTitle, chFRealName2->isChecked());
            option(xleAddSumRow, chSum2->isChecked());
            option(xleSetColumnWidth, chCol2->isChecked());
            option(xleSetCellBorders, chBorders2->isChecked());
            option(xleAddAsNewSheet, chAddSheet2->isChecked());
            option(xleAddToExistingRows, chAdd2->isChecked());
            option(xleFreezeTitles, chFreezePanes2->isChecked());
            option(xleOnlyVisibleFields, visibleOnly);
            option(xleOnlySelectedRows, selectedOnly);
            exp.ExportStructureOnly = StructOnly;
            exp.ExportColumns = columns;
            exp.ActionAfter = action;
            exp.ShowProgressBar = true;
            exp.Desktop = Desktop;
            exp.ExportDBTable(m_dataSet, true, QString());
        } else if (type == etSylk) {
            TSLKExport exp;
            exp.ExportFile = file;
            // SLK reads the sheet page's shared boxes: column names, real names, widths and sums.
            exp.ExportFieldName = chFName2->isChecked();
            exp.RealFieldNamesAsTitle = chFRealName2->isChecked();
            exp.ExportStructureOnly = StructOnly;
            exp.SetColWidth = chCol2->isChecked();
            exp.MakeSumRow = chSum2->isChecked();
            exp.ExportOnlyVisibleFields = visibleOnly;
            exp.ExportColumns = columns;
            exp.ExportOnlySelectedRows = selectedOnly;
            exp.ActionAfter = action;
            exp.ShowProgressBar = true;
            exp.Desktop = Desktop;
            exp.Execute(m_dataSet);
        }
    } catch (const std::exception& e) {
        sys::ShowErrorBox(strings::CannotExport(), QString::fromUtf8(e.what()));
    }
    controls::ShowProgress(QString());
}

void ShowExportDialog(db::QueryDataSet* dataSet, bool allowDataSelection, bool allowColumnSelection,
                      bool removeTemplate, bool showSelectedRows, bool structureOnly, QWidget* parent,
                      const grid::TxGridView* sourceGrid) {
    // Does nothing for a missing or inactive dataset.
    if (!dataSet || !dataSet->isActive())
        return;
    TxDBExportForm form(*dataSet, allowDataSelection, allowColumnSelection, removeTemplate, showSelectedRows,
                        structureOnly, parent, sourceGrid);
    // exec runs the dialog modally; the form lives on the stack and is gone once this returns.
    form.exec();
}

ExportDesktop DesktopExport(QWidget* owner) {
    // owner is captured as a pointer, so the returned handlers must not be used after that widget
    // is destroyed.
    const auto openOrPrint = [owner](const QString& file, TActionAfter action) {
        if (action == aaShow) {
            sys::ShellOpen(file);
            return;
        }
        if (action != aaPrint)
            return;
        // Printing runs the lp program found on the search path, started detached. Success means
        // only that it started, not that it printed.
        const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
        if (!lp.isEmpty() && QProcess::startDetached(lp, {file}))
            return;
        const QString name = QDir::toNativeSeparators(file);
        // When lp is missing or will not start, the user is offered to open the file instead.
        const auto answer = QMessageBox::question(
            owner, QCoreApplication::applicationName(),
            QCoreApplication::translate("xDBExport", "Cannot print file \"%1\".").arg(name) + u'\n' +
                QCoreApplication::translate("xDBExport", "Open file \"%1\"?").arg(name));
        if (answer == QMessageBox::Yes)
            sys::ShellOpen(file);
    };
    const auto showProgress = [owner](const QString& text, int percent, const std::function<void()>& abort) {
        controls::ShowProgress(text, owner, percent, abort);
    };
    return {openOrPrint, showProgress};
}

} // namespace tp::exporting
