#pragma once
// The pieces of the data grid's frame: the title row with its sort arrows, funnel buttons and text filter
// bar (TxDBGridHeader), the filter box of one column (TxComboBoxExFilter), the footer row (TxDBGridFooter)
// and the cell painter that applies the grid's colours (TxDBGridDelegate).

#include "xDBGridView.h"
#include "xImprovedCompsComboBox.h"

#include <QHeaderView>
#include <QList>
#include <QStyledItemDelegate>
#include <QWidget>

class QToolButton;

namespace tp::grid {

class TxDBGrid;

// The text box of a column in the filter bar: Enter applies at once, Escape restores the applied text,
// Ctrl+Tab and Alt+Right go to the next column's box, Alt+Left to the previous one.
class TxComboBoxExFilter : public controls::TxComboBoxEx {
    Q_OBJECT
public:
    TxComboBoxExFilter(int column, QWidget* parent);
    int Column() const { return m_column; }
    // The text last applied as the column's filter.
    QString AppliedText;
    std::function<void(TxComboBoxExFilter*)> OnApply;
    std::function<void(TxComboBoxExFilter*, int step)> OnMove;
    // Shows the text in red when it gave no filter.
    void SetInvalid(bool invalid);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_column;
};

class TxDBGridHeader : public TxGridHeader {
    Q_OBJECT
public:
    explicit TxDBGridHeader(TxDBGrid* grid);

    int TitleHeight() const;
    int BarHeight() const;
    QRect TitleRect(const QRect& section) const;
    QSize sizeHint() const override;
    // Creates the funnel buttons and filter boxes of the columns and places them.
    void RebuildControls();
    // Rebuilds them when the dataset's fields are others than those they were built for.
    void RebuildControlsIfNeeded();
    void LayoutControls();
    QToolButton* FunnelButton(int column) const;
    TxComboBoxExFilter* FilterBox(int column) const;
    Qt::KeyboardModifiers ClickModifiers() const { return m_clickModifiers; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    TxDBGrid* m_grid;
    QList<QToolButton*> m_funnels;
    QList<TxComboBoxExFilter*> m_boxes;
    Qt::KeyboardModifiers m_clickModifiers;
    // The filter options and field names the controls were built for.
    QStringList ControlsKey() const;
    QStringList m_builtFor;
    bool m_pressInTitle = false;
};

// The row headers: the record indicator of the current record and the marks of selected records.
class TxDBGridIndicator : public TxGridRowHeader {
    Q_OBJECT
public:
    explicit TxDBGridIndicator(TxDBGrid* grid);

protected:
    void paintRow(QPainter* painter, const QRect& rect, int row) const override;

private:
    TxDBGrid* m_grid;
};

class TxDBGridFooter : public QWidget {
    Q_OBJECT
public:
    explicit TxDBGridFooter(TxDBGrid* grid);
    // The texts of the cells in column order (the simple text alone when one is set).
    QStringList CellTexts() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TxDBGrid* m_grid;
};

class TxDBGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TxDBGridDelegate(TxDBGrid* grid);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    TxDBGrid* m_grid;
};

} // namespace tp::grid
