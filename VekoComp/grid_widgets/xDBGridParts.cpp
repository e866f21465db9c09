/*
 * Provides the pieces the data grid draws with: a filter text box for the title bar, the title row
 * with its funnel buttons and filter boxes, the record indicator column, the footer row and the
 * cell delegate. Each piece keeps a pointer to its TxDBGrid and reads the grid's options, column
 * fields and looks on every layout or paint. The title row rebuilds its per-column controls only
 * when a key of filter flags and field names changes, and it lays them out again on every resize,
 * move or geometry change. Its height is split into the title and an optional filter bar above or
 * below it. Filter boxes report Enter, Escape and moves through callbacks that the title row wires
 * to the grid.
 */
#include "xDBGridParts.h"

#include "DataSetModel.h"
#include "Field.h"
#include "QueryDataSet.h"
#include "VekoCompGlobalCfg.h"
#include "xDBGrid.h"
#include "xDBGridGlyphs.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QToolButton>
#include <QToolTip>

namespace tp::grid {

namespace {

// The side of a funnel button in pixels. The same space is kept free at the right of a title that
// has a funnel.
constexpr int kFunnelSize = 16;

// Reads "field=hint" lines and returns the hint of the first line whose name matches
// case-insensitively. The hint is not trimmed: "Name = Full name" gives " Full name". A line that
// starts with '=' never matches.
QString hintOfField(const QStringList& hints, const QString& fieldName) {
    for (const QString& line : hints) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).trimmed().compare(fieldName, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

} // namespace

// ------------------------------------------------------------------------------------------------ filter box

TxComboBoxExFilter::TxComboBoxExFilter(int column, QWidget* parent) : TxComboBoxEx(parent), m_column(column) {
    // With click focus only, tabbing through the grid does not land in the boxes.
    setFocusPolicy(Qt::ClickFocus);
    if (QLineEdit* edit = lineEdit())
        edit->setClearButtonEnabled(true);
}

void TxComboBoxExFilter::SetInvalid(bool invalid) {
    QPalette pal = palette();
    // Invalid text is shown in red; otherwise the application palette's text colour is restored.
    pal.setColor(QPalette::Text, invalid ? QColor(Qt::red) : QApplication::palette().color(QPalette::Text));
    setPalette(pal);
}

void TxComboBoxExFilter::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Enter without modifiers applies the text at once instead of waiting for the timer. These
    // keys are consumed even when no callback is set.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        if (OnApply)
            OnApply(this);
        return;
    }
    if (key == Qt::Key_Escape) {
        // Escape drops the edit back to the last applied text, and step 0 returns focus to the
        // grid.
        setEditText(AppliedText);
        if (OnMove)
            OnMove(this, 0);
        return;
    }
    // Ctrl+Tab or Alt+Right moves to the next box and Alt+Left to the previous one; every other
    // key keeps the combo box's own handling.
    if ((key == Qt::Key_Tab && event->modifiers() == Qt::ControlModifier) ||
        (key == Qt::Key_Right && event->modifiers() == Qt::AltModifier)) {
        if (OnMove)
            OnMove(this, 1);
        return;
    }
    if (key == Qt::Key_Left && event->modifiers() == Qt::AltModifier) {
        if (OnMove)
            OnMove(this, -1);
        return;
    }
    TxComboBoxEx::keyPressEvent(event);
}

// ------------------------------------------------------------------------------------------------ title row

