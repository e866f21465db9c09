/*
 * A dialog for editing a dataset's filter text. The user picks a field, then a sign and a value on
 * the page that fits the field's type, and each added condition is inserted at the cursor, joined
 * by AND or OR. m_fields follows the table's rows and m_signs follows the sign list's rows, so
 * both are indexed by widget row. Test applies the text only to count records and then restores
 * the former filter; OK applies it and closes. The text can also be typed freely, loaded and saved
 * as UTF-8.
 */
#include "xDBFilterForm.h"

#include "DialogParts.h"
#include "Field.h"
#include "Messages.h"
#include "QueryDataSet.h"
#include "VekoCompGlobalCfg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tp::grid {

namespace {

// Shared by every form in the process, newest first and without duplicates; AddCondition adds to
// it, and each new value box is seeded from it.
QStringList g_valueHistory; // the texts entered while the program runs

// Puts a caption label before an input in a margin-less row where the input takes the spare width;
// the label becomes the input's buddy and the caption its accessible name. labelOut hands back the
// label, as used for lbTo so it can be disabled.
QWidget* Labelled(const QString& caption, QWidget* input, QWidget* parent, QLabel** labelOut = nullptr) {
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(caption, box);
    label->setBuddy(input);
    input->setAccessibleName(caption);
    layout->addWidget(label);
    layout->addWidget(input, 1);
    if (labelOut)
        *labelOut = label;
    return box;
}

} // namespace

