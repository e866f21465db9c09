/*
 * Builds the "Fields selection and properties" dialog over a grid's columns or, without a grid, a
 * dataset's fields. A TFieldsTarget adapter (GridColumns or DataSetFields) gives the list model
 * m_list one view of count, caption, visibility and order. m_list holds the items, the shown item
 * and its changed state; lbLabels only mirrors it through fillList. Choosing an item goes through
 * SelectItem, which lets m_list ask about unsaved edits before showProperties loads the item.
 * Edits call changed, and UseChanges writes them to the field and the grid column. m_filling
 * silences widget signals while the form sets the widgets itself.
 */
#include "xDBFieldsForm.h"

#include "Field.h"
#include "QueryDataSet.h"
#include "VekoCompGlobalCfg.h"
#include "xDBGrid.h"
#include "xDBGridColorBox.h"
#include "xDBGridPropsForm.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDropEvent>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

namespace tp::grid {

namespace {

// A grid's columns in their shown order.
class GridColumns : public TFieldsTarget {
public:
    // Positions are visual header positions, turned into logical columns with logicalIndex, so the
    // list follows the order the user sees.
    explicit GridColumns(TxDBGrid& grid) : m_grid(grid) {}
    int Count() const override { return header()->count(); }
    QString Caption(int p) const override { return m_grid.GetTitleText(header()->logicalIndex(p)); }
    bool Visible(int p) const override { return !header()->isSectionHidden(header()->logicalIndex(p)); }
    // A column shown again has its width clamped between the appearance's minimum and maximum. In
    // same-width and auto-width modes the grid then resizes its columns to include the change.
    void SetVisible(int p, bool on) override {
        const int column = header()->logicalIndex(p);
        header()->setSectionHidden(column, !on);
        const TOptionsAppearance& a = m_grid.OptionsEx2.Appearance;
        if (on)
            header()->resizeSection(column, ClampColumnWidth(header()->sectionSize(column), a.ColumnMinWidth,
                                                             a.ColumnMaxWidth, true));
        const TColumnWidth mode = m_grid.ColumnWidthMode();
        if (mode == TColumnWidth::cwSameWidth || mode == TColumnWidth::cwAutoWidth)
            m_grid.SetColumnWidth(mode);
    }
    bool Movable() const override { return true; }
    // moveSection takes visual indices, the same positions this target uses.
    void Move(int from, int to) override { header()->moveSection(from, to); }
    bool RowHeaderVisible() const override { return m_grid.rowHeader()->isVisible(); }
    void SetRowHeaderVisible(bool on) override { m_grid.rowHeader()->setVisible(on); }

private:
    QHeaderView* header() const { return m_grid.horizontalHeader(); }
    TxDBGrid& m_grid;
};

// A dataset's fields; their order is the dataset's own.
class DataSetFields : public TFieldsTarget {
public:
    explicit DataSetFields(db::QueryDataSet& dataSet) : m_dataSet(dataSet) {}
    // A field's index is its position, so the order cannot change: Movable is false, Move does
    // nothing, and build disables the up and down buttons without a grid.
    int Count() const override { return m_dataSet.fieldCount(); }
    QString Caption(int p) const override { return m_dataSet.field(p)->displayLabel(); }
    bool Visible(int p) const override { return m_dataSet.field(p)->visible(); }
    void SetVisible(int p, bool on) override { m_dataSet.field(p)->setVisible(on); }
    bool Movable() const override { return false; }
    void Move(int, int) override {}

private:
    db::QueryDataSet& m_dataSet;
};

// The check list: Ctrl+Up and Ctrl+Down move the selected item, and a drop moves the dragged item onto the
// item under it (the form decides; the list itself moves nothing).
class FieldsListWidget : public QListWidget {
public:
    using QListWidget::QListWidget;
    // All three must be set before the list gets key or drag events; build sets them.
    std::function<void(int step)> OnMoveKey;
    std::function<void(int from, int to)> OnDrop;
    std::function<bool(int row)> AcceptsDrop;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->modifiers() == Qt::ControlModifier &&
            (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
            // Ctrl+Up is step -1 and Ctrl+Down +1; the key is consumed so the list does not also
            // move its current row.
            OnMoveKey(event->key() == Qt::Key_Up ? -1 : 1);
            return;
        }
        QListWidget::keyPressEvent(event);
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        QListWidget::dragMoveEvent(event);
        // Empty space below the items and rows the form refuses are marked as no drop target.
        const int row = indexAt(event->position().toPoint()).row();
        if (row < 0 || !AcceptsDrop(row))
            event->ignore();
    }
    void dropEvent(QDropEvent* event) override {
        const int to = indexAt(event->position().toPoint()).row();
        const int from = currentRow();
        // IgnoreAction keeps InternalMove from moving the item itself; the form moves it in m_list
        // and refills the list, so m_list stays the one source of order.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        if (to >= 0 && from >= 0)
            OnDrop(from, to);
    }
};

// Only non-boolean numbers and dates take a display format; a null field gives false.
bool formattable(const db::Field* field) {
    if (!field)
        return false;
    const db::FieldType type = field->dataType();
    return (db::IsNumericType(type) && type != db::FieldType::Boolean) || db::IsDateType(type);
}

// autoDefault off keeps Enter from pressing these buttons; an icon-only button with no caption
// takes its hint as accessible name.
QPushButton* button(const QString& caption, QWidget* parent, const QString& hint = QString()) {
    auto* b = new QPushButton(caption, parent);
    b->setAutoDefault(false);
    b->setAccessibleName(caption.isEmpty() ? hint : caption);
    b->setToolTip(hint);
    return b;
}

} // namespace

