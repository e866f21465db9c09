/*
 * Builds the "Find record" dialog and runs its searches over a dataset. The constructor fills the
 * widgets from the shared find settings and from the search history kept in g_history. Each button
 * goes through Search. Search first copies the widgets into m_state via takeOptions, then lets
 * m_state.Find do the lookup, then shows the field and text it reports. takeOptions also writes
 * the comparison, case flag and text back to the shared settings, so the next dialog opens with
 * them. ShowFindDialog picks the offered fields when none are given and runs the dialog modally.
 */
#include "xDBFindForm.h"

#include "DialogParts.h"
#include "Field.h"
#include "Messages.h"
#include "QueryDataSet.h"
#include "VekoCompGlobalCfg.h"
#include "xHTMLLabel.h"
#include "xdbtool.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace tp::grid {

namespace {

// Shared by every find dialog in the process: the constructor seeds m_state.History from it,
// Search copies the state's history back into it, and "Delete history" empties both.
QStringList g_history; // the search history while the program runs

} // namespace

TxDBFindForm::TxDBFindForm(db::QueryDataSet& dataSet, const QList<QPair<QString, const db::Field*>>& fields,
                           QWidget* parent)
    : QDialog(parent), m_dataSet(dataSet), m_fields(fields) {
    setObjectName(QStringLiteral("xDBFindForm"));
    setWindowTitle(tr("Find record"));
    setMinimumSize(500, 384);
    const controls::TxDBFindCfg& cfg = controls::VekoCompConfig().xDBFindCfg;
    // Copied into the state before the combo box is filled, so the drop-down list shows the
    // earlier searches.
    m_state.History = g_history;

    auto* searchLabel = new QLabel(tr("Search text:"), this);
    cbFind = new QComboBox(this);
    cbFind->setObjectName(QStringLiteral("cbFind"));
    cbFind->setEditable(true);
    cbFind->setAccessibleName(tr("Search text:"));
    cbFind->addItems(m_state.History);
    // The last search text is set after the items are added, so it is what the edit line shows
    // rather than the first history entry.
    cbFind->setEditText(cfg.LastFindStr);
    searchLabel->setBuddy(cbFind);

    auto* fieldsLabel = new QLabel(tr("in fields:"), this);
    lbFields = new QListWidget(this);
    lbFields->setObjectName(QStringLiteral("lbFields"));
    lbFields->setAccessibleName(tr("in fields:"));
    lbFields->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const auto& [caption, field] : m_fields) {
        auto* item = new QListWidgetItem(caption, lbFields);
        // Each item carries the dataset's field index, which takeOptions uses to look the field up
        // again; the list can then be sorted or reordered without losing the link.
        item->setData(Qt::UserRole, field->index());
    }
    // All fields start selected, so a search covers every offered field unless the user narrows
    // it.
    lbFields->selectAll();
    fieldsLabel->setBuddy(lbFields);

    auto* links = new controls::TxHTMLLabel(tr("<A NAME=Sort>Sort</A>  <A NAME=All>Select all</A>"), this);
    links->setObjectName(QStringLiteral("lbLinks"));
    auto* history = new controls::TxHTMLLabel(tr("<A NAME=Del>Delete</A> history"), this);
    history->setObjectName(QStringLiteral("lbHistory"));
    // One handler serves both link labels, and the anchor name picks the action. "Del" clears both
    // the dialog's history and the shared history. It keeps the text being typed, since clearing
    // the combo box clears its edit text too.
    const auto onLink = [this](controls::TxHTMLLabel*, const QString& name) {
        if (name == QLatin1String("Sort")) {
            lbFields->sortItems();
        } else if (name == QLatin1String("All")) {
            lbFields->selectAll();
        } else if (name == QLatin1String("Del")) {
            m_state.History.clear();
            g_history.clear();
            const QString text = cbFind->currentText();
            cbFind->clear();
            cbFind->setEditText(text);
        }
    };
    links->OnAnchorClick = onLink;
    history->OnAnchorClick = onLink;
    auto* up = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    up->setAccessibleName(tr("Move up"));
    up->setToolTip(tr("Move up"));
    auto* down = new QToolButton(this);
    down->setArrowType(Qt::DownArrow);
    down->setAccessibleName(tr("Move down"));
    down->setToolTip(tr("Move down"));
    // The arrows move the current field one row; takeOptions passes the selected fields to the
    // search in the list's order.
    connect(up, &QToolButton::clicked, this, [this] { moveField(-1); });
    connect(down, &QToolButton::clicked, this, [this] { moveField(1); });

    auto* compare = new QGroupBox(tr(" Compare: "), this);
    rbWhole = new QRadioButton(tr("Whole field"), compare);
    rbBeginning = new QRadioButton(tr("Beginning of field"), compare);
    rbAnyPart = new QRadioButton(tr("Any part of field"), compare);
    const QList<QRadioButton*> kinds = {rbWhole, rbBeginning, rbAnyPart};
    // The stored index is clamped to 0..2, so a value out of range still checks one of the three
    // buttons; for example, 5 becomes 2, "Any part of field".
    kinds.value(std::clamp(cfg.LastOptIndex, 0, 2))->setChecked(true);
    auto* compareLayout = new QVBoxLayout(compare);
    for (QRadioButton* r : kinds)
        compareLayout->addWidget(r);

    chCase = new QCheckBox(tr("Case sensitive"), this);
    chCase->setChecked(cfg.LastCaseSens);
    chDiacritics = new QCheckBox(tr("Ignore diacritics"), this);
    // A hidden option is also read as off by takeOptions, whatever its check state.
    chDiacritics->setVisible(cfg.ShowIgnoreDiacritics);
    chQuotes = new QCheckBox(tr("Delete quotes"), this);
    chQuotes->setVisible(cfg.ShowDelQuotes);
    chClose = new QCheckBox(tr("Close dialog when record is found"), this);
    chWarning = new QCheckBox(tr("Show warning if no record found"), this);

    lbResult = new QLabel(this);
    lbResult->setObjectName(QStringLiteral("lbResult"));
    mResult = new QPlainTextEdit(this);
    mResult->setObjectName(QStringLiteral("mResult"));
    mResult->setReadOnly(true);
    mResult->setAccessibleName(tr("Found text"));
    mResult->setMaximumHeight(70);

    auto* btFind = DialogButton(tr("Find"), this);
    btFind->setDefault(true);
    btNext = DialogButton(tr("Find next"), this);
    btPrevious = DialogButton(tr("Previous"), this);
    auto* btClose = DialogButton(tr("Close"), this);
    // Next and Previous stay off until a search reports through m_state that they can run.
    btNext->setEnabled(false);
    btPrevious->setEnabled(false);
    connect(btFind, &QPushButton::clicked, this, [this] { Search(TFindStart::First); });
    connect(btNext, &QPushButton::clicked, this, [this] { Search(TFindStart::Next); });
    connect(btPrevious, &QPushButton::clicked, this, [this] { Search(TFindStart::Previous); });
    connect(btClose, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(searchLabel, 0, 0);
    grid->addWidget(cbFind, 0, 1, 1, 2);
    grid->addWidget(fieldsLabel, 1, 0);
    grid->addWidget(lbFields, 2, 0, 5, 2);
    auto* moves = new QVBoxLayout;
    moves->addWidget(links);
    moves->addWidget(up);
    moves->addWidget(down);
    moves->addStretch(1);
    grid->addLayout(moves, 2, 2);
    grid->addWidget(compare, 2, 3);
    auto* options = new QVBoxLayout;
    for (QCheckBox* c : {chCase, chDiacritics, chQuotes, chClose, chWarning})
        options->addWidget(c);
    grid->addLayout(options, 3, 3);
    grid->addWidget(history, 7, 0, 1, 2);
    grid->addWidget(lbResult, 8, 0, 1, 4);
    grid->addWidget(mResult, 9, 0, 1, 4);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {btFind, btNext, btPrevious, btClose})
        buttons->addWidget(b);
    grid->addLayout(buttons, 10, 0, 1, 4);
    grid->setColumnStretch(1, 1);
}