TxDBGridHeader::TxDBGridHeader(TxDBGrid* grid) : TxGridHeader(grid), m_grid(grid) {
    setObjectName(QStringLiteral("TitleRow"));
    setSectionsClickable(true);
    setHighlightSections(false);
    // The built-in sort indicator is off because paintSection draws its own arrow.
    setSortIndicatorShown(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setMouseTracking(true);
    // Controls follow every section resize and move. A change in the section count may change the
    // columns, so the rebuild key is checked then.
    connect(this, &QHeaderView::sectionResized, this, &TxDBGridHeader::LayoutControls);
    connect(this, &QHeaderView::sectionMoved, this, &TxDBGridHeader::LayoutControls);
    connect(this, &QHeaderView::geometriesChanged, this, &TxDBGridHeader::LayoutControls);
    connect(this, &QHeaderView::sectionCountChanged, this, &TxDBGridHeader::RebuildControlsIfNeeded);
}

int TxDBGridHeader::TitleHeight() const {
    // Font height times TitleLines (clamped to 1..5) plus 8, and at least 20. For example, a font
    // height of 15 with 2 lines gives 38.
    return std::max(20, fontMetrics().height() * std::clamp(m_grid->TitleLines, 1, 5) + 8);
}

int TxDBGridHeader::BarHeight() const {
    // Without a text bar the height is 0. Otherwise it is the font height plus 8 plus twice the
    // margin (clamped to 0..20); a font height of 15 with margin 1 gives 25.
    if (!m_grid->OptionsEx2.Filters.TextBar)
        return 0;
    const int margin = std::clamp(m_grid->OptionsEx2.Filters.TextMarginY, 0, 20);
    return fontMetrics().height() + 8 + 2 * margin;
}

QRect TxDBGridHeader::TitleRect(const QRect& section) const {
    const int bar = BarHeight();
    QRect r = section;
    r.setHeight(TitleHeight());
    // The title is moved below the bar only in the top layout; otherwise it stays on top and the
    // bar lies beneath it.
    if (bar > 0 && m_grid->OptionsEx2.Filters.TextBarTopLayout)
        r.moveTop(section.top() + bar);
    return r;
}

QSize TxDBGridHeader::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    // The header is exactly as tall as the title plus the bar.
    size.setHeight(TitleHeight() + BarHeight());
    return size;
}

QToolButton* TxDBGridHeader::FunnelButton(int column) const {
    // Returns null for an index out of range and for a column without a funnel.
    return column >= 0 && column < m_funnels.size() ? m_funnels[column] : nullptr;
}

TxComboBoxExFilter* TxDBGridHeader::FilterBox(int column) const {
    return column >= 0 && column < m_boxes.size() ? m_boxes[column] : nullptr;
}

QStringList TxDBGridHeader::ControlsKey() const {
    const TOptionsFiltersEx& filters = m_grid->OptionsEx2.Filters;
    // The key holds the funnel and text bar flags followed by each column's field name (empty for
    // no field). Any difference from m_builtFor means a rebuild.
    QStringList names{QStringLiteral("%1%2").arg(filters.FunnelBtn).arg(filters.TextBar)};
    for (int c = 0; c < count(); ++c) {
        const db::Field* field = m_grid->ColumnField(c);
        names << (field ? field->fieldName() : QString());
    }
    return names;
}

void TxDBGridHeader::RebuildControlsIfNeeded() {
    if (ControlsKey() != m_builtFor)
        RebuildControls();
}

