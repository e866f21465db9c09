/*
 * The properties dialog of a data grid. It builds two groups of controls, one for the table's look
 * and one for its columns, fills them from the grid, and writes each user change straight back to
 * the grid, usually followed by LookChanged so the grid repaints. The namespace flag g_filling is
 * raised while code sets the controls, and every handler checks it, so filling never writes back.
 * The hooks ChooseFont, ChooseColor and AskQuestion, and the colour boxes' ChooseCustom, stand
 * between the form and its dialogs. ShowGridProperties creates the form and runs it through the
 * replaceable GridDialogRunModal.
 */
#include "xDBGridPropsForm.h"

#include "QueryDataSet.h"
#include "VekoCompGlobalCfg.h"
#include "xDBFieldsForm.h"
#include "xDBGrid.h"
#include "xDBGridCellParamsForm.h"
#include "xDBGridColorBox.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tp::grid {

namespace {

// Raised while a grid dialog fills its own controls, so that their change events do not write back.
bool g_filling = false;

// The line colour box shows this light grey for the grid's default line.
const QColor kDefaultLineColour(0xF0, 0xF0, 0xF0);

// Auto-default is turned off so that a focused button does not become the dialog's default button
// for Enter. With an empty caption the accessible name and tooltip are empty too, so callers such
// as the gradient panels set a name afterwards.
QPushButton* button(const QString& caption, QWidget* parent, const QString& hint = QString()) {
    auto* b = new QPushButton(caption, parent);
    b->setAutoDefault(false);
    b->setAccessibleName(caption);
    b->setToolTip(hint);
    return b;
}

// The range is inclusive at both ends, and the box is named after the label text its caller passes
// in.
QSpinBox* numberBox(const QString& name, int low, int high, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setRange(low, high);
    box->setAccessibleName(name);
    return box;
}

} // namespace

// The hooks are set before build, but the handlers read them only when clicked, so a caller can
// still replace them after construction.
TxDBGridPropsForm::TxDBGridPropsForm(TxDBGrid& grid, bool showColumns, bool showCellConditions,
                                     bool showFilterOptions, bool showStyles, QWidget* parent)
    : TxDBDlgBaseForm(parent), m_grid(grid) {
    setObjectName(QStringLiteral("xDBGridPropsForm"));
    setWindowTitle(tr("Table properties"));
    setMinimumSize(640, 440);
    // Returns true only when the user confirmed the dialog, and only then overwrites the font
    // passed in.
    ChooseFont = [this](QFont& font) {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, font, this);
        if (ok)
            font = chosen;
        return ok;
    };
    // A cancelled colour dialog gives an invalid QColor, which the callers treat as no choice.
    ChooseColor = [this](const QColor& current) { return QColorDialog::getColor(current, this); };
    AskQuestion = [this](const QString& question) {
        return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
    // build must run first because FillControls writes into the controls it creates. FillControls
    // raises g_filling, so the handlers connected in build do not write back while it fills.
    build(showColumns, showCellConditions, showFilterOptions, showStyles);
    FillControls();
}

