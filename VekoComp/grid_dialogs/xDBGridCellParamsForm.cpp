/*
 * Edits the list of cell conditions a grid uses to colour records, shown as rows of a table
 * widget. m_table holds the rows: the constructor loads it from the caller's list, and showRows
 * rebuilds every widget item from it. cellChanged sends each user edit back to it before
 * rebuilding. A delegate gives cells drop-down lists built by choicesOf, and the value cell's
 * "..." button opens a second dialog that composes the value to compare. "Use" and "Ok" store the
 * table into the list; "Cancel" leaves the list as it was last stored.
 */
#include "xDBGridCellParamsForm.h"

#include "Field.h"
#include "QueryDataSet.h"
#include "xDBGridCompareValue.h"
#include "xHTMLLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tp::grid {

namespace {

using T = TCellCondTable;

// The columns shown as check boxes; their cell text is "1" when checked and empty otherwise.
bool IsFlag(int column) {
    return column == T::ColBold || column == T::ColWholeRow || column == T::ColStopIfTrue ||
           column == T::ColSkip;
}

// The editors of the table's cells: drop-down lists for fields, signs, actions, colours and icons, a text
// with an ellipsis button for the value.
class ConditionDelegate : public QStyledItemDelegate {
public:
    // choices supplies the drop-down entries for a column; the form is both the delegate's parent
    // and the target of the "..." button.
    ConditionDelegate(TxDBGridCellParamsForm* form, std::function<QStringList(int)> choices)
        : QStyledItemDelegate(form), m_form(form), m_choices(std::move(choices)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        const int column = index.column();
        // The value cell gets an edit line with a "..." button. The box passes focus to the line,
        // and setEditorData and setModelData find the line by its object name.
        if (column == T::ColValue) {
            auto* box = new QWidget(parent);
            auto* layout = new QHBoxLayout(box);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            auto* edit = new QLineEdit(box);
            edit->setObjectName(QStringLiteral("edValue"));
            edit->setAccessibleName(T::Titles()[column]);
            auto* more = new QToolButton(box);
            more->setText(QStringLiteral("..."));
            more->setAccessibleName(tr("Value to compare"));
            layout->addWidget(edit, 1);
            layout->addWidget(more);
            box->setFocusProxy(edit);
            // The row is captured when the editor is made, so the button opens the value dialog
            // for that row.
            const int row = index.row();
            connect(more, &QToolButton::clicked, box, [this, row] { m_form->EditValue(row); });
            return box;
        }
        const QStringList choices = m_choices(column);
        // A column with no choices keeps the default editor.
        if (choices.isEmpty())
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* combo = new QComboBox(parent);
        combo->setAccessibleName(T::Titles()[column]);
        combo->addItems(choices);
        // Only the icon column takes typed text, so an entry not in the list can be given.
        combo->setEditable(column == T::ColIcon);
        return combo;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // A combo box takes the cell text as its current text; an editor holding the edValue line
        // gets the text in that line; any other editor is filled by the default code.
        const QString text = index.data().toString();
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            combo->setCurrentText(text);
        else if (auto* edit = editor->findChild<QLineEdit*>(QStringLiteral("edValue")))
            edit->setText(text);
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            model->setData(index, combo->currentText());
        else if (auto* edit = editor->findChild<QLineEdit*>(QStringLiteral("edValue")))
            model->setData(index, edit->text());
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    TxDBGridCellParamsForm* m_form;
    std::function<QStringList(int)> m_choices;
};

// "Value to compare": a fixed value, a date, or another field's value or statistic.
class TValueToCompareForm : public QDialog {
public:
    // condition is the caption and sign, shown as a reminder. value is the cell's current text,
    // which PreselectCompareValue turns into the preset choices.
    TValueToCompareForm(const QString& condition, const db::Field& field, db::QueryDataSet& dataSet,
                        const QString& value, QWidget* parent)
        : QDialog(parent) {
        setWindowTitle(tr("Value to compare"));
        auto* layout = new QVBoxLayout(this);
        auto* entered = new controls::TxHTMLLabel(
            tr("Entered condition: <B>%1</B>").arg(condition.toHtmlEscaped()), this);
        layout->addWidget(entered);
        layout->addWidget(new QLabel(tr("Compared value:"), this));

        rbFixed = new QRadioButton(tr("Fix value (list contains existing values)"), this);
        cbFixed = new QComboBox(this);
        cbFixed->setEditable(true);
        cbFixed->setAccessibleName(rbFixed->text());
        cbFixed->addItems(FixedCompareValues(dataSet, field));
        rbDate = new QRadioButton(tr("Date (only for date field)"), this);
        deDate = new QDateEdit(QDate::currentDate(), this);
        deDate->setCalendarPopup(true);
        deDate->setAccessibleName(rbDate->text());
        chToday = new QCheckBox(tr("Always compare with actual date"), this);
        // The date choice is usable only for date fields, and a stored date choice is restored
        // only then.
        const bool dated = db::IsDateType(field.dataType());
        for (QWidget* w :
             {static_cast<QWidget*>(rbDate), static_cast<QWidget*>(deDate), static_cast<QWidget*>(chToday)})
            w->setEnabled(dated);
        rbOther = new QRadioButton(tr("Value of other field"), this);
        cbField = new QComboBox(this);
        cbField->setAccessibleName(rbOther->text());
        // The empty first entry in both lists lets "no field" and "no summary" be chosen.
        cbField->addItem(QString());
        for (int i = 0; i < dataSet.fieldCount(); ++i)
            cbField->addItem(dataSet.field(i)->fieldName());
        auto* summaryLabel = new QLabel(tr("Use summary result:"), this);
        cbSummary = new QComboBox(this);
        cbSummary->setAccessibleName(summaryLabel->text());
        cbSummary->addItem(QString());
        cbSummary->addItems(CellCondSummaries());
        for (QWidget* w :
             {static_cast<QWidget*>(rbFixed), static_cast<QWidget*>(cbFixed), static_cast<QWidget*>(rbDate),
              static_cast<QWidget*>(deDate), static_cast<QWidget*>(chToday), static_cast<QWidget*>(rbOther),
              static_cast<QWidget*>(cbField), static_cast<QWidget*>(summaryLabel),
              static_cast<QWidget*>(cbSummary)})
            layout->addWidget(w);
        // Changing a choice's box selects that choice.
        connect(cbFixed, &QComboBox::editTextChanged, rbFixed, [this] { rbFixed->setChecked(true); });
        connect(deDate, &QDateEdit::dateChanged, rbDate, [this] { rbDate->setChecked(true); });
        connect(chToday, &QCheckBox::toggled, rbDate, [this] { rbDate->setChecked(true); });
        connect(cbField, &QComboBox::currentTextChanged, rbOther, [this] { rbOther->setChecked(true); });
        connect(cbSummary, &QComboBox::currentTextChanged, rbOther, [this] { rbOther->setChecked(true); });

        // The boxes are filled after the connections above, so each fill checks its own button;
        // the final setChecked runs last and picks the button that matches the stored value.
        const TCompareValueChoice choice = PreselectCompareValue(value);
        cbFixed->setEditText(choice.fixedText);
        if (choice.kind == TCompareValueChoice::DateValue && dated)
            chToday->setChecked(choice.alwaysToday);
        cbField->setCurrentText(choice.fieldName);
        cbSummary->setCurrentText(choice.summary);
        (choice.kind == TCompareValueChoice::OtherField           ? rbOther
         : choice.kind == TCompareValueChoice::DateValue && dated ? rbDate
                                                                  : rbFixed)
            ->setChecked(true);

        auto* buttons = new QHBoxLayout;
        auto* ok = new QPushButton(tr("Ok"), this);
        auto* cancel = new QPushButton(tr("Cancel"), this);
        buttons->addStretch(1);
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
        // Ok is held back only when "Value of other field" is chosen and the composed value is
        // empty.
        connect(ok, &QPushButton::clicked, this, [this] {
            if (!Value().isEmpty() || !rbOther->isChecked())
                accept();
        });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }

    // Reads only the boxes of the checked choice into a TCompareValueChoice, and CompareValueOf
    // turns it into the cell text.
    QString Value() const {
        TCompareValueChoice choice;
        if (rbOther->isChecked()) {
            choice.kind = TCompareValueChoice::OtherField;
            choice.fieldName = cbField->currentText();
            choice.summary = cbSummary->currentText();
        } else if (rbDate->isChecked()) {
            choice.kind = TCompareValueChoice::DateValue;
            choice.date = deDate->date();
            choice.alwaysToday = chToday->isChecked();
        } else {
            choice.fixedText = cbFixed->currentText();
        }
        return CompareValueOf(choice);
    }

    QRadioButton *rbFixed, *rbDate, *rbOther;
    QComboBox *cbFixed, *cbField, *cbSummary;
    QDateEdit* deDate;
    QCheckBox* chToday;
};

} // namespace

// images is the number of icons offered in the icon column.
TxDBGridCellParamsForm::TxDBGridCellParamsForm(TCellParamsCondList& list, db::QueryDataSet& dataSet,
                                               const TCellCondTable::OfferedFields& fields, int images,
                                               QWidget* parent)
    : QDialog(parent), m_list(list), m_dataSet(dataSet), m_table(fields), m_images(images) {
    setObjectName(QStringLiteral("xDBGridCellParamsForm"));
    setWindowTitle(tr("Conditions for colored records"));
    setMinimumSize(600, 200);
    setSizeGripEnabled(true);

    auto* title = new QLabel(tr("List of conditions:"), this);
    auto* hint =
        new controls::TxHTMLLabel(tr("Icon: <B>#</B> ... use field value as icon index   Shown text: "
                                     "<B>+</B> ... show original field value"),
                                  this);
    hint->setStyleSheet(QStringLiteral("color: gray"));
    grConditions = new QTableWidget(0, T::ColumnCount, this);
    grConditions->setObjectName(QStringLiteral("grConditions"));
    grConditions->setAccessibleName(title->text());
    grConditions->setHorizontalHeaderLabels(T::Titles());
    grConditions->verticalHeader()->hide();
    grConditions->setColumnWidth(T::ColMarker, 12);
    // The delegate asks the form for a column's choices each time an editor opens, so the lists
    // follow the offered fields and image count.
    grConditions->setItemDelegate(
        new ConditionDelegate(this, [this](int column) { return choicesOf(column); }));
    title->setBuddy(grConditions);
    // Item changes made while showRows fills the table also arrive here; cellChanged skips them by
    // checking m_showing.
    connect(grConditions, &QTableWidget::cellChanged, this, &TxDBGridCellParamsForm::cellChanged);

    const auto tool = [this](const QString& text, const QString& hintText) {
        auto* b = new QPushButton(text, this);
        b->setAutoDefault(false);
        b->setToolTip(hintText);
        b->setAccessibleName(hintText);
        return b;
    };
    auto* btUp = tool(tr("Up"), tr("Move selected row up"));
    auto* btDown = tool(tr("Down"), tr("Move selected row down"));
    auto* btClear = tool(tr("Clear"), tr("Delete selected row"));
    auto* btAll = tool(tr("All"), tr("Delete all rows"));
    auto* btOk = tool(tr("Ok"), tr("Use entered conditions and close dialog"));
    auto* btUse = tool(tr("Use"), tr("Use entered conditions"));
    auto* btCancel = tool(tr("Cancel"), tr("Cancel changes"));
    // MoveUp and MoveDown return the row the condition ends on, and the cursor follows it. The
    // column is kept but is at least 1, so -1 (no current column) becomes 1.
    const auto move = [this](bool up) {
        const int row = grConditions->currentRow();
        if (row < 0)
            return;
        const int to = up ? m_table.MoveUp(row) : m_table.MoveDown(row);
        showRows();
        grConditions->setCurrentCell(to, std::max(1, grConditions->currentColumn()));
    };
    connect(btUp, &QPushButton::clicked, this, [move] { move(true); });
    connect(btDown, &QPushButton::clicked, this, [move] { move(false); });
    connect(btClear, &QPushButton::clicked, this, [this] {
        // The current row goes to the table as it is, -1 included when no row is current.
        m_table.Delete(grConditions->currentRow());
        showRows();
    });
    connect(btAll, &QPushButton::clicked, this, [this] {
        m_table.DeleteAll();
        showRows();
    });
    connect(btOk, &QPushButton::clicked, this, &TxDBGridCellParamsForm::OkClick);
    connect(btUse, &QPushButton::clicked, this, &TxDBGridCellParamsForm::UseClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(hint);
    layout->addWidget(grConditions, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(tr("Move of condition:"), this));
    buttons->addWidget(btUp);
    buttons->addWidget(btDown);
    buttons->addWidget(new QLabel(tr("Delete of condition:"), this));
    buttons->addWidget(btClear);
    buttons->addWidget(btAll);
    buttons->addStretch(1);
    buttons->addWidget(btOk);
    buttons->addWidget(btUse);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);

    // The caller's list is read here; later edits change only m_table until "Use" or "Ok" stores
    // it.
    m_table.Load(m_list);
    showRows();
}

// Returns the drop-down entries for a column, and an empty list for columns edited as plain text.
QStringList TxDBGridCellParamsForm::choicesOf(int column) const {
    switch (column) {
    case T::ColField: {
        QStringList captions;
        // The field captions, in the order the table offers them.
        for (const auto& field : m_table.Fields())
            captions << field.first;
        return captions;
    }
    case T::ColSign:
        return CondOperatorTexts();
    case T::ColAction:
        return CondActionTexts();
    case T::ColFontColor:
    case T::ColBkColor:
        // The colour columns offer an empty entry first, then every fixed colour name except the
        // last.
        return QStringList{QString()} + FixedColorNames(true).mid(0, FixedColorNames(true).size() - 1);
    case T::ColIcon: {
        // For icons, images 3 gives "", "#", "0", "1", "2".
        QStringList icons = {QString(), QStringLiteral("#")};
        for (int i = 0; i < m_images; ++i)
            icons << QString::number(i);
        return icons;
    }
    default:
        return {};
    }
}

void TxDBGridCellParamsForm::Reload() {
    showRows();
}

// Rebuilds every item from m_table, so the widget never differs from it after a change. m_showing
// marks these changes so cellChanged ignores them.
void TxDBGridCellParamsForm::showRows() {
    m_showing = true;
    grConditions->setRowCount(m_table.RowCount());
    const QBrush face = palette().button();
    for (int row = 0; row < m_table.RowCount(); ++row) {
        for (int column = 0; column < T::ColumnCount; ++column) {
            auto* item = new QTableWidgetItem;
            const QString text = m_table.Cell(row, column);
            const bool editable = m_table.Editable(row, column);
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            // Flag columns show check boxes, checkable only where editable; the other columns show
            // text, editable only where allowed.
            if (IsFlag(column)) {
                item->setCheckState(text == QLatin1String("1") ? Qt::Checked : Qt::Unchecked);
                if (editable)
                    flags |= Qt::ItemIsUserCheckable;
            } else {
                item->setText(text);
                if (editable)
                    flags |= Qt::ItemIsEditable;
            }
            item->setFlags(flags);
            // Cells that cannot be edited get the button colour, except the marker column.
            if (!editable && column != T::ColMarker)
                item->setBackground(face);
            grConditions->setItem(row, column, item);
        }
    }
    m_showing = false;
}

// Turns a user edit into the table's text form ("1" or empty for a flag) and stores it. The rows
// are then rebuilt, and the edited cell is made current again.
void TxDBGridCellParamsForm::cellChanged(int row, int column) {
    if (m_showing)
        return;
    const QTableWidgetItem* item = grConditions->item(row, column);
    const QString text =
        IsFlag(column) ? (item->checkState() == Qt::Checked ? QStringLiteral("1") : QString()) : item->text();
    // Unchanged text causes no store and no rebuild.
    if (text == m_table.Cell(row, column))
        return;
    m_table.SetCell(row, column, text);
    const int currentColumn = column;
    showRows();
    grConditions->setCurrentCell(row, currentColumn);
}

// Opens the value dialog for a row and stores its result. Returns false for a row out of range,
// for a caption that matches no offered field or no dataset field, or on cancel.
bool TxDBGridCellParamsForm::EditValue(int row) {
    if (row < 0 || row >= m_table.RowCount())
        return false;
    const QString caption = m_table.Cell(row, T::ColField);
    const db::Field* field = nullptr;
    // Fields() pairs each caption with a field name, which is looked up in the dataset; an empty
    // caption never matches.
    for (const auto& [offered, name] : m_table.Fields())
        if (offered == caption && !caption.isEmpty())
            field = m_dataSet.findField(name);
    if (!field)
        return false;
    TValueToCompareForm form(caption + u' ' + m_table.Cell(row, T::ColSign), *field, m_dataSet,
                             m_table.Cell(row, T::ColValue), this);
    if (RunModal(form) != QDialog::Accepted)
        return false;
    m_table.SetCell(row, T::ColValue, form.Value());
    showRows();
    return true;
}

// Stores the table into the caller's list, then loads it back, so the rows show the list as stored
// while the dialog stays open.
void TxDBGridCellParamsForm::UseClick() {
    grConditions->setCurrentCell(-1, -1); // an open editor gives its text first
    m_table.Store(m_list);
    m_table.Load(m_list);
    showRows();
}

// Stores the table into the caller's list and closes with Accepted.
void TxDBGridCellParamsForm::OkClick() {
    m_table.Store(m_list);
    accept();
}

// Nothing opens for a missing or inactive dataset. Only "Ok" returns true; "Cancel" after "Use"
// returns false, even though the list keeps what "Use" stored.
bool ShowCellConditions(TCellParamsCondList& list, db::QueryDataSet* dataSet,
                        const TCellCondTable::OfferedFields& fields, int images, QWidget* parent) {
    if (!dataSet || !dataSet->isActive())
        return false;
    TxDBGridCellParamsForm form(list, *dataSet, fields, images, parent);
    return form.exec() == QDialog::Accepted;
}

} // namespace tp::grid