void TxDBGridHeader::RebuildControls() {
    // Boxes keep their typed texts over a rebuild of the same columns.
    QStringList typed;
    // The applied text, not the text being edited, is saved by position, so the new box c gets the
    // text of the old box c.
    for (TxComboBoxExFilter* box : m_boxes)
        typed << (box ? box->AppliedText : QString());
    // Both lists hold one entry per column, null where a column has no control, so their indexes
    // stay equal to column indexes.
    qDeleteAll(m_funnels);
    qDeleteAll(m_boxes);
    m_funnels.clear();
    m_boxes.clear();
    m_builtFor = ControlsKey();
    const TOptionsFiltersEx& filters = m_grid->OptionsEx2.Filters;
    for (int c = 0; c < count(); ++c) {
        QToolButton* funnel = nullptr;
        TxComboBoxExFilter* box = nullptr;
        const QString title = m_grid->GetTitleText(c);
        // A funnel needs FunnelBtn and a filterable column; a text box needs TextBar and
        // CanFilterColumn with true.
        if (filters.FunnelBtn && m_grid->CanFilterColumn(c)) {
            funnel = new QToolButton(viewport());
            funnel->setObjectName(QStringLiteral("Funnel_%1").arg(c));
            funnel->setAutoRaise(true);
            funnel->setFocusPolicy(Qt::NoFocus);
            funnel->setIconSize(QSize(12, 12));
            funnel->setAccessibleName(tr("Filter %1").arg(title));
            funnel->setToolTip(tr("Filter %1").arg(title));
            connect(funnel, &QToolButton::clicked, m_grid, [this, c] { m_grid->ShowFunnelFilter(c); });
        }
        if (filters.TextBar && m_grid->CanFilterColumn(c, true)) {
            box = new TxComboBoxExFilter(c, viewport());
            box->setObjectName(QStringLiteral("FilterText_%1").arg(c));
            box->setAccessibleName(tr("Filter text %1").arg(title));
            box->SetUpdateTimerDelay(filters.SetFilterDelay);
            if (c < typed.size()) {
                box->AppliedText = typed[c];
                box->setEditText(typed[c]);
            }
            // Fires after SetFilterDelay and filters only when the trimmed text differs from the
            // applied one, so edits that only change spaces cause no refilter. Enter, through
            // OnApply, always applies.
            box->OnUpdateTimer = [this](controls::TxComboBoxEx* sender) {
                auto* b = static_cast<TxComboBoxExFilter*>(sender);
                if (b->currentText().trimmed() != b->AppliedText.trimmed())
                    m_grid->SetTextFilter(b->Column(), b->currentText(), true);
            };
            box->OnApply = [this](TxComboBoxExFilter* b) {
                m_grid->SetTextFilter(b->Column(), b->currentText(), true);
            };
            box->OnMove = [this](TxComboBoxExFilter* b, int step) {
                if (step == 0) {
                    m_grid->setFocus();
                    return;
                }
                const int n = static_cast<int>(m_boxes.size());
                // Walks the columns in the step's direction and wraps around, stopping at the
                // first column that has a box and a visible section. With n 5: column 4, step 1
                // gives 0; column 0, step -1 gives ((−1 % 5) + 5) % 5 = 4. If no column qualifies,
                // nothing moves.
                for (int i = 1; i <= n; ++i) {
                    const int c2 = ((b->Column() + step * i) % n + n) % n;
                    if (m_boxes[c2] && !isSectionHidden(c2)) {
                        m_grid->ShowTextFilter(c2);
                        return;
                    }
                }
            };
        }
        m_funnels << funnel;
        m_boxes << box;
    }
    LayoutControls();
}

void TxDBGridHeader::LayoutControls() {
    const int bar = BarHeight();
    const bool top = m_grid->OptionsEx2.Filters.TextBarTopLayout;
    // The title is offset by the bar only in the top layout. The bar starts at 0 in the top layout
    // and under the title otherwise.
    const int titleTop = bar > 0 && top ? bar : 0;
    const int barTop = top ? 0 : TitleHeight();
    const int marginX = std::clamp(m_grid->OptionsEx2.Filters.TextMarginX, 0, 20);
    const int marginY = std::clamp(m_grid->OptionsEx2.Filters.TextMarginY, 0, 20);
    // Controls of scrolling columns that slid under the frozen ones are hidden.
    const int frozen = m_grid->frozenWidth();
    for (int c = 0; c < count(); ++c) {
        const int x = m_grid->columnViewportPosition(c);
        const int w = sectionSize(c);
        const bool shown = !isSectionHidden(c) && (x >= frozen || m_grid->isColumnFrozen(c));
        if (QToolButton* funnel = FunnelButton(c)) {
            const bool filtered = m_grid->IsFieldFiltered(m_grid->ColumnField(c)->fieldName());
            funnel->setIcon(GridGlyphIcon(controls::GlyphIndex::FilterIndex(filtered)));
            // The funnel sits at the section's right edge with a 2-pixel gap and is centred in the
            // title. For example, x 100, w 80 and a title height of 24 give the point (162, 4).
            funnel->setGeometry(x + w - kFunnelSize - 2, titleTop + (TitleHeight() - kFunnelSize) / 2,
                                kFunnelSize, kFunnelSize);
            // The funnel is hidden when the section is no wider than 20 pixels, or when only
            // active funnels are wanted and the column is not filtered. Its icon is refreshed from
            // the filter state on each layout.
            const bool visible =
                shown && w > kFunnelSize + 4 && (!m_grid->OptionsEx2.Filters.FunnelBtnActiveOnly || filtered);
            funnel->setVisible(visible);
        }
        if (TxComboBoxExFilter* box = FilterBox(c)) {
            // The box fills the section's bar area inside the margins, and its width never goes
            // below 0.
            box->setGeometry(x + marginX, barTop + marginY, std::max(0, w - 2 * marginX), bar - 2 * marginY);
            box->setVisible(shown && bar > 0);
        }
    }
}

void TxDBGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const QRect title = TitleRect(rect);
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rect;
    opt.section = logicalIndex;
    // The text and sort indicator are cleared so that the style draws only the section background;
    // this method draws them itself below.
    opt.text.clear();
    opt.sortIndicator = QStyleOptionHeader::None;
    if (m_grid->DrawingStyle == controls::TGridDrawingStyle::gdsGradient) {
        QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
        gradient.setColorAt(0, m_grid->GradientStartColor);
        gradient.setColorAt(1, m_grid->GradientEndColor);
        painter->fillRect(rect, gradient);
        painter->setPen(palette().color(QPalette::Mid));
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    } else {
        style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
    }
    if (BarHeight() > 0) {
        const QRect barRect = m_grid->OptionsEx2.Filters.TextBarTopLayout
                                  ? QRect(rect.left(), rect.top(), rect.width(), BarHeight())
                                  : QRect(rect.left(), title.bottom() + 1, rect.width(), BarHeight());
        // The rightmost pixel is left out so the section's divider stays visible through the bar.
        painter->fillRect(barRect.adjusted(0, 0, -1, 0), palette().color(QPalette::Base));
    }
    // From right to left: funnel, sort arrow, text.
    int right = title.right() - 3;
    if (FunnelButton(logicalIndex))
        right -= kFunnelSize + 2;
    const db::Field* field = m_grid->ColumnField(logicalIndex);
    // Position 0 means the field is not sorted; 1 is the first sort field.
    const int position = field ? m_grid->PosInSortField(field->fieldName()) : 0;
    const QString text = m_grid->GetTitleText(logicalIndex);
    if (position > 0) {
        const QPixmap arrow =
            GridGlyph(controls::GlyphIndex::SortIndex(m_grid->GetSortDirection(field->fieldName())));
        const int textSpace = right - arrow.width() - 4 - (title.left() + 4);
        // The arrow is drawn only when the text keeps more than TitleTextMinWidth pixels;
        // otherwise the space goes to the text.
        if (textSpace > m_grid->OptionsEx2.FixedCell.TitleTextMinWidth) {
            const int ax = right - arrow.width();
            painter->drawPixmap(ax, title.top() + (title.height() - arrow.height()) / 2, arrow);
            if (position > 1) {
                // Further sort fields: one dot per position below the arrow.
                painter->setPen(palette().color(QPalette::WindowText));
                // Draws position − 1 dots, at most 3, two pixels apart. For position 3 the dots
                // lie one pixel left and one pixel right of the arrow's centre.
                for (int i = 1; i < position && i < 4; ++i)
                    painter->drawPoint(ax + arrow.width() / 2 - (position - 2) + 2 * (i - 1),
                                       title.top() + (title.height() + arrow.height()) / 2 + 2);
            }
            right = ax - 4;
        }
    }
    painter->setPen(m_grid->TitleFontColor.isValid() ? m_grid->TitleFontColor
                                                     : palette().color(QPalette::ButtonText));
    // The text runs from 4 pixels inside the left edge up to the space left of the arrow or
    // funnel, and its width never goes below 0.
    const QRect textRect(title.left() + 4, title.top(), std::max(0, right - title.left() - 4),
                         title.height());
    // The title takes the alignment of its column.
    Qt::Alignment align =
        field ? m_grid->ColumnLook(field->fieldName()).Alignment & Qt::AlignHorizontal_Mask : Qt::Alignment();
    if (!align)
        align = Qt::AlignLeft;
    // Several title lines wrap the text; a single line is elided with an ellipsis.
    if (m_grid->TitleLines > 1)
        painter->drawText(textRect, align | Qt::AlignVCenter | Qt::TextWordWrap, text);
    else
        painter->drawText(textRect, align | Qt::AlignVCenter,
                          fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
}