QStringList FieldDisplayFormats() {
    return {QStringLiteral("0"),        QStringLiteral("0.00"),      QStringLiteral("#,##0"),
            QStringLiteral("#,##0.00"), QStringLiteral("d.m.yyyy"),  QStringLiteral("dd.mm.yyyy"),
            QStringLiteral("d.mmm yy"), QStringLiteral("d.mmmm yy"), QStringLiteral("h:nn"),
            QStringLiteral("h:nn:ss"),  QStringLiteral("h:nn AM/PM")};
}

TxDBFieldsForm::TxDBFieldsForm(TxDBGrid* grid, db::QueryDataSet* dataSet, int rowHeaderMode, QWidget* parent)
    : TxDBDlgBaseForm(parent), m_grid(grid), m_dataSet(grid ? grid->DataSet() : dataSet) {
    setObjectName(QStringLiteral("xDBFieldsForm"));
    setWindowTitle(tr("Fields selection and properties"));
    setMinimumWidth(520);
    // Yes and No map directly; Cancel, or any other way of leaving the box, maps to Cancel.
    AskUseChanges = [this] {
        switch (QMessageBox::question(this, windowTitle(), tr("Use changes?"),
                                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
        case QMessageBox::Yes:
            return TUseAnswer::Yes;
        case QMessageBox::No:
            return TUseAnswer::No;
        default:
            return TUseAnswer::Cancel;
        }
    };
    AskQuestion = [this](const QString& question) {
        return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
    ChooseFont = [this](QFont& font) {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, font, this);
        if (ok)
            font = chosen;
        return ok;
    };
    // The widgets are built even without an active dataset; then no target is set and the list
    // stays empty.
    build();
    if (!m_dataSet || !m_dataSet->isActive())
        return;
    if (m_grid)
        m_target = std::make_unique<GridColumns>(*m_grid);
    else
        m_target = std::make_unique<DataSetFields>(*m_dataSet);
    // The row-header item appears only for a grid, when rowHeaderMode, resolved against the
    // SetFixedCol default, turns it on.
    const bool rowHeader = m_grid && controls::TVekoCompConfig::GetConfig_OnOffAuto(
                                         rowHeaderMode, controls::VekoCompConfig().xDBFieldsCfg.SetFixedCol);
    m_list.Load(*m_target, rowHeader);
    fillList();
    // The first item, then the grid's selected column.
    int first = 0;
    if (m_grid && m_grid->currentIndex().isValid()) {
        const int visual = m_grid->horizontalHeader()->visualIndex(m_grid->currentIndex().column());
        // Example: with one special item (SpecialCount 1) and the grid's current column at visual
        // position 2, list item 3 is selected; a position past the list's end keeps item 0.
        if (visual >= 0 && visual + m_list.SpecialCount() < m_list.Count())
            first = visual + m_list.SpecialCount();
    }
    // Empty callbacks: there are no edits yet, so nothing needs asking. m_filling keeps
    // setCurrentRow from calling SelectItem again.
    m_list.Select(first, {}, {});
    m_filling = true;
    lbLabels->setCurrentRow(first);
    m_filling = false;
    showProperties();
}

TxDBFieldsForm::~TxDBFieldsForm() = default;

void TxDBFieldsForm::build() {
    auto* listLabel = new QLabel(tr("List of fields:"), this);
    auto* list = new FieldsListWidget(this);
    lbLabels = list;
    lbLabels->setObjectName(QStringLiteral("lbLabels"));
    lbLabels->setAccessibleName(listLabel->text());
    lbLabels->setToolTip(tr("Fields visibility and properties"));
    lbLabels->setDragDropMode(QAbstractItemView::InternalMove);
    listLabel->setBuddy(lbLabels);
    list->OnMoveKey = [this](int step) { MoveSelected(step); };
    list->OnDrop = [this](int from, int to) { DropOn(from, to); };
    // Drops onto the special items at the top are refused, so the row-header item stays first.
    list->AcceptsDrop = [this](int row) { return row >= m_list.SpecialCount(); };
    btUp = button(QString(), this, tr("Move selected field up"));
    btUp->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    btDown = button(QString(), this, tr("Move selected field down"));
    btDown->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    btAll = button(tr("All"), this, tr("Select or unselect all fields."));
    // Only grid columns can be reordered; the "Set default properties" link below is grid-only
    // too.
    const bool movable = m_grid != nullptr;
    btUp->setEnabled(movable);
    btDown->setEnabled(movable);

    // The blank title is replaced with the shown item's caption in showProperties.
    gb = new QGroupBox(QStringLiteral(" "), this);
    btFont = button(tr("Font"), gb, tr("Font size and color"));
    lColor = new QLabel(tr("Column color:"), gb);
    cbColor = new TxColorBox(tr("Default"), gb);
    cbColor->setAccessibleName(lColor->text());
    cbColor->setToolTip(tr("Background color"));
    auto* align = new QGroupBox(tr(" Alignment: "), gb);
    rbLeft = new QRadioButton(tr("Left"), align);
    rbRight = new QRadioButton(tr("Right"), align);
    rbCenter = new QRadioButton(tr("Center"), align);
    auto* alignLayout = new QHBoxLayout(align);
    for (QRadioButton* r : {rbLeft, rbRight, rbCenter})
        alignLayout->addWidget(r);
    auto* lCaption = new QLabel(tr("Caption:"), gb);
    eCaption = new QLineEdit(gb);
    eCaption->setAccessibleName(lCaption->text());
    auto* lWidth = new QLabel(tr("Size:"), gb);
    enWidth = new QSpinBox(gb);
    enWidth->setRange(0, 9999);
    enWidth->setAccessibleName(lWidth->text());
    enWidth->setToolTip(tr("Column width for export"));
    lFormat = new QLabel(tr("Format:"), gb);
    cbFormat = new QComboBox(gb);
    cbFormat->setEditable(true);
    cbFormat->addItems(FieldDisplayFormats());
    cbFormat->setAccessibleName(lFormat->text());
    lTest = new QLabel(tr("Example text"), gb);
    lTest->setObjectName(QStringLiteral("lTest"));
    lTest->setAutoFillBackground(true);
    lTest->setFrameShape(QFrame::Box);
    lTest->setMinimumHeight(32);
    btApply = button(tr("Use"), gb, tr("Set field according selected values"));
    QFont bold = btApply->font();
    bold.setBold(true);
    btApply->setFont(bold);
    auto* props = new QGridLayout(gb);
    props->addWidget(btFont, 0, 0);
    props->addWidget(lColor, 0, 1);
    props->addWidget(cbColor, 0, 2);
    props->addWidget(align, 1, 0, 1, 3);
    props->addWidget(lCaption, 2, 0);
    props->addWidget(eCaption, 2, 1, 1, 2);
    props->addWidget(lWidth, 3, 0);
    props->addWidget(enWidth, 3, 1, 1, 2);
    props->addWidget(lFormat, 4, 0);
    props->addWidget(cbFormat, 4, 1, 1, 2);
    props->addWidget(lTest, 5, 0, 1, 3);
    props->addWidget(btApply, 6, 2);
    props->setRowStretch(7, 1);

    btDefault = DialogLink(tr("Set default properties"), this);
    btDefault->setEnabled(m_grid != nullptr);
    QPushButton* btClose = button(tr("Close"), this);
    connect(btClose, &QPushButton::clicked, this, &TxDBFieldsForm::reject);

    auto* moves = new QHBoxLayout;
    moves->addWidget(btUp);
    moves->addWidget(btDown);
    moves->addStretch(1);
    moves->addWidget(btAll);
    auto* left = new QVBoxLayout;
    left->addWidget(listLabel);
    left->addWidget(lbLabels, 1);
    left->addLayout(moves);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addWidget(gb, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btDefault);
    bottom->addStretch(1);
    bottom->addWidget(btClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);

    // Row changes made by the form are ignored; user choices go through SelectItem, which may
    // refuse and move the row back.
    const auto rowChosen = [this](int row) {
        if (!m_filling && row >= 0)
            SelectItem(row);
    };
    const auto checkChanged = [this](QListWidgetItem* item) {
        if (!m_filling)
            m_list.SetChecked(lbLabels->row(item), item->checkState() == Qt::Checked);
    };
    // The toggle raises itemChanged, which passes the new state to m_list through checkChanged.
    const auto toggleCheck = [](QListWidgetItem* item) {
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    };
    // The checks change in m_list, so the widget items are rebuilt from it.
    const auto all = [this] {
        m_list.All();
        fillList();
    };
    // The chosen font waits in m_font until UseChanges; m_fontChanged records that the column
    // should get its own font.
    const auto chooseFont = [this] {
        QFont font = m_font;
        if (ChooseFont && ChooseFont(font)) {
            m_font = font;
            m_fontChanged = true;
            changed();
        }
    };
    connect(lbLabels, &QListWidget::currentRowChanged, this, rowChosen);
    connect(lbLabels, &QListWidget::itemChanged, this, checkChanged);
    connect(lbLabels, &QListWidget::itemDoubleClicked, this, toggleCheck);
    connect(btUp, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
    connect(btDown, &QPushButton::clicked, this, [this] { MoveSelected(1); });
    connect(btAll, &QPushButton::clicked, this, all);
    connect(btFont, &QPushButton::clicked, this, chooseFont);
    cbColor->ChooseCustom = [this](const QColor& current) { return QColorDialog::getColor(current, this); };
    connect(cbColor, &TxColorBox::colorChanged, this, &TxDBFieldsForm::changed);
    for (QRadioButton* r : {rbLeft, rbRight, rbCenter})
        connect(r, &QRadioButton::toggled, this, &TxDBFieldsForm::changed);
    connect(eCaption, &QLineEdit::textEdited, this, &TxDBFieldsForm::changed);
    connect(enWidth, &QSpinBox::valueChanged, this, &TxDBFieldsForm::changed);
    connect(cbFormat, &QComboBox::editTextChanged, this, &TxDBFieldsForm::changed);
    connect(btApply, &QPushButton::clicked, this, &TxDBFieldsForm::UseChanges);
    connect(btDefault, &QPushButton::clicked, this, &TxDBFieldsForm::setDefault);
}

// Rebuilds the items from m_list while m_filling silences itemChanged and currentRowChanged. The
// current row survives the rebuild, and the first fill, with no row yet, selects the shown item.
// Row-header items are neither draggable nor upright: they are drawn in italics.
void TxDBFieldsForm::fillList() {
    m_filling = true;
    const int current = lbLabels->currentRow();
    lbLabels->clear();
    for (const TFieldsItem& each : m_list.Items()) {
        auto* item = new QListWidgetItem(each.Text, lbLabels);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                       (each.RowHeader ? Qt::NoItemFlags : Qt::ItemIsDragEnabled));
        item->setCheckState(each.Checked ? Qt::Checked : Qt::Unchecked);
        if (each.RowHeader) {
            QFont italic = lbLabels->font();
            italic.setItalic(true);
            item->setFont(italic);
        }
    }
    lbLabels->setCurrentRow(current >= 0 ? current : m_list.Shown());
    m_filling = false;
}

// m_list.Select may refuse, for example when "Use changes?" is cancelled; the widget row is then
// put back on m_list.Shown() and the properties stay. On Yes the pending edits go through
// UseChanges before switching.
bool TxDBFieldsForm::SelectItem(int item) {
    const bool selected = m_list.Select(item, AskUseChanges, [this] { UseChanges(); });
    m_filling = true;
    lbLabels->setCurrentRow(m_list.Shown());
    m_filling = false;
    if (selected)
        showProperties();
    return selected;
}

void TxDBFieldsForm::MoveSelected(int step) {
    const int from = lbLabels->currentRow();
    DropOn(from, from + step);
}

// When m_list.Move refuses, nothing changes. Otherwise the list is rebuilt and the moved item made
// current at its new row without going through SelectItem.
void TxDBFieldsForm::DropOn(int from, int to) {
    if (!m_list.Move(from, to))
        return;
    fillList();
    m_filling = true;
    lbLabels->setCurrentRow(to);
    m_filling = false;
}

int TxDBFieldsForm::shownColumn() const {
    // Turns the shown item into a position through m_list and, for a grid, into the logical
    // column, which indexes the dataset's fields; -1 when the item has no position.
    const int position = m_list.PositionOf(m_list.Shown());
    if (position < 0)
        return -1;
    return m_grid ? m_grid->horizontalHeader()->logicalIndex(position) : position;
}

db::Field* TxDBFieldsForm::shownField() const {
    const int column = shownColumn();
    // Any column outside the dataset's fields gives null, and showProperties then disables the
    // caption, width, format and alignment editors.
    return column >= 0 && m_dataSet && column < m_dataSet->fieldCount() ? m_dataSet->field(column) : nullptr;
}

Qt::Alignment TxDBFieldsForm::chosenAlignment() const {
    if (rbRight->isChecked())
        return Qt::AlignRight;
    if (rbCenter->isChecked())
        return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

void TxDBFieldsForm::showProperties() {
    const int shown = m_list.Shown();
    if (shown < 0)
        return;
    // m_filling stays set through the whole load, so the editors' signals do not call changed and
    // enable "Use".
    m_filling = true;
    gb->setTitle(QStringLiteral(" ") + m_list.Items()[std::size_t(shown)].Text + QStringLiteral(": "));
    db::Field* field = shownField();
    const bool column = m_grid && field;
    // The row header has no properties of its own here; columns have colour and font, dataset fields not.
    btFont->setEnabled(column);
    cbColor->setEnabled(column);
    const TxDBColumnLook look = column ? m_grid->ColumnLook(field->fieldName()) : TxDBColumnLook();
    cbColor->SetColor(look.Color);
    // Without an own font, the preview starts from the grid's font, or the dialog's for a dataset.
    m_font = look.OwnFont ? look.Font : (m_grid ? m_grid->font() : font());
    m_fontChanged = false;
    // The column's stored alignment wins. Without a horizontal part there, the field's alignment
    // is used, and with neither, Left is checked.
    Qt::Alignment align = look.Alignment & Qt::AlignHorizontal_Mask;
    if (!align && field)
        align = field->alignment() & Qt::AlignHorizontal_Mask;
    rbLeft->setChecked(!(align & (Qt::AlignRight | Qt::AlignHCenter)));
    rbRight->setChecked(bool(align & Qt::AlignRight));
    rbCenter->setChecked(bool(align & Qt::AlignHCenter));
    for (QRadioButton* r : {rbLeft, rbRight, rbCenter})
        r->setEnabled(field != nullptr);
    eCaption->setEnabled(field != nullptr);
    eCaption->setText(field ? (m_grid ? m_grid->GetTitleText(shownColumn()) : field->displayLabel())
                            : QString());
    enWidth->setEnabled(field != nullptr);
    enWidth->setValue(field ? field->displayWidth() : 0);
    cbFormat->setEnabled(formattable(field));
    cbFormat->setEditText(field ? field->displayFormat() : QString());
    // Disabled width and format boxes get the button colour as background so they look inactive.
    for (QWidget* box : {static_cast<QWidget*>(enWidth), static_cast<QWidget*>(cbFormat)}) {
        QPalette pal = box->palette();
        pal.setColor(QPalette::Base, palette().color(box->isEnabled() ? QPalette::Base : QPalette::Button));
        box->setPalette(pal);
    }
    btApply->setEnabled(false);
    m_list.MarkUsed();
    refreshPreview();
    m_filling = false;
}

// Marks the shown item changed in m_list and enables "Use"; edits made by the form itself return
// early through m_filling.
void TxDBFieldsForm::changed() {
    if (m_filling)
        return;
    m_list.MarkChanged();
    btApply->setEnabled(true);
    refreshPreview();
}

void TxDBFieldsForm::refreshPreview() {
    QPalette pal = lTest->palette();
    const QColor colour = cbColor->Color();
    // The preview background is the chosen colour, the base colour for "Default" (an invalid
    // colour), or the button colour when colour is not editable.
    pal.setColor(QPalette::Window, cbColor->isEnabled()
                                       ? (colour.isValid() ? colour : palette().color(QPalette::Base))
                                       : palette().color(QPalette::Button));
    lTest->setPalette(pal);
    lTest->setFont(m_font);
    lTest->setAlignment(chosenAlignment() | Qt::AlignVCenter);
}

// Colour, alignment and, only when a font was chosen, the font go into the grid's column look.
// Alignment with vertical centring, caption, width and, for formattable fields, the trimmed format
// go to the field. The grid is repainted and relaid out, and the list item and group title take
// the new caption. m_list.Select and m_list.Close call this as their callback.
void TxDBFieldsForm::UseChanges() {
    db::Field* field = shownField();
    if (field) {
        const Qt::Alignment align = chosenAlignment();
        if (m_grid) {
            TxDBColumnLook look = m_grid->ColumnLook(field->fieldName());
            look.Color = cbColor->Color();
            if (m_fontChanged) {
                look.Font = m_font;
                look.OwnFont = true;
            }
            look.Alignment = align;
            m_grid->SetColumnLook(field->fieldName(), look);
        }
        // The title of a column is its field's display label.
        field->setAlignment(align | Qt::AlignVCenter);
        field->setDisplayLabel(eCaption->text());
        field->setDisplayWidth(enWidth->value());
        if (formattable(field))
            field->setDisplayFormat(cbFormat->currentText().trimmed());
        if (m_grid) {
            m_grid->horizontalHeader()->viewport()->update();
            m_grid->viewport()->update();
            m_grid->RefreshLayout();
        }
        const int shown = m_list.Shown();
        m_filling = true;
        if (QListWidgetItem* item = lbLabels->item(shown))
            item->setText(eCaption->text());
        gb->setTitle(QStringLiteral(" ") + eCaption->text() + QStringLiteral(": "));
        m_filling = false;
    }
    m_list.MarkUsed();
    btApply->setEnabled(false);
}

// After confirmation, the configured OnSetDefaultGridColumns handler, if any, resets the grid.
// QDialog::reject is called directly, so the form's own reject does not ask about unsaved edits.
void TxDBFieldsForm::setDefault() {
    if (!m_grid || !AskQuestion || !AskQuestion(tr("Reset to default properties?")))
        return;
    // Columns come from the dataset when it opens: no recorded design-time columns to restore.
    if (const auto& onDefault = controls::VekoCompConfig().xDBFieldsCfg.OnSetDefaultGridColumns)
        onDefault(m_grid);
    QDialog::reject();
}

// The Close button, Escape and the window's close all come here; m_list.Close may ask "Use
// changes?", and a refusal keeps the dialog open.
void TxDBFieldsForm::reject() {
    if (!m_list.Close(AskUseChanges, [this] { UseChanges(); }))
        return;
    QDialog::reject();
}

// Nothing opens for a grid without an open dataset; unless a parent is given, the dialog is
// parented to the grid's window.
void ShowFieldsDialog(TxDBGrid* grid, int rowHeaderMode, QWidget* parent) {
    if (!grid || !grid->DataSet() || !grid->DataSet()->isActive())
        return;
    TxDBFieldsForm form(grid, nullptr, rowHeaderMode, parent ? parent : grid->window());
    GridDialogRunModal()(form);
}

// A dataset alone gets no row-header item and no reordering; the -1 mode is not consulted without
// a grid.
void ShowFieldsDialog(db::QueryDataSet* dataSet, QWidget* parent) {
    if (!dataSet || !dataSet->isActive())
        return;
    TxDBFieldsForm form(nullptr, dataSet, -1, parent);
    GridDialogRunModal()(form);
}

} // namespace tp::grid
