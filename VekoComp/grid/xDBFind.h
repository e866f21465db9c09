#pragma once
// The search of the find dialog ("Find record"): the search text with its history, the fields searched, the
// comparison and its options, and the search itself from the first, the next or the previous record. The
// records are compared where they stand, without moving the dataset; only a found record becomes current.
// No widget: the dialog shows and edits this state.

#include <QString>
#include <QStringList>
#include <vector>

namespace tp::db {
class Field;
class QueryDataSet;
} // namespace tp::db

namespace tp::grid {

enum TFindCompare { fcWholeField, fcBeginning, fcAnyPart };
enum class TFindStart { First, Next, Previous };

struct TFindResult {
    bool Found = false;
    const db::Field* Field = nullptr; // the field that matched
    QString FieldText;                // its whole text
    qsizetype HighlightStart = -1;    // where the search text stands in it; -1 when the text equals it
};

class TxDBFindState {
public:
    QString SearchText;
    QStringList History; // kept sorted
    std::vector<const db::Field*> Fields;
    TFindCompare Compare = fcAnyPart;
    bool CaseSensitive = false;
    bool IgnoreDiacritics = false;
    bool DeleteQuotes = false;
    bool FindNextEnabled = false;
    bool PreviousEnabled = false;

    // Searches the records in turn from the start given, each selected field in list order; the first
    // match ends the search and its record becomes current. Not found, the dataset stays on the last
    // record visited.
    TFindResult Find(db::QueryDataSet& dataSet, TFindStart start);

    // A text without its diacritic marks ("Žluťoučký" gives "Zlutoucky").
    static QString WithoutDiacritics(const QString& text);

private:
    QString prepared(const QString& text) const;
    bool matches(const QString& fieldText, const QString& wanted) const;
};

} // namespace tp::grid
