#pragma once
// The table of the condition dialog ("Conditions for colored records") without its window: one row of
// texts per rule and a last empty row for a new one, the editing rules of its cells, moving and deleting
// rows, and loading it from and storing it into a grid's rules.

#include "xDBGridCellCond.h"

#include <QList>
#include <QPair>
#include <QStringList>

namespace tp::grid {

class TCellCondTable {
public:
    enum Column {
        ColMarker,
        ColField,
        ColSign,
        ColValue,
        ColAction,
        ColFontColor,
        ColBkColor,
        ColBold,
        ColWholeRow,
        ColIcon,
        ColShownText,
        ColStopIfTrue,
        ColSkip,
        ColumnCount
    };
    static QStringList Titles();

    // The fields the "Field" column offers: caption and field name.
    using OfferedFields = QList<QPair<QString, QString>>;
    explicit TCellCondTable(OfferedFields fields) : m_fields(std::move(fields)) { m_rows.append(emptyRow()); }

    const OfferedFields& Fields() const { return m_fields; }
    int RowCount() const { return int(m_rows.size()); }
    QString Cell(int row, int column) const { return m_rows.at(row).at(column); }
    // Sets a cell by the table's rules: a chosen field fills an empty sign and action; an action other than
    // ">>>" empties the row's colours and flags; filling the last row adds an empty one.
    void SetCell(int row, int column, const QString& text);
    // Whether a cell can be edited (colours, flags, icon and shown text only in rows whose action is ">>>").
    bool Editable(int row, int column) const;

    // The current row after moving it; the empty last row stays last.
    int MoveUp(int row);
    int MoveDown(int row);
    void Delete(int row);
    void DeleteAll();

    void Load(const TCellParamsCondList& list);
    // Replaces the list's rules by the table's rows (all but the empty last one) and switches them on.
    void Store(TCellParamsCondList& list) const;

private:
    static QStringList emptyRow();
    bool isLast(int row) const { return row == RowCount() - 1; }
    void keepEmptyLastRow();
    QString captionOf(const QString& fieldName) const;
    QString fieldNameOf(const QString& caption) const;

    OfferedFields m_fields;
    QList<QStringList> m_rows;
};

} // namespace tp::grid
