/*
 * Builds the condition dialog of one column: a comparison list for the field's kind beside three
 * value pages (two line edits for numbers, an editable combo for text, two date edits with a
 * period menu for dates). Only the page that ConditionPageFor(field) picks is shown. Each edit
 * runs update, which enables the second value for range comparisons and enables "Ok" only while
 * FilterString gives a non-empty condition. ShowColumnConditionDialog runs the dialog modally and
 * returns that condition.
 */
#include "xDBGridFilterCondForm.h"

#include "DialogParts.h"
#include "Field.h"
#include "xDBFilterConditions.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tp::grid {

TxDBGridFilterCondForm::TxDBGridFilterCondForm(const db::Field& field, const QStringList& textChoices,
                                               QWidget* parent)
    : QDialog(parent), m_field(field) {
    setObjectName(QStringLiteral("xDBGridFilterCondForm"));
    setWindowTitle(field.displayLabel());
    // The page kind is chosen once here; it fixes the comparison list and the shown page, and
    // FilterString later picks its editors by that page index.
    const TConditionPage page = ConditionPageFor(field);

    auto* comparisonLabel = new QLabel(tr("Type of comparison:"), this);
    lbComparison = new QListWidget(this);
    lbComparison->setObjectName(QStringLiteral("lbComparison"));
    lbComparison->setAccessibleName(comparisonLabel->text());
    lbComparison->addItems(ConditionComparisons(page));
    lbComparison->setCurrentRow(0);
    comparisonLabel->setBuddy(lbComparison);

    m_pages = new QStackedWidget(this);
    auto* numbers = new QWidget(this);
    auto* numbersForm = new QFormLayout(numbers);
    edFrom = new QLineEdit(numbers);
    edTo = new QLineEdit(numbers);
    edFrom->setAccessibleName(tr("Value:"));
    edTo->setAccessibleName(tr("Value to:"));
    numbersForm->addRow(tr("Value:"), edFrom);
    numbersForm->addRow(tr("Value to:"), edTo);
    m_pages->addWidget(numbers);
    auto* text = new QWidget(this);
    auto* textForm = new QFormLayout(text);
    cbText = new QComboBox(text);
    cbText->setEditable(true);
    cbText->addItems(textChoices);
    // The choices are only offered, not preselected, so the text page opens with no value.
    cbText->setCurrentText(QString());
    cbText->setAccessibleName(tr("Value:"));
    textForm->addRow(tr("Value:"), cbText);
    m_pages->addWidget(text);
    auto* dates = new QWidget(this);
    auto* datesForm = new QFormLayout(dates);
    // Both dates start at today, so the date page always holds valid dates; SetValues replaces
    // them only with dates that parse.
    deFrom = new QDateEdit(QDate::currentDate(), dates);
    deTo = new QDateEdit(QDate::currentDate(), dates);
    for (QDateEdit* d : {deFrom, deTo})
        d->setCalendarPopup(true);
    deFrom->setAccessibleName(tr("Value:"));
    deTo->setAccessibleName(tr("Value to:"));
    auto* period = new QToolButton(dates);
    period->setText(tr("Set period"));
    period->setPopupMode(QToolButton::InstantPopup);
    // A period picked from the menu fills both dates and selects the period comparison; the list's
    // currentRowChanged then runs update, which enables the second date.
    const auto setDates = [this](const QDate& first, const QDate& last) {
        deFrom->setDate(first);
        deTo->setDate(last);
        SetComparison(3); // period
    };
    period->setMenu(NewPeriodMenu(period, setDates));
    datesForm->addRow(tr("Value:"), deFrom);
    datesForm->addRow(tr("Value to:"), deTo);
    datesForm->addRow(QString(), period);
    m_pages->addWidget(dates);
    // Pages were added as numbers 0, text 1, dates 2; any kind other than Numbers or Text gets the
    // date page.
    m_pages->setCurrentIndex(page == TConditionPage::Numbers ? 0 : page == TConditionPage::Text ? 1 : 2);

    btOk = DialogButton(tr("Ok"), this);
    btOk->setDefault(true);
    auto* btCancel = DialogButton(tr("Cancel"), this);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(lbComparison, &QListWidget::currentRowChanged, this, &TxDBGridFilterCondForm::update);
    connect(edFrom, &QLineEdit::textChanged, this, &TxDBGridFilterCondForm::update);
    connect(edTo, &QLineEdit::textChanged, this, &TxDBGridFilterCondForm::update);
    connect(cbText, &QComboBox::currentTextChanged, this, &TxDBGridFilterCondForm::update);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(comparisonLabel);
    auto* middle = new QHBoxLayout;
    middle->addWidget(lbComparison, 1);
    middle->addWidget(m_pages, 2);
    layout->addLayout(middle, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    // Run by hand once, because setCurrentRow(0) above fired before update was connected.
    update();
}

void TxDBGridFilterCondForm::SetComparison(int index) {
    lbComparison->setCurrentRow(index);
}

// Every page gets the same values, so the caller need not know which page is shown; a value that
// is not an ISO date, such as "12.5", leaves the date edits unchanged but still fills the number
// and text editors.
void TxDBGridFilterCondForm::SetValues(const QString& value, const QString& valueTo) {
    edFrom->setText(value);
    edTo->setText(valueTo);
    cbText->setCurrentText(value);
    const QDate from = QDate::fromString(value, Qt::ISODate), to = QDate::fromString(valueTo, Qt::ISODate);
    if (from.isValid())
        deFrom->setDate(from);
    if (to.isValid())
        deTo->setDate(to);
    update();
}

// Only the shown page is read. Its second value is passed even while disabled, and
// ColumnDialogCondition decides from the comparison whether to use it.
QString TxDBGridFilterCondForm::FilterString() const {
    const int comparison = lbComparison->currentRow();
    switch (m_pages->currentIndex()) {
    case 0:
        return ColumnDialogCondition(m_field, comparison, edFrom->text(), edTo->text());
    case 1:
        return ColumnDialogCondition(m_field, comparison, cbText->currentText());
    default:
        return ColumnDialogCondition(m_field, comparison, deFrom->date().toString(Qt::ISODate),
                                     deTo->date().toString(Qt::ISODate));
    }
}

void TxDBGridFilterCondForm::update() {
    const int comparison = lbComparison->currentRow();
    // A second value counts only for comparison 6 on the numbers page and comparison 3 (the
    // period) on the dates page; the text page never has one.
    const bool range = (m_pages->currentIndex() == 0 && comparison == 6) ||
                       (m_pages->currentIndex() == 2 && comparison == 3);
    edTo->setEnabled(range);
    deTo->setEnabled(range);
    // Building the condition on each change is how "Ok" learns whether the values suffice.
    btOk->setEnabled(!FilterString().isEmpty());
}

// The form lives on the stack, so the condition is read before it goes out of scope; a cancelled
// dialog yields an empty string.
QString ShowColumnConditionDialog(const db::Field& field, const QStringList& textChoices, QWidget* parent) {
    TxDBGridFilterCondForm form(field, textChoices, parent);
    return form.exec() == QDialog::Accepted ? form.FilterString() : QString();
}

} // namespace tp::grid