void TxDBGridHeader::mousePressEvent(QMouseEvent* event) {
    const int bar = BarHeight();
    const QRect title = TitleRect(QRect(0, 0, width(), height()));
    // With a bar, a press outside the title rows is not passed on, so the bar area neither sorts
    // nor resizes columns. The matching release is dropped too.
    m_pressInTitle = bar == 0 || title.contains(0, event->position().toPoint().y());
    if (!m_pressInTitle)
        return;
    TxGridHeader::mousePressEvent(event);
}

void TxDBGridHeader::mouseReleaseEvent(QMouseEvent* event) {
    // The modifiers are stored on every release, including ones that are not passed on.
    m_clickModifiers = event->modifiers();
    if (!m_pressInTitle)
        return;
    TxGridHeader::mouseReleaseEvent(event);
}

void TxDBGridHeader::contextMenuEvent(QContextMenuEvent* event) {
    // The event is accepted over any column, even when the grid builds no menu.
    const int column = m_grid->columnAt(event->pos().x());
    if (column < 0)
        return;
    event->accept();
    QMenu* menu = m_grid->BuildTitlePopup(column);
    if (menu)
        menu->popup(event->globalPos());
}

bool TxDBGridHeader::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int column = m_grid->columnAt(help->pos().x());
        const db::Field* field = m_grid->ColumnField(column);
        // A hint from TitleHints comes first. Otherwise the full title is shown when it plus 8
        // pixels is wider than the section. With neither, any tooltip is hidden. Returning true
        // keeps the base class from showing one of its own.
        QString hint = field ? hintOfField(m_grid->TitleHints, field->fieldName()) : QString();
        if (hint.isEmpty() && column >= 0) {
            const QString text = m_grid->GetTitleText(column);
            if (fontMetrics().horizontalAdvance(text) + 8 > sectionSize(column))
                hint = text;
        }
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, this);
        return true;
    }
    return TxGridHeader::viewportEvent(event);
}

// ------------------------------------------------------------------------------------------------ indicator

TxDBGridIndicator::TxDBGridIndicator(TxDBGrid* grid) : TxGridRowHeader(grid), m_grid(grid) {}

void TxDBGridIndicator::paintRow(QPainter* painter, const QRect& rect, int row) const {
    TxGridRowHeader::paintRow(painter, rect, row);
    const bool active = m_grid->currentIndex().isValid() && m_grid->currentIndex().row() == row;
    const bool selected = m_grid->IsRowSelected(row);
    const int glyph = controls::GlyphIndex::RecordIndicatorIndex(
        active, selected, controls::GlyphIndex::RecordState::Browse, false);
    // A negative glyph index means nothing is drawn over the base row header.
    if (glyph < 0)
        return;
    const QPixmap pm = GridGlyph(glyph);
    painter->drawPixmap(rect.left() + (rect.width() - pm.width()) / 2,
                        rect.top() + (rect.height() - pm.height()) / 2, pm);
}

// ------------------------------------------------------------------------------------------------ footer

TxDBGridFooter::TxDBGridFooter(TxDBGrid* grid) : QWidget(grid), m_grid(grid) {
    setObjectName(QStringLiteral("Footer"));
    setAccessibleName(tr("Footer"));
    setAutoFillBackground(false);
}