void TxDBGridPropsForm::build(bool showColumns, bool showCellConditions, bool showFilterOptions,
                              bool showStyles) {
    // The Hide flags of the global configuration hide options even where the show parameters ask
    // for them.
    const controls::TxDBGridPropsCfg& cfg = controls::VekoCompConfig().xDBGridPropsCfg;
    auto* look = new QGroupBox(tr(" Table look: "), this);
    auto* lookLayout = new QGridLayout(look);
    int row = 0;
    // Puts the check in column 0 and the colour box in column 1 of the current row, names the box
    // after the check, then moves to the next row through the captured row counter.
    const auto colourRow = [&](QCheckBox* check, TxColorBox* box) {
        box->setAccessibleName(check->text());
        lookLayout->addWidget(check, row, 0);
        lookLayout->addWidget(box, row, 1);
        ++row;
    };
    chRowLines = new QCheckBox(tr("Show horizontal lines"), look);
    lookLayout->addWidget(chRowLines, row++, 0, 1, 2);
    chRowLineDot = new QCheckBox(tr("Dotted line"), look);
    cbColorDataLine = new TxColorBox(tr("None"), look);
    colourRow(chRowLineDot, cbColorDataLine);
    // Replaces the name colourRow gave, because "Dotted line" does not describe the colour box.
    cbColorDataLine->setAccessibleName(tr("Line color"));
    chColorActiveRow = new QCheckBox(tr("Colored active row"), look);
    cbColorActiveRow = new TxColorBox(tr("None"), look);
    colourRow(chColorActiveRow, cbColorActiveRow);
    chActiveRowGradient = new QCheckBox(tr("Color gradient"), look);
    // Right-aligned on its own row so it sits under the active row option it belongs to.
    lookLayout->addWidget(chActiveRowGradient, row++, 0, 1, 2, Qt::AlignRight);
    chColoredOdd = new QCheckBox(tr("Colored even rows"), look);
    cbColorOdd = new TxColorBox(tr("None"), look);
    colourRow(chColoredOdd, cbColorOdd);
    chFontFiltered = new QCheckBox(tr("Filtered record font"), look);
    cbColorFiltered = new TxColorBox(tr("None"), look);
    colourRow(chFontFiltered, cbColorFiltered);
    chGradient = new QCheckBox(tr("Use gradient for title"), look);
    lookLayout->addWidget(chGradient, row++, 0, 1, 2);
    pGradFrom = button(QString(), look);
    pGradFrom->setAccessibleName(tr("Title gradient from"));
    pGradTo = button(QString(), look);
    pGradTo->setAccessibleName(tr("Title gradient to"));
    auto* gradient = new QHBoxLayout;
    gradient->addWidget(pGradFrom, 1);
    gradient->addWidget(new QLabel(tr("from - to"), look), 0, Qt::AlignCenter);
    gradient->addWidget(pGradTo, 1);
    lookLayout->addLayout(gradient, row++, 0, 1, 2);
    chTitleFilterBtn = new QCheckBox(tr("Show filter buttons in title row"), look);
    // Shown only when both the caller's showFilterOptions and the configuration allow it.
    chTitleFilterBtn->setVisible(showFilterOptions && !cfg.HideTitleFilterBtn);
    lookLayout->addWidget(chTitleFilterBtn, row++, 0, 1, 2);
    chTitleFilterBar = new QCheckBox(tr("Show text filter in the header"), look);
    chTitleFilterBar->setVisible(showFilterOptions && !cfg.HideTitleFilterText);
    lookLayout->addWidget(chTitleFilterBar, row++, 0, 1, 2);
    chFilterPanel = new QCheckBox(tr("Show footer with filter conditions"), look);
    chFilterPanel->setVisible(showFilterOptions);
    lookLayout->addWidget(chFilterPanel, row++, 0, 1, 2);
    chColorRec = new QCheckBox(tr("Highlight records according data"), look);
    btColorRec = DialogLink(tr("Set conditions..."), look);
    chColorRec->setVisible(showCellConditions && !cfg.HideCellParams);
    // isVisibleTo(this) reads the check's visibility relative to the form, which holds before the
    // form is shown, when isVisible would still be false.
    btColorRec->setVisible(chColorRec->isVisibleTo(this));
    lookLayout->addWidget(chColorRec, row, 0);
    lookLayout->addWidget(btColorRec, row++, 1, Qt::AlignLeft);
    auto* fonts = new QHBoxLayout;
    QPushButton* btFont = button(tr("Text font"), look, tr("Font size and color"));
    QPushButton* btFontTitle = button(tr("Title row font"), look);
    fonts->addWidget(btFont);
    fonts->addWidget(btFontTitle);
    lookLayout->addLayout(fonts, row++, 0, 1, 2);
    lRowLines = new QLabel(tr("Data row height:"), look);
    eRowLines = numberBox(lRowLines->text(), 1, 10, look);
    lookLayout->addWidget(lRowLines, row, 0);
    lookLayout->addWidget(eRowLines, row++, 1);
    auto* lTitleLines = new QLabel(tr("Title row height:"), look);
    eTitleLines = numberBox(lTitleLines->text(), 1, 5, look);
    lookLayout->addWidget(lTitleLines, row, 0);
    lookLayout->addWidget(eTitleLines, row++, 1);
    auto* lStyle = new QLabel(tr("Set colors from style:"), look);
    cbStyle = new QComboBox(look);
    cbStyle->setAccessibleName(lStyle->text());
    cbStyle->addItems(controls::GridLookStyleNames());
    lStyle->setVisible(showStyles && !cfg.HideGridStyles);
    // Follows the label's visibility, so the style label and its combo are shown or hidden
    // together.
    cbStyle->setVisible(lStyle->isVisibleTo(this));
    lookLayout->addWidget(lStyle, row, 0);
    lookLayout->addWidget(cbStyle, row++, 1);
    auto* lBk = new QLabel(tr("Background color:"), look);
    cbBkColor = new TxColorBox(tr("None"), look);
    cbBkColor->setAccessibleName(lBk->text());
    lookLayout->addWidget(lBk, row, 0);
    lookLayout->addWidget(cbBkColor, row++, 1);
    // The stretch on the row after the last control pushes every row to the top of the group.
    lookLayout->setRowStretch(row, 1);

    auto* columns = new QGroupBox(tr(" Table columns: "), this);
    // When hidden, the group's controls are still built and filled, so FillControls and the
    // handlers need no check for this case.
    columns->setVisible(showColumns);
    auto* colLayout = new QVBoxLayout(columns);
    colLayout->addWidget(new QLabel(tr("Fit columns to window:"), columns));
    cbAutoWidth = new QCheckBox(tr("Automatic columns width"), columns);
    cbSameWidth = new QCheckBox(tr("Same width"), columns);
    colLayout->addWidget(cbAutoWidth);
    colLayout->addWidget(cbSameWidth);
    QPushButton* btWidthData = button(tr("Width according data length"), columns);
    QPushButton* btWidthDef = button(tr("Set default width"), columns);
    QPushButton* btColumn = button(tr("Edit columns..."), columns);
    colLayout->addWidget(btWidthData);
    colLayout->addWidget(btWidthDef);
    colLayout->addWidget(btColumn);
    colLayout->addWidget(new QLabel(tr("Freeze columns:"), columns));
    auto* frozen = new QGridLayout;
    auto* lCount = new QLabel(tr("Count:"), columns);
    eFixedCols = numberBox(lCount->text(), 0, 10, columns);
    auto* lFixedColour = new QLabel(tr("Color:"), columns);
    cbColorFixedCol = new TxColorBox(tr("None"), columns);
    cbColorFixedCol->setAccessibleName(tr("Frozen columns color"));
    frozen->addWidget(lCount, 0, 0);
    frozen->addWidget(eFixedCols, 0, 1);
    frozen->addWidget(lFixedColour, 1, 0);
    frozen->addWidget(cbColorFixedCol, 1, 1);
    colLayout->addLayout(frozen);
    chShowMemoContent = new QCheckBox(tr("Show memo preview"), columns);
    colLayout->addWidget(chShowMemoContent);
    colLayout->addStretch(1);

    QPushButton* btDefault = DialogLink(tr("Set default properties"), this);
    QPushButton* btClose = button(tr("Close"), this, tr("Close form"));
    connect(btClose, &QPushButton::clicked, this, &QDialog::reject); // Escape closes as well

    auto* boxes = new QHBoxLayout;
    // Stretch factors 3 and 2 give the look group three fifths of the width.
    boxes->addWidget(look, 3);
    boxes->addWidget(columns, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btDefault);
    bottom->addStretch(1);
    bottom->addWidget(btClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(boxes, 1);
    layout->addLayout(bottom);

    // The lambdas below reach the grid through g rather than through this.
    TxDBGrid& g = m_grid;
    // Any of the three line controls makes lineChanged recompute all three line properties from
    // the controls together.
    connect(chRowLines, &QCheckBox::toggled, this, [this] { lineChanged(); });
    connect(chRowLineDot, &QCheckBox::toggled, this, [this] { lineChanged(); });
    connect(cbColorDataLine, &TxColorBox::colorChanged, this, [this] { lineChanged(); });
    // The argument tells activeRowChanged which control moved: true for the check, false for the
    // colour box.
    connect(chColorActiveRow, &QCheckBox::toggled, this, [this] { activeRowChanged(true); });
    connect(cbColorActiveRow, &TxColorBox::colorChanged, this, [this] { activeRowChanged(false); });
    connect(chActiveRowGradient, &QCheckBox::toggled, this,
            [this, &g](bool on) { apply([&] { g.OptionsEx2.Appearance.ActiveRowGradient = on; }); });
    connect(chColoredOdd, &QCheckBox::toggled, this, [this] { oddChanged(); });
    connect(cbColorOdd, &TxColorBox::colorChanged, this, [this] { oddChanged(); });
    connect(chFontFiltered, &QCheckBox::toggled, this, [this] { filteredChanged(true); });
    connect(cbColorFiltered, &TxColorBox::colorChanged, this, [this] { filteredChanged(false); });
    // Checking picks the gradient style, and unchecking always sets the themed style, whatever
    // style was in use before.
    const auto gradientTitles = [this, &g](bool on) {
        apply([&] {
            g.DrawingStyle =
                on ? controls::TGridDrawingStyle::gdsGradient : controls::TGridDrawingStyle::gdsThemed;
        });
    };
    connect(chGradient, &QCheckBox::toggled, this, gradientTitles);
    connect(pGradFrom, &QPushButton::clicked, this, [this] { gradientPanelClick(true); });
    connect(pGradTo, &QPushButton::clicked, this, [this] { gradientPanelClick(false); });
    connect(chTitleFilterBtn, &QCheckBox::toggled, this,
            [this, &g](bool on) { apply([&] { g.OptionsEx2.Filters.FunnelBtn = on; }); });
    connect(chTitleFilterBar, &QCheckBox::toggled, this,
            [this, &g](bool on) { apply([&] { g.OptionsEx2.Filters.TextBar = on; }); });
    connect(chFilterPanel, &QCheckBox::toggled, this,
            [this, &g](bool on) { apply([&] { g.OptionsEx2.Filters.FilterPanel = on; }); });
    connect(chColorRec, &QCheckBox::toggled, this,
            [this, &g](bool on) { apply([&] { g.CellParamsCondList.Active = on; }); });
    connect(btColorRec, &QPushButton::clicked, this, &TxDBGridPropsForm::setConditions);
    const auto textFont = [this, &g] {
        QFont font = g.font();
        // With no ChooseFont hook, or when the user cancels, the font is left unchanged.
        if (ChooseFont && ChooseFont(font))
            g.SetGridFont(font);
    };
    const auto titleFont = [this, &g] {
        QFont font = g.TitleFont();
        if (ChooseFont && ChooseFont(font))
            g.SetTitleFont(font);
    };
    connect(btFont, &QPushButton::clicked, this, textFont);
    connect(btFontTitle, &QPushButton::clicked, this, titleFont);
    // valueChanged also fires when FillControls calls setValue, and apply drops that change
    // because g_filling is raised.
    connect(eRowLines, &QSpinBox::valueChanged, this,
            [this, &g](int lines) { apply([&] { g.RowLines = lines; }); });
    connect(eTitleLines, &QSpinBox::valueChanged, this,
            [this, &g](int lines) { apply([&] { g.TitleLines = lines; }); });
    // Forces the gradient drawing style before applying the chosen look, then refills every
    // control because the style changes many colours at once. activated fires only on a user
    // choice, so FillControls' setCurrentIndex does not trigger this.
    const auto lookStyle = [this, &g](int index) {
        apply([&] {
            g.DrawingStyle = controls::TGridDrawingStyle::gdsGradient;
            g.SetGridLookStyle(controls::TGridLookStyles(index));
        });
        FillControls();
    };
    connect(cbStyle, &QComboBox::activated, this, lookStyle);
    connect(cbBkColor, &TxColorBox::colorChanged, this,
            [this, &g](const QColor& color) { apply([&] { g.SetBackgroundColor(color); }); });
    // Both width checks share widthModeChanged, which keeps them from being checked at the same
    // time.
    connect(cbAutoWidth, &QCheckBox::toggled, this, [this] { widthModeChanged(cbAutoWidth); });
    connect(cbSameWidth, &QCheckBox::toggled, this, [this] { widthModeChanged(cbSameWidth); });
    // Calls the grid directly, not through apply, so no LookChanged follows and g_filling does not
    // block it.
    connect(btWidthData, &QPushButton::clicked, this,
            [&g] { g.SetColumnWidthMode(TColumnWidth::cwDataLabelWidth); });
    // The grid keeps no recorded widths of design-time columns, so default widths are all there is to
    // restore.
    connect(btWidthDef, &QPushButton::clicked, this,
            [&g] { g.SetColumnWidthMode(TColumnWidth::cwDefaultWidth); });
    connect(btColumn, &QPushButton::clicked, this, &TxDBGridPropsForm::editColumns);
    connect(eFixedCols, &QSpinBox::valueChanged, this,
            [this, &g](int count) { apply([&] { g.OptionsEx2.FixedCell.FixedCols = count; }); });
    connect(cbColorFixedCol, &TxColorBox::colorChanged, this,
            [this, &g](const QColor& color) { apply([&] { g.FixedColColor = color; }); });
    // The row height controls are shown only while the grid shows memo content, read back from the
    // grid after the change.
    const auto memoPreview = [this, &g](bool on) {
        apply([&] { g.Memo = on ? TOptionsBlobType::obtContent : TOptionsBlobType::obtGlyph; });
        lRowLines->setVisible(g.ShowsMemoContent());
        eRowLines->setVisible(g.ShowsMemoContent());
    };
    connect(chShowMemoContent, &QCheckBox::toggled, this, memoPreview);
    connect(btDefault, &QPushButton::clicked, this, &TxDBGridPropsForm::setDefault);
    // With no ChooseColor hook, a colour box's custom choice gives an invalid colour.
    const auto customColour = [this](const QColor& current) {
        return ChooseColor ? ChooseColor(current) : QColor();
    };
    // findChildren searches recursively by default, so this reaches the boxes inside both group
    // boxes.
    for (TxColorBox* box : findChildren<TxColorBox*>())
        box->ChooseCustom = customColour;
}

// Runs one change on the grid and then LookChanged. While g_filling is raised it does nothing: for
// example, FillControls setting eRowLines to 3 fires valueChanged, and that call returns here
// without touching the grid.
void TxDBGridPropsForm::apply(const std::function<void()>& change) {
    if (g_filling)
        return;
    change();
    m_grid.LookChanged();
}

// fillColours sets the checks before enableColourControls reads them, so this order must hold. The
// cbStyle index is the enum value cast to int, the same mapping lookStyle uses to convert back.
void TxDBGridPropsForm::FillControls() {
    g_filling = true;
    const TxDBGrid& g = m_grid;
    cbStyle->setCurrentIndex(int(g.GridLookStyle));
    chRowLines->setChecked(g.ShowRowLines);
    chRowLineDot->setChecked(g.DataRowLineStyle == Qt::DotLine);
    chColorRec->setChecked(g.CellParamsCondList.Active);
    eRowLines->setValue(g.RowLines);
    eTitleLines->setValue(g.TitleLines);
    eFixedCols->setValue(g.OptionsEx2.FixedCell.FixedCols);
    chShowMemoContent->setChecked(g.ShowsMemoContent());
    lRowLines->setVisible(g.ShowsMemoContent());
    eRowLines->setVisible(g.ShowsMemoContent());
    fillColours();
    cbAutoWidth->setChecked(g.ColumnWidthMode() == TColumnWidth::cwAutoWidth);
    cbSameWidth->setChecked(g.ColumnWidthMode() == TColumnWidth::cwSameWidth);
    enableColourControls();
    g_filling = false;
}

// The colour boxes show an invalid colour as None, and several grid colours use an invalid colour
// to mean the grid's own default.
void TxDBGridPropsForm::fillColours() {
    const TxDBGrid& g = m_grid;
    // The grid's default line, an invalid colour, is shown as the light grey, and lineChanged maps
    // that grey back to invalid.
    cbColorDataLine->SetColor(g.DataRowLineColor.isValid() ? g.DataRowLineColor : kDefaultLineColour);
    // The check mirrors whether the grid has an active row colour at all.
    chColorActiveRow->setChecked(g.ColorActiveRow.isValid());
    cbColorActiveRow->SetColor(g.ColorActiveRow);
    chActiveRowGradient->setChecked(g.OptionsEx2.Appearance.ActiveRowGradient);
    chColoredOdd->setChecked(g.OptionsEx2.Appearance.DrawColoredRow);
    cbColorOdd->SetColor(g.ColorOddRow);
    chFontFiltered->setChecked(g.FontColorFiltered.isValid());
    cbColorFiltered->SetColor(g.FontColorFiltered);
    chGradient->setChecked(g.DrawingStyle == controls::TGridDrawingStyle::gdsGradient);
    showPanelColour(pGradFrom, g.GradientStartColor);
    showPanelColour(pGradTo, g.GradientEndColor);
    chTitleFilterBtn->setChecked(g.OptionsEx2.Filters.FunnelBtn);
    chTitleFilterBar->setChecked(g.OptionsEx2.Filters.TextBar);
    chFilterPanel->setChecked(g.OptionsEx2.Filters.FilterPanel);
    cbColorFixedCol->SetColor(g.FixedColColor);
    const QColor background = g.BackgroundColor();
    // A background equal to the palette's Base colour is shown as None, as if no colour were set.
    cbBkColor->SetColor(background == palette().color(QPalette::Base) ? QColor() : background);
}

// The gradient option makes sense only with a coloured active row, and the odd-row colour only
// when coloured rows are on.
void TxDBGridPropsForm::enableColourControls() {
    chActiveRowGradient->setEnabled(chColorActiveRow->isChecked());
    cbColorOdd->setEnabled(chColoredOdd->isChecked());
}

// A 48×14 swatch becomes the button's icon. An invalid colour fills it with the button colour, so
// the panel looks blank.
void TxDBGridPropsForm::showPanelColour(QPushButton* panel, const QColor& color) {
    QPixmap pm(48, 14);
    pm.fill(color.isValid() ? color : palette().color(QPalette::Button));
    panel->setIcon(QIcon(pm));
    panel->setIconSize(pm.size());
}

// Example: dotted unchecked and a colour of F0F0F0 store an invalid colour, meaning the grid's
// default line, while dotted with the same grey stores the grey explicitly.
void TxDBGridPropsForm::lineChanged() {
    apply([this] {
        const bool dotted = chRowLineDot->isChecked();
        m_grid.ShowRowLines = chRowLines->isChecked();
        m_grid.DataRowLineStyle = dotted ? Qt::DotLine : Qt::SolidLine;
        const QColor colour = cbColorDataLine->Color();
        // A solid line in the default grey is the grid's own line.
        m_grid.DataRowLineColor =
            !dotted && colour.isValid() && colour.rgb() == kDefaultLineColour.rgb() ? QColor() : colour;
    });
}

// Keeps the check and the colour box in step while g_filling is raised, so their own signals
// return at once, then applies the box's colour. Checking with the box on None fills in the
// tooltip base colour, and the grid takes it. Picking None in the box clears the check, and the
// grid gets an invalid colour.
void TxDBGridPropsForm::activeRowChanged(bool fromCheck) {
    if (g_filling)
        return;
    // Raised here so that setting the partner control does not call back into this method.
    g_filling = true;
    if (fromCheck) {
        if (!chColorActiveRow->isChecked())
            cbColorActiveRow->SetColor(QColor());
        else if (!cbColorActiveRow->Color().isValid())
            cbColorActiveRow->SetColor(palette().color(QPalette::ToolTipBase)); // clInfoBk
    } else {
        chColorActiveRow->setChecked(cbColorActiveRow->Color().isValid());
    }
    g_filling = false;
    // apply runs only after g_filling is lowered again, otherwise it would drop the change.
    apply([this] { m_grid.ColorActiveRow = cbColorActiveRow->Color(); });
    enableColourControls();
}

// Works like activeRowChanged, with navy as the colour filled in when the check is turned on with
// no colour chosen.
void TxDBGridPropsForm::filteredChanged(bool fromCheck) {
    if (g_filling)
        return;
    g_filling = true;
    if (fromCheck) {
        if (!chFontFiltered->isChecked())
            cbColorFiltered->SetColor(QColor());
        else if (!cbColorFiltered->Color().isValid())
            cbColorFiltered->SetColor(QColor(0, 0, 0x80)); // clNavy
    } else {
        chFontFiltered->setChecked(cbColorFiltered->Color().isValid());
    }
    g_filling = false;
    apply([this] { m_grid.FontColorFiltered = cbColorFiltered->Color(); });
}

// An invalid colour in the box leaves the grid's previous odd-row colour in place, so only the
// on/off flag changes.
void TxDBGridPropsForm::oddChanged() {
    apply([this] {
        m_grid.OptionsEx2.Appearance.DrawColoredRow = chColoredOdd->isChecked();
        if (cbColorOdd->Color().isValid())
            m_grid.ColorOddRow = cbColorOdd->Color();
    });
    enableColourControls();
}

// Checking a box sets its mode, and unchecking sets cwNone. Both checks are then reread from the
// grid under g_filling. Example: with auto width checked, checking same width sets cwSameWidth,
// and the auto check is cleared without its handler acting.
void TxDBGridPropsForm::widthModeChanged(QCheckBox* sender) {
    if (g_filling)
        return;
    // Not routed through apply, so the check of g_filling above is needed and no LookChanged
    // follows.
    const TColumnWidth on = sender == cbAutoWidth ? TColumnWidth::cwAutoWidth : TColumnWidth::cwSameWidth;
    m_grid.SetColumnWidthMode(sender->isChecked() ? on : TColumnWidth::cwNone);
    g_filling = true;
    cbAutoWidth->setChecked(m_grid.ColumnWidthMode() == TColumnWidth::cwAutoWidth);
    cbSameWidth->setChecked(m_grid.ColumnWidthMode() == TColumnWidth::cwSameWidth);
    g_filling = false;
}

void TxDBGridPropsForm::gradientPanelClick(bool start) {
    // target refers into the grid, so the assignment below writes the grid's colour directly.
    QColor& target = start ? m_grid.GradientStartColor : m_grid.GradientEndColor;
    const QColor chosen = ChooseColor ? ChooseColor(target) : QColor();
    // A cancelled dialog or a missing hook leaves the colour and the panel unchanged.
    if (!chosen.isValid())
        return;
    target = chosen;
    showPanelColour(start ? pGradFrom : pGradTo, chosen);
    m_grid.LookChanged();
}

void TxDBGridPropsForm::editColumns() {
    // Column editing is offered only while the grid is active.
    if (!m_grid.IsActive())
        return;
    TxDBFieldsForm form(&m_grid, nullptr, 0, this);
    RunModal(form);
}

// Runs only on an open dataset. Each field is offered as a pair of its grid title and its field
// name, in field order.
void TxDBGridPropsForm::setConditions() {
    db::QueryDataSet* ds = m_grid.DataSet();
    if (!ds || !ds->isActive())
        return;
    TCellCondTable::OfferedFields fields;
    for (int c = 0; c < ds->fieldCount(); ++c)
        fields.append({m_grid.GetTitleText(c), ds->field(c)->fieldName()});
    TxDBGridCellParamsForm form(m_grid.CellParamsCondList, *ds, fields, 0, this);
    RunModal(form);
    // The dialog may switch the conditions on or off, so the check is resynced without writing
    // back before the grid repaints.
    g_filling = true;
    chColorRec->setChecked(m_grid.CellParamsCondList.Active);
    g_filling = false;
    m_grid.LookChanged();
}

void TxDBGridPropsForm::setDefault() {
    // With no AskQuestion hook nothing is reset.
    if (!AskQuestion || !AskQuestion(tr("Reset to default properties?")))
        return;
    // The program's grids take their columns from the dataset when it opens: there are no recorded
    // design-time columns to restore and no settings controller stores a grid layout.
    if (const auto& onDefault = controls::VekoCompConfig().xDBFieldsCfg.OnSetDefaultGridColumns)
        onDefault(&m_grid);
    // The form closes with accept whether or not a default-columns handler is configured.
    accept();
}

// A null grid does nothing. Without a parent, the form is parented to the grid's window.
void ShowGridProperties(TxDBGrid* grid, bool showColumns, bool showCellConditions, bool showFilterOptions,
                        bool showStyles, QWidget* parent) {
    if (!grid)
        return;
    TxDBGridPropsForm form(*grid, showColumns, showCellConditions, showFilterOptions, showStyles,
                           parent ? parent : grid->window());
    GridDialogRunModal()(form);
}

// One static function object, returned by reference so callers can reassign it. Each later
// ShowGridProperties call then runs its form through the replacement, and the default is exec.
std::function<int(QDialog&)>& GridDialogRunModal() {
    static std::function<int(QDialog&)> run = [](QDialog& window) { return window.exec(); };
    return run;
}

} // namespace tp::grid