// Moves the current field up (step -1) or down (step 1). Nothing happens with no current row or at
// an end; for example, row 0 with step -1 gives to = -1 and returns.
void TxDBFindForm::moveField(int step) {
    const int row = lbFields->currentRow();
    const int to = row + step;
    if (row < 0 || to < 0 || to >= lbFields->count())
        return;
    // The selection is read before the item is taken out and set again after it is inserted, so a
    // moved field stays in or out of the search as it was.
    const bool selected = lbFields->item(row)->isSelected();
    QListWidgetItem* item = lbFields->takeItem(row);
    lbFields->insertItem(to, item);
    item->setSelected(selected);
    // NoUpdate moves the current row without changing which items are selected.
    lbFields->setCurrentRow(to, QItemSelectionModel::NoUpdate);
}

void TxDBFindForm::takeOptions() {
    m_state.SearchText = cbFind->currentText();
    m_state.Compare = rbWhole->isChecked()       ? fcWholeField
                      : rbBeginning->isChecked() ? fcBeginning
                                                 : fcAnyPart;
    m_state.CaseSensitive = chCase->isChecked();
    // An option whose box the settings hide counts as off.
    m_state.IgnoreDiacritics = chDiacritics->isVisible() && chDiacritics->isChecked();
    m_state.DeleteQuotes = chQuotes->isVisible() && chQuotes->isChecked();
    m_state.Fields.clear();
    // Only selected fields are taken, in the list's present order, each found again in the dataset
    // by its stored index.
    for (int i = 0; i < lbFields->count(); ++i)
        if (lbFields->item(i)->isSelected())
            m_state.Fields.push_back(m_dataSet.field(lbFields->item(i)->data(Qt::UserRole).toInt()));
    // Saved to the shared settings so the next dialog starts with this comparison, case flag and
    // text.
    controls::TxDBFindCfg& cfg = controls::VekoCompConfig().xDBFindCfg;
    cfg.LastOptIndex = int(m_state.Compare);
    cfg.LastCaseSens = m_state.CaseSensitive;
    cfg.LastFindStr = m_state.SearchText;
}