TxDBFilterForm::TxDBFilterForm(db::QueryDataSet& dataSet, QWidget* parent)
    : QDialog(parent), m_dataSet(dataSet) {
    setObjectName(QStringLiteral("xDBFilterForm"));
    setWindowTitle(tr("Set filter"));
    setMinimumSize(674, 404);
    const controls::TxDBFilterCfg& cfg = controls::VekoCompConfig().xDBFilterCfg;

    auto* filterLabel = new QLabel(tr("Filter conditions:"), this);
    mFilter = new QPlainTextEdit(m_dataSet.filter(), this);
    mFilter->setObjectName(QStringLiteral("mFilter"));
    mFilter->setAccessibleName(tr("Filter conditions:"));
    filterLabel->setBuddy(mFilter);
    // Any edit re-enables Test, which TestClick disables after a run.
    connect(mFilter, &QPlainTextEdit::textChanged, this, [this] { btTest->setEnabled(true); });

    grFields = new QTableWidget(0, 2, this);
    grFields->setObjectName(QStringLiteral("grFields"));
    grFields->setAccessibleName(tr("Fields"));
    grFields->setHorizontalHeaderLabels({tr("Field"), tr("Name")});
    grFields->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grFields->setSelectionBehavior(QAbstractItemView::SelectRows);
    grFields->setSelectionMode(QAbstractItemView::SingleSelection);
    grFields->verticalHeader()->hide();
    grFields->horizontalHeader()->setStretchLastSection(true);
    // Only visible fields that can be filtered or are memo-like are listed; m_fields grows in step
    // with the rows, so a row number is also an index into m_fields.
    for (int i = 0; i < m_dataSet.fieldCount(); ++i) {
        const db::Field* f = m_dataSet.field(i);
        if (!f->visible() || !(IsFilterableField(*f) || IsMemoLikeField(*f)))
            continue;
        const int row = grFields->rowCount();
        grFields->insertRow(row);
        grFields->setItem(row, 0, new QTableWidgetItem(f->displayLabel()));
        grFields->setItem(row, 1, new QTableWidgetItem(f->fieldName()));
        m_fields.append(f);
    }
    grFields->setColumnHidden(1, cfg.HideFieldNames);
    connect(grFields, &QTableWidget::cellClicked, this, [this](int row, int) { ChooseField(row); });
    // Double-clicking a field inserts its name in square brackets at the text cursor, taken from
    // the stored field even when the name column is hidden.
    const auto insertName = [this](int row, int) {
        mFilter->insertPlainText(QStringLiteral("[%1]").arg(m_fields.at(row)->fieldName()));
    };
    connect(grFields, &QTableWidget::cellDoubleClicked, this, insertName);

    lbSigns = new QListWidget(this);
    lbSigns->setObjectName(QStringLiteral("lbSigns"));
    lbSigns->setAccessibleName(tr("Signs"));
    connect(lbSigns, &QListWidget::currentTextChanged, this, &TxDBFilterForm::ChooseSign);
    // Double-clicking a sign inserts its trimmed operator with one space on each side; the row
    // bound guards against a list out of step with m_signs.
    const auto insertOperator = [this](QListWidgetItem* item) {
        const int row = lbSigns->row(item);
        if (row >= 0 && row < m_signs.size())
            mFilter->insertPlainText(u' ' + m_signs[row].Operator.trimmed() + u' ');
    };
    connect(lbSigns, &QListWidget::itemDoubleClicked, this, insertOperator);

    // The pages are added in the order text, range, dates, truth; the page constants used by
    // ChooseSign and AddCondition must follow this order.
    m_values = new QStackedWidget(this);
    cbText = new QComboBox(this);
    cbText->setEditable(true);
    cbText->addItems(g_valueHistory);
    cbText->setCurrentText(QString());
    m_values->addWidget(Labelled(tr("Value:"), cbText, this));
    auto* range = new QWidget(this);
    auto* rangeLayout = new QVBoxLayout(range);
    rangeLayout->setContentsMargins(0, 0, 0, 0);
    edFrom = new QLineEdit(range);
    edTo = new QLineEdit(range);
    rangeLayout->addWidget(Labelled(tr("Value from:"), edFrom, range));
    rangeLayout->addWidget(Labelled(tr("Value to:"), edTo, range, &lbTo));
    m_values->addWidget(range);
    auto* dates = new QWidget(this);
    auto* datesLayout = new QGridLayout(dates);
    datesLayout->setContentsMargins(0, 0, 0, 0);
    deFrom = new QDateEdit(QDate::currentDate(), dates);
    deTo = new QDateEdit(QDate::currentDate(), dates);
    for (QDateEdit* d : {deFrom, deTo})
        d->setCalendarPopup(true);
    datesLayout->addWidget(Labelled(tr("Value from:"), deFrom, dates), 0, 0);
    datesLayout->addWidget(Labelled(tr("Value to:"), deTo, dates), 1, 0);
    btPeriod = new QToolButton(dates);
    btPeriod->setText(tr("Set period"));
    btPeriod->setPopupMode(QToolButton::InstantPopup);
    const auto setDates = [this](const QDate& first, const QDate& last) { setPeriod(first, last); };
    btPeriod->setMenu(NewPeriodMenu(btPeriod, setDates));
    datesLayout->addWidget(btPeriod, 0, 1);
    m_values->addWidget(dates);
    cbTruth = new QComboBox(this);
    cbTruth->addItems({tr("Yes"), tr("No")});
    m_values->addWidget(Labelled(tr("Value:"), cbTruth, this));

    auto* logical = new QGroupBox(tr(" Logical operator "), this);
    rbAnd = new QRadioButton(tr("AND"), logical);
    rbOr = new QRadioButton(tr("OR"), logical);
    rbAnd->setChecked(true);
    auto* logicalLayout = new QHBoxLayout(logical);
    logicalLayout->addWidget(rbAnd);
    logicalLayout->addWidget(rbOr);

    auto* btAdd = DialogButton(tr("Add condition"), this);
    auto* btEnterOk = DialogButton(tr("Enter condition and OK"), this);
    auto* btDelete = DialogButton(tr("Delete conditions"), this);
    btTest = DialogButton(tr("Test"), this);
    auto* btLoad = DialogButton(tr("Load"), this);
    auto* btSave = DialogButton(tr("Save"), this);
    chCase = new QCheckBox(tr("Case sensitive"), this);
    chCase->setVisible(cfg.ShowCaseSensitive);
    // Case sensitive starts checked only when the dataset has a filter text and its options are
    // not case-insensitive.
    chCase->setChecked(!m_dataSet.filterOptions().caseInsensitive && !m_dataSet.filter().isEmpty());
    chQuotes = new QCheckBox(tr("Delete quotes"), this);
    chQuotes->setVisible(cfg.ShowDelQuotes);
    chCount = new QCheckBox(tr("Show record count"), this);
    lbTest = new QLabel(this);
    lbTest->setObjectName(QStringLiteral("lbTest"));
    auto* btOk = DialogButton(tr("Ok"), this);
    btOk->setDefault(true);
    auto* btCancel = DialogButton(tr("Cancel"), this);

    connect(btAdd, &QPushButton::clicked, this, &TxDBFilterForm::AddCondition);
    // The text is cleared first, so OK applies just the condition added here; when AddCondition
    // adds nothing, the empty text switches filtering off.
    const auto enterAndOk = [this] {
        mFilter->clear();
        AddCondition();
        OkClick();
    };
    connect(btEnterOk, &QPushButton::clicked, this, enterAndOk);
    connect(btDelete, &QPushButton::clicked, mFilter, &QPlainTextEdit::clear);
    connect(btTest, &QPushButton::clicked, this, &TxDBFilterForm::TestClick);
    connect(btOk, &QPushButton::clicked, this, &TxDBFilterForm::OkClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    const QString fileFilter = tr("Filter conditions (*.flt);;All files (*)");
    // File dialogs are reached through AskFile: true asks for a name to save, false for a file to
    // open; an empty name means the dialog was cancelled.
    AskFile = [this](const QString& filter, bool save) {
        return save ? QFileDialog::getSaveFileName(this, QString(), QString(), filter)
                    : QFileDialog::getOpenFileName(this, QString(), QString(), filter);
    };
    const auto load = [this, fileFilter] {
        QFile file(AskFile(fileFilter, false));
        // The empty name of a cancelled dialog is checked before open; the file is read whole as
        // UTF-8 and replaces the text.
        if (!file.fileName().isEmpty() && file.open(QIODevice::ReadOnly))
            mFilter->setPlainText(QString::fromUtf8(file.readAll()));
    };
    const auto save = [this, fileFilter] {
        QString name = AskFile(fileFilter, true);
        if (name.isEmpty())
            return;
        // A name without a suffix gets ".flt", so the saved file matches the dialog's default
        // filter.
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".flt");
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(mFilter->toPlainText().toUtf8()) < 0)
            sys::ShowMessage(tr("Error during saving file \"%1\".").arg(name));
    };
    connect(btLoad, &QPushButton::clicked, this, load);
    connect(btSave, &QPushButton::clicked, this, save);

    auto* grid = new QGridLayout(this);
    grid->addWidget(filterLabel, 0, 0, 1, 3);
    grid->addWidget(mFilter, 1, 0, 1, 3);
    grid->addWidget(grFields, 2, 0, 3, 1);
    grid->addWidget(lbSigns, 2, 1, 3, 1);
    grid->addWidget(m_values, 2, 2);
    grid->addWidget(logical, 3, 2);
    auto* conditionButtons = new QHBoxLayout;
    for (QPushButton* b : {btAdd, btEnterOk, btDelete})
        conditionButtons->addWidget(b);
    grid->addLayout(conditionButtons, 4, 2);
    auto* options = new QHBoxLayout;
    for (QWidget* w :
         {static_cast<QWidget*>(chCase), static_cast<QWidget*>(chQuotes), static_cast<QWidget*>(chCount)})
        options->addWidget(w);
    options->addStretch(1);
    grid->addLayout(options, 5, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btTest, btLoad, btSave})
        buttons->addWidget(b);
    buttons->addWidget(lbTest, 1);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    grid->addLayout(buttons, 6, 0, 1, 3);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 2);
    grid->setRowStretch(1, 1);
    grid->setRowStretch(2, 1);
    grid->setRowStretch(3, 1);
    grid->setRowStretch(4, 1);
    // Selecting the first field fills the sign list and the value page; with no listed fields both
    // stay empty and AddCondition does nothing.
    if (!m_fields.isEmpty()) {
        grFields->selectRow(0);
        ChooseField(0);
    }
}

