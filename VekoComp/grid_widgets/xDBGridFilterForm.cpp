/*
 * Drops down a popup list of one column's distinct values with check boxes and turns the checked
 * ones into that column's filter. ShowForColumn reads the values through LoadValueList with a
 * progress callback, fills the list behind a leading "(select all)" item and places the popup on
 * screen. ItemChanged keeps that first item and the values in step; m_updating stops it from
 * reacting to check changes made by code. Ok goes through ApplyChecked, "Filter..." through
 * FilterClick and AskCondition, and the clear button through ClearClick; each hands its condition
 * to the grid's OnSetColumnFilter handler when one is set, otherwise to SetFilterForField.
 */
#include "xDBGridFilterForm.h"

#include "Field.h"
#include "Messages.h"
#include "QueryDataSet.h"
#include "xDBGrid.h"
#include "xDBGridFilterCondForm.h"
#include "xDBGridGlyphs.h"
#include "xDBGridValueList.h"
#include "xProgress.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace tp::grid {

namespace {
// The text of list item 0. The other methods find that item by its index, not by this text.
const QString kSelectAll = QStringLiteral("(select all)");
}

// Qt::Popup makes the frame a top-level popup that closes when the user clicks outside it. Every
// child widget is owned by the frame.
TxDBGridFilterForm::TxDBGridFilterForm(TxDBGrid* grid)
    : QFrame(grid, Qt::Popup), m_grid(grid), m_list(new QListWidget(this)),
      m_addToFilter(new QCheckBox(tr("Add to act. filter"), this)), m_clear(new QToolButton(this)),
      m_filter(new QToolButton(this)), m_ok(new QPushButton(tr("Ok"), this)),
      m_cancel(new QPushButton(tr("Cancel"), this)) {
    setObjectName(QStringLiteral("TxDBGridFilterForm"));
    setFrameShape(QFrame::Box);
    setMinimumSize(128, 150);
    resize(200, 260);
    m_list->setObjectName(QStringLiteral("lbValues"));
    m_list->setAccessibleName(tr("Values"));
    m_clear->setObjectName(QStringLiteral("btClear"));
    m_clear->setIcon(GridGlyphIcon(27));
    m_clear->setToolTip(tr("Clear"));
    m_clear->setAccessibleName(tr("Clear"));
    m_filter->setObjectName(QStringLiteral("btFilter"));
    m_filter->setText(tr("Filter..."));
    m_filter->setAccessibleName(tr("Filter..."));
    // The default asker opens the grid's column condition dialog with the grid as parent, because
    // FilterClick hides this popup before asking.
    AskCondition = [this](const db::Field& field, const QStringList& choices) {
        return ShowColumnConditionDialog(field, choices, m_grid);
    };
    m_ok->setObjectName(QStringLiteral("btOk"));
    m_cancel->setObjectName(QStringLiteral("btCancel"));
    auto* tools = new QHBoxLayout;
    tools->addWidget(m_filter);
    tools->addStretch(1);
    tools->addWidget(m_clear);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_addToFilter);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addLayout(tools);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    connect(m_list, &QListWidget::itemChanged, this, &TxDBGridFilterForm::ItemChanged);
    // When ApplyChecked refuses, for example because the condition is too complex, the popup stays
    // open so the user can change the selection.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (ApplyChecked())
            hide();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::hide);
    connect(m_clear, &QToolButton::clicked, this, &TxDBGridFilterForm::ClearClick);
    connect(m_filter, &QToolButton::clicked, this, &TxDBGridFilterForm::FilterClick);
}

// Nothing is shown when the grid has no dataset, the column has no field or the dataset is closed.
// m_column is set only after these checks pass.
void TxDBGridFilterForm::ShowForColumn(int column, const QPoint& globalPos) {
    db::QueryDataSet* ds = m_grid->DataSet();
    const db::Field* field = m_grid->ColumnField(column);
    if (!ds || !field || !ds->isActive())
        return;
    m_column = column;
    m_addToFilter->setVisible(m_grid->OptionsEx2.Filters.MultiFieldFilter);
    // Without multi-field filters the check box is hidden and unchecked, so the new condition is
    // applied with it unchecked.
    m_addToFilter->setChecked(m_grid->OptionsEx2.Filters.MultiFieldFilter);
    m_clear->setEnabled(ds->filtered());
    // A condition of its own is offered only for data fields that are not Boolean.
    m_filter->setEnabled(field->kind() == db::FieldKind::Data && field->dataType() != db::FieldType::Boolean);
    // A long reading shows its progress and can be stopped; the values read so far are listed.
    bool aborted = false;
    bool progressShown = false;
    // Turns done/total into a percentage, for example 50 of 200 gives 25; a total of 0 gives 0.
    // The stop action sets aborted, so the next call returns false and asks the loader to stop.
    const auto progress = [&](int done, int total) {
        const int percent = total > 0 ? static_cast<int>(100.0 * done / total) : 0;
        controls::ShowProgress(tr("Loading") + tr(" of data..."), m_grid, percent,
                               [&aborted] { aborted = true; });
        progressShown = true;
        return !aborted;
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QList<TValueListEntry> entries;
    // On an exception the cursor is restored and any progress is closed before the error box, and
    // the popup is not shown.
    try {
        entries = LoadValueList(*ds, *field, progress);
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        if (progressShown)
            controls::ShowProgress(QString());
        sys::ShowErrorBox(QString(), QString::fromUtf8(e.what()));
        return;
    }
    QApplication::restoreOverrideCursor();
    if (progressShown)
        controls::ShowProgress(QString());
    // Set while the list is filled so that ItemChanged ignores the check states set here.
    m_updating = true;
    m_list->clear();
    // "(select all)" starts checked only when every entry is checked; with no entries at all it
    // also starts checked.
    bool all = true;
    for (const TValueListEntry& e : entries)
        all = all && e.Checked;
    auto* selectAll = new QListWidgetItem(kSelectAll, m_list);
    selectAll->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    selectAll->setCheckState(all ? Qt::Checked : Qt::Unchecked);
    for (const TValueListEntry& e : entries) {
        auto* item = new QListWidgetItem(e.Text, m_list);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(e.Checked ? Qt::Checked : Qt::Unchecked);
    }
    m_updating = false;
    // Keeps the popup inside the available area of the screen under the point. For example, with
    // the area's right edge at 1919, a width of 200 and x 1850, x becomes 1719. std::max keeps the
    // clamp range valid when the popup is wider than the area, and the left edge is then used.
    QPoint at = globalPos;
    if (const QScreen* screen = QApplication::screenAt(globalPos)) {
        const QRect area = screen->availableGeometry();
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - height())));
    }
    move(at);
    show();
    m_list->setFocus();
}

