#pragma once
// Cell conditions of a data grid ("Highlight records according data"): rules that compare a field of a
// record with a fixed value, today's date, another field or a column statistic and, when they hold, colour
// the field's cell or the whole row. The list evaluates the rules for the cells being painted, one row at a
// time with each rule's result kept for that row, and is stored in a settings document. No widget.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace tp::db {
class Field;
class QueryDataSet;
} // namespace tp::db

namespace tp::grid {

// A colour in the platform's order (red in the low byte); clNone leaves a colour as it is.
using TColor = quint32;
constexpr TColor clNone = 0x1FFFFFFF;

// The names of the fixed colours, in their order (the condition dialog offers the second names).
QStringList FixedColorNames(bool secondNames);
// A colour as text: the name of a fixed colour (first or second name), else "$" and eight hexadecimal
// digits; empty for none.
QString ColorToText(TColor color, bool secondName);
// Either name of a fixed colour (any case), else a number (decimal, or hexadecimal after "$"); empty or
// unreadable text is none.
TColor TextToColor(const QString& text);

enum TCellParamsCondOperators {
    cpoEqual,
    cpoLess,
    cpoLessOrEq,
    cpoGreater,
    cpoGreaterOrEq,
    cpoNotEqual,
    cpoStart,
    cpoNotStart,
    cpoContain,
    cpoNotContain,
    cpoAllways
};
enum TCellParamsCondActions { cpaSet, cpaAND, cpaOR };

// The statistics a value may name ("=SUM(field)"): "SUM", "MIN", "MAX", "AVG", "COUNTVAL", "COUNTNULL",
// "COUNTALL".
const QStringList& CellCondSummaries();

// The shown texts of the operators ("=", ..., "always") and of the actions (">>>", "AND", "OR").
const QStringList& CondOperatorTexts();
const QStringList& CondActionTexts();

// The data image of a cell: ImageIndex -1 none, -3 the field's own value is the index; "+" in ShowText
// stands for the field's own value.
struct TDataImageDef {
    bool UseDataImage = false;
    int ImageIndex = -1;
    QString ImageAlignment;
    QString ShowText;
    bool operator==(const TDataImageDef&) const = default;
};

// One rule.
struct TCellParamsCond {
    QString FieldName;
    TCellParamsCondOperators CondOperator = cpoEqual;
    QString Value;
    TCellParamsCondActions Action = cpaSet;
    TColor FontColor = clNone;
    TColor BkColor = clNone;
    bool Bold = false;
    bool WholeRow = false;
    TDataImageDef ImageDef;
    bool StopIfTrue = false;
    bool Deactive = false;
    QString ErrorDesc;
    int LastRecNo = -1;
    bool LastResult = false;
};

// How a cell is drawn, as the rules leave it.
struct TCellLook {
    TColor FontColor = clNone;
    bool Bold = false;
    TColor Background = clNone;
    TDataImageDef DataImage;
};

class TCellParamsCondList {
public:
    // A statistic of a field's column ("SUM", "MIN", "MAX", "AVG", "COUNTVAL", "COUNTNULL", "COUNTALL");
    // none when it cannot be computed.
    using SummaryValue = std::function<std::optional<double>(const db::Field& field, const QString& summary)>;

    // Linked to a grid, rules are evaluated for the display row being painted and their results kept per
    // row; linked to a dataset, for its current record.
    void LinkGrid(db::QueryDataSet* dataSet, SummaryValue summaries);
    void LinkDataset(db::QueryDataSet* dataSet);
    db::QueryDataSet* DataSet() const { return m_dataSet; }
    // The grid's switch of its cell conditions (a list linked to a dataset is always on).
    bool Active = false;
    // Called after the rules were loaded or stored, for the grid to repaint.
    std::function<void()> OnChanged;

    std::vector<TCellParamsCond>& Items() { return m_items; }
    const std::vector<TCellParamsCond>& Items() const { return m_items; }
    void Assign(const TCellParamsCondList& other);

    // Evaluates the rules for the cell of field in a display row (for a grid; ignored when linked to a
    // dataset) and adjusts look. highlight: the cell is drawn as selected (its colours stay). refreshCond:
    // results kept for the row are computed again.
    void GetFieldCond(const db::Field& field, int displayRow, TCellLook& look, bool highlight,
                      bool refreshCond);
    // Forgets the results kept per row.
    void ResetCond();

    // The rules in a settings document's lines, under gridKey.
    void LoadFromIniContent(const QStringList& iniContent, const QString& gridKey);
    void StoreToIniContent(QStringList& iniContent, const QString& gridKey) const;

private:
    struct Compared;
    bool evaluate(TCellParamsCond& rule, int displayRow, bool refreshCond);
    bool compare(const TCellParamsCond& rule, const db::Field& field, const QVariant& value, int displayRow);
    Compared comparedValue(const TCellParamsCond& rule, const db::Field& field, int displayRow);
    QVariant valueOf(const db::Field& field, int displayRow) const;

    std::vector<TCellParamsCond> m_items;
    db::QueryDataSet* m_dataSet = nullptr;
    bool m_grid = false;
    SummaryValue m_summaries;
};

} // namespace tp::grid