QStringList TxDBGridFooter::CellTexts() const {
    // SimpleText replaces all per-column texts with one entry. Otherwise there is one text per
    // model column, in logical order.
    if (!m_grid->FooterRow.SimpleText.isEmpty())
        return {m_grid->FooterRow.SimpleText};
    QStringList texts;
    const int columns = m_grid->model() ? m_grid->model()->columnCount() : 0;
    for (int c = 0; c < columns; ++c)
        texts << m_grid->GetFooterText(m_grid->ColumnField(c));
    return texts;
}

void TxDBGridFooter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TFooterRow& footer = m_grid->FooterRow;
    const QColor background = footer.Color.isValid() ? footer.Color : palette().color(QPalette::Button);
    p.fillRect(rect(), background);
    QFont font = p.font();
    font.setBold(footer.BoldText);
    p.setFont(font);
    p.setPen(palette().color(QPalette::ButtonText));
    // Column positions are shifted right by the row header's width when that header is visible.
    const int left = m_grid->rowHeader()->isVisible() ? m_grid->rowHeader()->width() : 0;
    if (!footer.SimpleText.isEmpty()) {
        p.drawText(rect().adjusted(left + 4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, footer.SimpleText);
        return;
    }
    if (left > 0 && !footer.FixedColText.isEmpty())
        p.drawText(QRect(0, 0, left, height()), Qt::AlignCenter, footer.FixedColText);
    QHeaderView* header = m_grid->horizontalHeader();
    // The scrolling columns right of the frozen ones, then the frozen ones.
    const int frozen = m_grid->frozenWidth();
    QList<int> columns;
    for (int c = 0; c < header->count(); ++c) {
        if (!header->isSectionHidden(c) && !m_grid->isColumnFrozen(c))
            columns.append(c);
    }
    for (int c = 0; c < header->count(); ++c) {
        if (m_grid->isColumnFrozen(c))
            columns.append(c);
    }
    // Frozen columns are drawn last so that they cover scrolling columns that slid beneath them.
    // The clip keeps scrolling columns out of the frozen area, and frozen cells are refilled so
    // that nothing underneath shows through.
    for (int c : std::as_const(columns)) {
        const bool fixed = m_grid->isColumnFrozen(c);
        p.setClipRect(QRect(left + (fixed ? 0 : frozen), 0, width() - left - (fixed ? 0 : frozen), height()));
        const QRect cell(left + m_grid->columnViewportPosition(c), 0, header->sectionSize(c), height());
        // Cells that lie completely outside the footer are skipped.
        if (cell.right() < left || cell.left() > width())
            continue;
        if (fixed)
            p.fillRect(cell, background);
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(cell.topRight(), cell.bottomRight());
        const db::Field* field = m_grid->ColumnField(c);
        const QString text = m_grid->GetFooterText(field);
        if (text.isEmpty())
            continue;
        Qt::Alignment align = Qt::AlignLeft;
        // Takes the alignment from the parts after the mask; for example, "Amount=Sum;R;B" aligns
        // right. B is ignored here because boldness comes from BoldText, and L leaves the left
        // default. A later matching line or part overrides an earlier one.
        for (const QString& line : footer.FieldFooterDefs) {
            const qsizetype eq = line.indexOf(u'=');
            if (field && eq > 0 &&
                line.left(eq).trimmed().compare(field->fieldName(), Qt::CaseInsensitive) == 0) {
                const QStringList parts = line.mid(eq + 1).split(u';');
                for (qsizetype i = 1; i < parts.size(); ++i) {
                    const QString part = parts[i].trimmed().toUpper();
                    if (part == QLatin1String("R"))
                        align = Qt::AlignRight;
                    else if (part == QLatin1String("C"))
                        align = Qt::AlignHCenter;
                }
            }
        }
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(cell.adjusted(3, 0, -3, 0), align | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(text, Qt::ElideRight, cell.width() - 6));
    }
}

void TxDBGridFooter::mousePressEvent(QMouseEvent* event) {
    const int left = m_grid->rowHeader()->isVisible() ? m_grid->rowHeader()->width() : 0;
    // The x position is made relative to the columns before the lookup. The handler receives
    // whatever columnAt returns, including a negative value outside the columns.
    const int column = m_grid->columnAt(event->position().toPoint().x() - left);
    if (m_grid->OnFooterCellClick)
        m_grid->OnFooterCellClick(m_grid, column);
}