void TxDBGridFilterForm::ItemChanged(QListWidgetItem* changed) {
    // Changes made by code are ignored, and so are changes on an empty list.
    if (m_updating || m_list->count() == 0)
        return;
    m_updating = true;
    QListWidgetItem* first = m_list->item(0);
    // Toggling the first item copies its state to every value. Changing a value makes the first
    // item checked only when all values are checked; the loop stops at the first unchecked value.
    if (changed == first) {
        for (int i = 1; i < m_list->count(); ++i)
            m_list->item(i)->setCheckState(first->checkState());
    } else {
        bool all = true;
        for (int i = 1; i < m_list->count() && all; ++i)
            all = m_list->item(i)->checkState() == Qt::Checked;
        first->setCheckState(all ? Qt::Checked : Qt::Unchecked);
    }
    m_updating = false;
}

QStringList TxDBGridFilterForm::CheckedValues() const {
    QStringList values;
    // The result is also empty when no value is checked, so ApplyChecked tests item 0 itself
    // rather than relying on an empty result.
    if (m_list->count() == 0 || m_list->item(0)->checkState() == Qt::Checked)
        return values;
    for (int i = 1; i < m_list->count(); ++i) {
        if (m_list->item(i)->checkState() == Qt::Checked)
            values << m_list->item(i)->text();
    }
    return values;
}

bool TxDBGridFilterForm::ApplyChecked() {
    const db::Field* field = m_grid->ColumnField(m_column);
    if (!field)
        return false;
    QString condition;
    // With "(select all)" checked the condition stays empty, which is the same empty condition
    // that ClearClick applies.
    if (m_list->count() > 0 && m_list->item(0)->checkState() != Qt::Checked) {
        bool tooComplex = false;
        condition = ValueListCondition(*field, CheckedValues(), m_list->count() - 1, tooComplex);
        // A condition reported as too complex is not applied: the user is told, and false keeps
        // the popup open.
        if (tooComplex) {
            sys::ShowMessage(
                tr("It generates too complex filter condition. Change filter setting or use text "
                   "filter instead."));
            return false;
        }
    }
    // A handler on the grid takes over from SetFilterForField, and its result flag becomes the
    // return value.
    if (m_grid->OnSetColumnFilter) {
        bool result = false;
        m_grid->OnSetColumnFilter(m_grid, *m_grid->DataSet(), field, condition, QString(), result);
        return result;
    }
    return m_grid->SetFilterForField(field, condition, true, true, m_addToFilter->isChecked());
}

bool TxDBGridFilterForm::FilterClick() {
    const db::Field* field = m_grid->ColumnField(m_column);
    if (!field)
        return false;
    QStringList choices;
    // The choices skip item 0 and the "(empty)" entry.
    for (int i = 1; i < m_list->count(); ++i)
        if (m_list->item(i)->text() != QLatin1String("(empty)"))
            choices << m_list->item(i)->text();
    const bool addToFilter = m_addToFilter->isChecked();
    // The field is looked up before hide(), because hideEvent resets m_column to -1.
    hide();
    const QString condition = AskCondition(*field, choices);
    // An empty condition means the dialog was cancelled: nothing changes and the popup stays
    // hidden.
    if (condition.isEmpty())
        return false;
    if (m_grid->OnSetColumnFilter) {
        bool result = false;
        m_grid->OnSetColumnFilter(m_grid, *m_grid->DataSet(), field, condition, QString(), result);
        return result;
    }
    return m_grid->SetFilterForField(field, condition, true, true, addToFilter);
}

void TxDBGridFilterForm::ClearClick() {
    // The column's filter is cleared by passing an empty condition; the popup hides even when the
    // column has no field.
    if (const db::Field* field = m_grid->ColumnField(m_column))
        m_grid->SetFilterForField(field, QString(), true, true, m_addToFilter->isChecked());
    hide();
}

void TxDBGridFilterForm::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    // Column() reports -1 whenever the list is not shown.
    m_column = -1;
}

} // namespace tp::grid