// Runs one search from the first, the next or the previous match. Returns false for an inactive
// dataset, for no selected field, or for no match.
bool TxDBFindForm::Search(TFindStart start) {
    takeOptions();
    if (!m_dataSet.isActive() || m_state.Fields.empty())
        return false;
    lbResult->setText(tr("Searching..."));
    const TFindResult result = m_state.Find(m_dataSet, start);
    // The shared list and the combo box are refreshed from the state's history after Find. The
    // search text is kept aside first, because clearing the combo box also clears its edit text.
    g_history = m_state.History;
    const QString text = m_state.SearchText;
    cbFind->clear();
    cbFind->addItems(m_state.History);
    cbFind->setEditText(text);
    // The state decides whether another match can be sought in each direction.
    btNext->setEnabled(m_state.FindNextEnabled);
    btPrevious->setEnabled(m_state.PreviousEnabled);
    if (!result.Found) {
        lbResult->setText(tr("Not found"));
        mResult->clear();
        // The message box is optional; the label says "Not found" and the result text is emptied
        // either way.
        if (chWarning->isChecked())
            sys::ShowMessage(tr("Not found"));
        return false;
    }
    // A caption the dialog was given for the field, such as a grid column title, wins over the
    // field's display label; the loop keeps the last matching pair.
    QString caption = result.Field->displayLabel();
    for (const auto& [offered, field] : m_fields)
        if (field == result.Field)
            caption = offered;
    lbResult->setText(QStringLiteral("%1. %2:").arg(tr("Found"), caption));
    mResult->setPlainText(result.FieldText);
    // Marks the match in the found text: it starts at HighlightStart and is as long as the search
    // text, so start 4 with "abc" selects characters 4 to 7. A negative start marks nothing.
    if (result.HighlightStart >= 0) {
        QTextCursor cursor = mResult->textCursor();
        cursor.setPosition(int(result.HighlightStart));
        cursor.setPosition(int(result.HighlightStart + text.size()), QTextCursor::KeepAnchor);
        mResult->setTextCursor(cursor);
    }
    // The configured handler, if any, runs after the result is shown and before the dialog may
    // close.
    if (const auto& onFound = controls::VekoCompConfig().xDBFindCfg.OnFoundEvent)
        onFound(this);
    // accept ends exec with Accepted, which ShowFindDialog turns into true.
    if (chClose->isChecked())
        accept();
    return true;
}

QString TxDBFindForm::ResultText() const {
    return lbResult->text();
}

bool ShowFindDialog(db::QueryDataSet* dataSet, QWidget* parent,
                    const QList<QPair<QString, const db::Field*>>& fields) {
    if (!dataSet || !dataSet->isActive())
        return false;
    QList<QPair<QString, const db::Field*>> offered = fields;
    // With no fields given, each visible field that can be filtered or is memo-like is offered
    // under its display label, in dataset order.
    if (offered.isEmpty()) {
        for (int i = 0; i < dataSet->fieldCount(); ++i) {
            const db::Field* f = dataSet->field(i);
            if (f->visible() && (IsFilterableField(*f) || IsMemoLikeField(*f)))
                offered.append({f->displayLabel(), f});
        }
    }
    TxDBFindForm form(*dataSet, offered, parent);
    return form.exec() == QDialog::Accepted;
}

} // namespace tp::grid