const db::Field* TxDBFilterForm::chosenField() const {
    const int row = grFields->currentRow();
    return row >= 0 && row < m_fields.size() ? m_fields[row] : nullptr;
}

void TxDBFilterForm::ChooseField(int row) {
    if (row < 0 || row >= m_fields.size())
        return;
    grFields->setCurrentCell(row, 0);
    m_signs = FilterSignsFor(*m_fields[row]);
    // Signals are blocked while the list is refilled, so ChooseSign runs once, explicitly; with no
    // signs it gets an empty caption.
    const QSignalBlocker quiet(lbSigns);
    lbSigns->clear();
    for (const TFilterSign& sign : m_signs)
        lbSigns->addItem(sign.Caption);
    lbSigns->setCurrentRow(0);
    ChooseSign(m_signs.value(0).Caption);
}

void TxDBFilterForm::ChooseSign(const QString& caption) {
    const db::Field* field = chosenField();
    if (!field)
        return;
    // Moves the list's current row to the caption when called from code; the blocker keeps this
    // from calling ChooseSign again. With duplicate captions the last match wins.
    for (int i = 0; i < lbSigns->count(); ++i)
        if (lbSigns->item(i)->text() == caption && lbSigns->currentRow() != i) {
            const QSignalBlocker quiet(lbSigns);
            lbSigns->setCurrentRow(i);
        }
    // Only the sign captioned "is between" enables the upper-bound controls and the period button;
    // other signs use the lower value alone.
    const bool between = caption == QLatin1String("is between");
    // The page follows the field type: Boolean first, then dates, then numbers, and text for all
    // others.
    if (field->dataType() == db::FieldType::Boolean) {
        m_values->setCurrentIndex(TruthPage);
    } else if (IsDateField(*field)) {
        m_values->setCurrentIndex(DatePage);
        deTo->parentWidget()->setVisible(true);
        deTo->setEnabled(between);
        btPeriod->setVisible(between);
    } else if (db::IsNumericType(field->dataType())) {
        m_values->setCurrentIndex(RangePage);
        edTo->setEnabled(between);
        lbTo->setEnabled(between);
    } else {
        m_values->setCurrentIndex(TextPage);
    }
}

