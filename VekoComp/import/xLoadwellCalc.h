#pragma once
// The calculation language of the import: lines "Field = Command(Param1, Param2)" parsed into TCalc
// objects and applied, in order, to the text of each value on its way into its destination field.

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace tp::import {

// What the calculations need to know of a destination field.
struct CalcTargetField {
    QString name;
    bool isText = false; // a text field, cut to its size
    int size = 0;
};

enum CalcKind {
    ckUnknown = 0,
    ckTrim = 1,
    ckClean = 2,
    ckRemoveChar = 3,
    ckLeft = 11,
    ckRight = 12,
    ckMiddle = 13,
    ckPart = 15,
    ckFromTo = 16,
    ckReplace = 21,
};

// One calculation line.
struct TCalc {
    QString FieldName;
    int Field = -1; // index of the destination field; -1 when the line is invalid
    int CalcType = ckUnknown;
    QString Params;
    QString Param1;
    QString Param2;
    QString AllowedChars;
    QString ExcludedChars;

    // Applies this calculation to the value.
    QString Apply(const QString& value) const;
};

// The outcome of parsing: the error lines of invalid rows.
struct CalcParseResult {
    bool listNotEmpty = false;
    bool memoHasLines = false;
    QStringList errors;
};

// CalcList: the parsed calculations of the import.
class TCalcList {
public:
    // Rebuilds the list from the lines against the destination fields (ParseCalculations).
    CalcParseResult Parse(const QStringList& lines, const QList<CalcTargetField>& fields);
    // Applies every calculation of the field to the value, then cuts a text to the field's size; true when
    // a calculation belonged to the field or the text was cut (ApplyCalculations).
    bool Apply(int field, QString& value) const;
    // Whether Apply may change a value of the field (a calculation belongs to it, or it is text of a size).
    bool MayChange(int field) const;
    // Whether a calculation is given for the field; the characters its text is cut to (0: none).
    bool HasCalculation(int field) const;
    int CutSize(int field) const;

    const std::vector<TCalc>& items() const { return m_items; }
    bool isEmpty() const { return m_items.empty(); }
    void clear();

private:
    std::vector<TCalc> m_items;
    QList<CalcTargetField> m_fields;
};

// The text the "Check" link shows: the error heading and lines, or "Ok"; empty when there is nothing to show.
QString CalcParseReport(const CalcParseResult& result);

// The help page of the calculations (HTML).
QString CalcHelpHtml();
// Writes "Import_calc_help.html" into the directory when it is missing (UTF-8 with a byte-order mark);
// returns its path, or an empty text when it cannot be written.
QString EnsureCalcHelpFile(const QString& directory);

} // namespace tp::import
