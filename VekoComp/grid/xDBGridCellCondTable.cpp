/*
 * Keeps the rules of a condition list as rows of display texts, ColumnCount cells per row, with a
 * trailing row for typing a new rule. SetCell applies the editing rules and appends a fresh empty
 * row once the trailing row gets content. MoveUp, MoveDown and Delete leave that trailing row in
 * place. Load turns each rule into texts through m_fields (field name to caption), the operator
 * and action text lists and "1"/empty flags, and Store turns every row but the trailing one back
 * through the same mappings.
 */
#include "xDBGridCellCondTable.h"

namespace tp::grid {

namespace {

// Position of text, trimmed and compared without regard to case, in list; -1 when absent. Callers
// clamp that to 0, so an unknown sign or action is stored as the first enum value.
int IndexIn(const QStringList& list, const QString& text) {
    for (int i = 0; i < list.size(); ++i)
        if (list[i].compare(text.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Flags are stored as "1" or empty; Store treats only the exact text "1" as true.
QString Flag(bool on) {
    return on ? QStringLiteral("1") : QString();
}

} // namespace

QStringList TCellCondTable::Titles() {
    return {QString(),
            QStringLiteral("Field"),
            QStringLiteral("Sign"),
            QStringLiteral("Value"),
            QStringLiteral("Action"),
            QStringLiteral("Font color"),
            QStringLiteral("Background color"),
            QStringLiteral("Bold"),
            QStringLiteral("Whole row"),
            QStringLiteral("Icon"),
            QStringLiteral("Shown text (+)"),
            QStringLiteral("Stop if true"),
            QStringLiteral("Skip")};
}

QStringList TCellCondTable::emptyRow() {
    return QStringList(ColumnCount, QString());
}

void TCellCondTable::keepEmptyLastRow() {
    const QStringList& last = m_rows.last();
    // The marker column is ignored, so a marker alone does not count as content.
    const bool filled =
        std::any_of(last.begin() + 1, last.end(), [](const QString& s) { return !s.isEmpty(); });
    if (filled)
        m_rows.append(emptyRow());
}

void TCellCondTable::SetCell(int row, int column, const QString& text) {
    QStringList& cells = m_rows[row];
    cells[column] = text;
    // Choosing a field in a fresh row gives it the texts of cpoEqual and cpaSet; sign and action
    // texts already present stay.
    if (column == ColField && !text.isEmpty()) {
        if (cells[ColSign].isEmpty())
            cells[ColSign] = CondOperatorTexts()[cpoEqual];
        if (cells[ColAction].isEmpty())
            cells[ColAction] = CondActionTexts()[cpaSet];
    }
    // Any action but cpaSet clears colours, bold, whole row and stop-if-true; icon, shown text and
    // skip keep their texts.
    if (column == ColAction && text != CondActionTexts()[cpaSet]) {
        for (int c : {ColFontColor, ColBkColor, ColBold, ColWholeRow, ColStopIfTrue})
            cells[c].clear();
    }
    if (isLast(row))
        keepEmptyLastRow();
}

bool TCellCondTable::Editable(int row, int column) const {
    if (column == ColMarker)
        return false;
    const QString action = m_rows.at(row).at(ColAction);
    // Field, sign, value and action (the columns before ColFontColor) are editable in every row;
    // the columns from ColFontColor through ColSkip are editable only while the action is empty or
    // the cpaSet text.
    return column < ColFontColor || action.isEmpty() || action == CondActionTexts()[cpaSet];
}

int TCellCondTable::MoveUp(int row) {
    if (isLast(row))
        return std::max(0, row - 1); // on the empty row "up" only moves the cursor
    if (row <= 0)
        return row;
    m_rows.swapItemsAt(row, row - 1);
    return row - 1;
}

int TCellCondTable::MoveDown(int row) {
    // Example with three rules and the trailing row (RowCount 4): row 1 swaps with row 2, and row
    // 2 stays because row 3 is the trailing row.
    if (row + 1 >= RowCount() - 1)
        return row; // never into the empty last row
    m_rows.swapItemsAt(row, row + 1);
    return row + 1;
}

void TCellCondTable::Delete(int row) {
    // Negative rows and the trailing row are ignored.
    if (row >= 0 && !isLast(row))
        m_rows.removeAt(row);
}

void TCellCondTable::DeleteAll() {
    m_rows = {emptyRow()};
}

QString TCellCondTable::captionOf(const QString& fieldName) const {
    // Case-insensitive match on the field name, and the first pair wins; empty when the field is
    // not offered, so Load then shows an empty field cell.
    for (const auto& [caption, name] : m_fields)
        if (name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return caption;
    return QString();
}

QString TCellCondTable::fieldNameOf(const QString& caption) const {
    // Exact, case-sensitive caption match, the reverse of captionOf.
    for (const auto& [offered, name] : m_fields)
        if (offered == caption)
            return name;
    return QString();
}

void TCellCondTable::Load(const TCellParamsCondList& list) {
    m_rows.clear();
    for (const TCellParamsCond& rule : list.Items()) {
        QStringList cells = emptyRow();
        cells[ColField] = captionOf(rule.FieldName);
        cells[ColSign] = CondOperatorTexts()[rule.CondOperator];
        cells[ColValue] = rule.Value;
        cells[ColAction] = CondActionTexts()[rule.Action];
        cells[ColFontColor] = ColorToText(rule.FontColor, true);
        cells[ColBkColor] = ColorToText(rule.BkColor, true);
        cells[ColBold] = Flag(rule.Bold);
        cells[ColWholeRow] = Flag(rule.WholeRow);
        // Icon and shown text are filled only for rules with UseDataImage; ImageIndex -3 shows as
        // "#", 0 or more as the number, and other negatives as empty.
        if (rule.ImageDef.UseDataImage) {
            const int index = rule.ImageDef.ImageIndex;
            cells[ColIcon] = index == -3  ? QStringLiteral("#")
                             : index >= 0 ? QString::number(index)
                                          : QString();
            cells[ColShownText] = rule.ImageDef.ShowText;
        }
        cells[ColStopIfTrue] = Flag(rule.StopIfTrue);
        cells[ColSkip] = Flag(rule.Deactive);
        m_rows.append(cells);
    }
    m_rows.append(emptyRow());
}

void TCellCondTable::Store(TCellParamsCondList& list) const {
    std::vector<TCellParamsCond> rules;
    // row + 1 < RowCount() skips the trailing row.
    for (int row = 0; row + 1 < RowCount(); ++row) {
        const QStringList& cells = m_rows[row];
        TCellParamsCond rule;
        rule.FieldName = fieldNameOf(cells[ColField]);
        rule.CondOperator =
            TCellParamsCondOperators(std::max(0, IndexIn(CondOperatorTexts(), cells[ColSign])));
        rule.Value = cells[ColValue];
        rule.Action = TCellParamsCondActions(std::max(0, IndexIn(CondActionTexts(), cells[ColAction])));
        rule.FontColor = TextToColor(cells[ColFontColor]);
        rule.BkColor = TextToColor(cells[ColBkColor]);
        rule.Bold = cells[ColBold] == QLatin1String("1");
        rule.WholeRow = cells[ColWholeRow] == QLatin1String("1");
        // Either an icon or a shown text turns the image on. "#" maps back to -3, a number to
        // itself and anything else to -1, so an index loaded as "4" returns as 4.
        rule.ImageDef.UseDataImage = !cells[ColIcon].isEmpty() || !cells[ColShownText].isEmpty();
        bool number = false;
        const int index = cells[ColIcon].toInt(&number);
        rule.ImageDef.ImageIndex = cells[ColIcon] == QLatin1String("#") ? -3 : number ? index : -1;
        rule.ImageDef.ShowText = cells[ColShownText];
        // ImageAlignment is set only when there is shown text; otherwise it keeps the value a new
        // TCellParamsCond has.
        if (!rule.ImageDef.ShowText.isEmpty())
            rule.ImageDef.ImageAlignment = QStringLiteral("A");
        rule.StopIfTrue = cells[ColStopIfTrue] == QLatin1String("1");
        rule.Deactive = cells[ColSkip] == QLatin1String("1");
        rules.push_back(rule);
    }
    // The list's rules are replaced as a whole, switched on and reset before OnChanged, if set, is
    // called.
    list.Items() = std::move(rules);
    list.Active = true;
    list.ResetCond();
    if (list.OnChanged)
        list.OnChanged();
}

} // namespace tp::grid