// Loads one value pair into every page, so whichever page the chosen field shows already holds it.
// Dates are taken only from ISO yyyy-MM-dd texts, and other texts leave the date edits as they
// were; the truth box picks No only for the translated No in any case.
void TxDBFilterForm::SetValues(const QString& value, const QString& valueTo) {
    cbText->setCurrentText(value);
    edFrom->setText(value);
    edTo->setText(valueTo);
    const QDate from = QDate::fromString(value, Qt::ISODate), to = QDate::fromString(valueTo, Qt::ISODate);
    if (from.isValid())
        deFrom->setDate(from);
    if (to.isValid())
        deTo->setDate(to);
    cbTruth->setCurrentIndex(value.compare(tr("No"), Qt::CaseInsensitive) == 0 ? 1 : 0);
}

void TxDBFilterForm::setPeriod(const QDate& first, const QDate& last) {
    deFrom->setDate(first);
    deTo->setDate(last);
}

// Reads the value from the current page, builds the condition for the chosen field and sign, and
// inserts it at the text cursor, joined with AND or OR as the radio buttons choose.
void TxDBFilterForm::AddCondition() {
    const db::Field* field = chosenField();
    const int signRow = lbSigns->currentRow();
    if (!field || signRow < 0 || signRow >= m_signs.size())
        return;
    QString value, valueTo;
    switch (m_values->currentIndex()) {
    case TextPage:
        value = cbText->currentText();
        // Only non-empty, new text values join the history, at the front of both the shared list
        // and this form's combo.
        if (!value.isEmpty() && !g_valueHistory.contains(value)) {
            g_valueHistory.prepend(value);
            cbText->insertItem(0, value);
        }
        break;
    case RangePage:
        value = edFrom->text();
        valueTo = edTo->text();
        break;
    case DatePage:
        value = deFrom->date().toString(Qt::ISODate);
        valueTo = deTo->date().toString(Qt::ISODate);
        break;
    case TruthPage:
        // The truth value is passed as the untranslated Yes or No, whatever the box shows.
        value = cbTruth->currentIndex() == 0 ? QStringLiteral("Yes") : QStringLiteral("No");
        break;
    }
    const QString condition = FreeFilterCondition(*field, m_signs[signRow], value, valueTo);
    // InsertFilterCondition updates the cursor position through the pointer; setPlainText resets
    // the cursor, so the updated position is put back afterwards.
    int cursor = mFilter->textCursor().position();
    const QString text =
        InsertFilterCondition(mFilter->toPlainText(), &cursor, condition,
                              rbOr->isChecked() ? QStringLiteral("OR") : QStringLiteral("AND"));
    mFilter->setPlainText(text);
    QTextCursor at = mFilter->textCursor();
    at.setPosition(cursor);
    mFilter->setTextCursor(at);
}