// ------------------------------------------------------------------------------------------------ cells

TxDBGridDelegate::TxDBGridDelegate(TxDBGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

void TxDBGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    bool selected = false;
    QColor background;
    QColor text;
    // The cell's look is built up in order: grid colours, column font, link underline, cell
    // conditions, then the OnGetCellParams handler. Each step can override the ones before it.
    m_grid->CellColours(index.row(), index.column(), selected, background, text);
    const db::Field* field = m_grid->ColumnField(index.column());
    const TxDBColumnLook look = field ? m_grid->ColumnLook(field->fieldName()) : TxDBColumnLook();
    QFont font = look.OwnFont ? look.Font : option.font;
    if (field && m_grid->FieldsAsLink.contains(field->fieldName(), Qt::CaseInsensitive))
        font.setUnderline(true);
    if (field)
        m_grid->ApplyCellConditions(*field, index.row(), selected, font, background, text);
    if (m_grid->OnGetCellParams)
        m_grid->OnGetCellParams(m_grid, field, index.row(), font, background, text);
    const bool activeRow = m_grid->currentIndex().isValid() && m_grid->currentIndex().row() == index.row();
    // Only the active row, when it is not selected, gets a gradient from its lightened background
    // to ColorActiveRow, and only with the option on and a valid colour.
    if (activeRow && !selected && m_grid->OptionsEx2.Appearance.ActiveRowGradient &&
        m_grid->ColorActiveRow.isValid()) {
        QLinearGradient gradient(option.rect.topLeft(), option.rect.bottomLeft());
        gradient.setColorAt(0, background.lighter(112));
        gradient.setColorAt(1, m_grid->ColorActiveRow);
        painter->fillRect(option.rect, gradient);
    } else {
        painter->fillRect(option.rect, background);
    }
    if (!m_grid->ShowRowLines) {
        // Without the grid's lines the columns keep a separating line of their own.
        painter->setPen(m_grid->palette().color(QPalette::Mid));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    }
    const QString value = index.data(Qt::DisplayRole).toString();
    const bool memo = field && db::IsMemoLike(field->dataType());
    // A memo cell that is not shown as content gets only its mark in obtGlyph mode (chosen by
    // whether the value is empty); any other mode draws just the background.
    if (memo && m_grid->Memo != TOptionsBlobType::obtContent) {
        if (m_grid->Memo == TOptionsBlobType::obtGlyph) {
            const QPixmap mark = GridGlyph(controls::GlyphIndex::MemoIndex(value.isEmpty(), 0));
            painter->drawPixmap(option.rect.left() + 3,
                                option.rect.top() + (option.rect.height() - mark.height()) / 2, mark);
        }
        return;
    }
    if (value.isEmpty())
        return;
    // Saving and restoring keeps this cell's font and pen from carrying over to the next cell.
    painter->save();
    painter->setFont(font);
    painter->setPen(text);
    const QRect r = option.rect.adjusted(3, 0, -3, 0);
    // The alignment comes from the column look first, then from the model's TextAlignmentRole,
    // then falls back to left.
    Qt::Alignment align = look.Alignment & Qt::AlignHorizontal_Mask;
    if (!align)
        align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask;
    if (!align)
        align = Qt::AlignLeft;
    if (m_grid->RowLines > 1) {
        // Rows of several lines show the text wrapped, line breaks kept.
        painter->drawText(r.adjusted(0, 2, 0, -2), align | Qt::AlignTop | Qt::TextWordWrap, value);
    } else {
        // One-line rows show line breaks as " | " and drop carriage returns, so "a\r\nb" becomes
        // "a | b".
        QString shown = value;
        shown.replace(u'\n', QStringLiteral(" | ")).remove(u'\r');
        painter->drawText(r, align | Qt::AlignVCenter,
                          QFontMetrics(font).elidedText(shown, Qt::ElideRight, r.width()));
    }
    painter->restore();
}

} // namespace tp::grid