// Writes the case option and the text into the dataset; false when the dataset refuses the text,
// after ApplyDataSetFilter has shown why. With test, the record count under the new filter goes to
// the status label.
bool TxDBFilterForm::apply(bool test) {
    db::FilterOptions options = m_dataSet.filterOptions();
    options.caseInsensitive = !chCase->isChecked();
    // A dataset that rejects the options keeps its former ones, and the text is still applied.
    try {
        m_dataSet.setFilterOptions(options);
    } catch (const std::exception&) {
        // the options stay as they were
    }
    QString text = mFilter->toPlainText().trimmed();
    // Delete quotes strips every double quote from the text.
    if (chQuotes->isChecked())
        text.remove(u'"');
    if (!ApplyDataSetFilter(m_dataSet, text, true))
        return false;
    // For an empty text ApplyDataSetFilter only switches filtering off and keeps the former text;
    // clearing it here empties the dataset's filter text too.
    if (text.isEmpty())
        m_dataSet.setFilter(QString());
    if (test)
        lbTest->setText(tr("All OK.") + u' ' + tr("Selected %1 records.").arg(m_dataSet.recordCount()));
    return true;
}

// Accepts only when the text was applied; on a refusal the dialog stays open for correction.
bool TxDBFilterForm::OkClick() {
    if (!apply(false))
        return false;
    if (chCount->isChecked())
        sys::ShowMessage(tr("Selected %1 records.").arg(m_dataSet.recordCount()));
    accept();
    return true;
}

// Applies the text to count its records, then restores the former options, text and filtering
// switch whatever the result, so a test leaves the dataset's filter as it was. Test stays disabled
// until the text changes.
bool TxDBFilterForm::TestClick() {
    const db::FilterOptions options = m_dataSet.filterOptions();
    const QString text = m_dataSet.filter();
    const bool filtered = m_dataSet.filtered();
    const bool ok = apply(true);
    btTest->setEnabled(false);
    try {
        // Filtering is switched off first, so the old options and text are put back while no
        // filter is active; the former switch state is restored last.
        m_dataSet.setFiltered(false);
        m_dataSet.setFilterOptions(options);
        m_dataSet.setFilter(text);
        m_dataSet.setFiltered(filtered);
    } catch (const std::exception&) {
        // the former filter was valid when it was set
    }
    return ok;
}

QString TxDBFilterForm::FilterText() const {
    return mFilter->toPlainText();
}

QString TxDBFilterForm::TestText() const {
    return lbTest->text();
}

// False for a null or inactive dataset, with nothing shown; true only when OK applied a text and
// closed the form.
bool ShowFilterDialog(db::QueryDataSet* dataSet, QWidget* parent) {
    if (!dataSet || !dataSet->isActive())
        return false;
    TxDBFilterForm form(*dataSet, parent);
    return form.exec() == QDialog::Accepted;
}

} // namespace tp::grid
