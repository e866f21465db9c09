#pragma once
// The incremental search of a data grid ("lookup"): typed characters find the first record whose field
// starts with (locate) or contains the search text, Up and Down find the previous or next one, and the hint
// tells the state. No widget: the grid feeds it keys and shows its hint.

#include <QString>

namespace tp::db {
class Field;
class QueryDataSet;
} // namespace tp::db

namespace tp::grid {

enum class TSearchingType { stFindFirst, stFindNext, stFindPrev };

class TIncrementalSearch {
public:
    // A printable character: searches for the search text + c; true when a record was found (the dataset
    // is then on it), false leaves the record and the search text as they were.
    bool TypeChar(db::QueryDataSet& dataSet, const db::Field& field, QChar c);
    // Removes the last character; the search ends when it was the only one.
    void Backspace();
    // Searches from the record after (forward) or before the current one; true when found.
    bool SearchFrom(db::QueryDataSet& dataSet, const db::Field& field, bool forward);
    void End();

    bool Active() const { return !m_text.isEmpty(); }
    // Whether there is anything to tell: a search text or a first character that found nothing.
    bool HasHint() const { return Active() || m_notFound; }
    QString SearchText() const { return m_text; }
    TSearchingType Direction() const { return m_direction; }
    // The hint: the search text with its direction and, after a failed search, what was not found; with
    // filterMode a second line about filtering by the search text (filtered: the dataset is filtered).
    QString HintText(bool filterMode, bool filtered) const;

private:
    bool scan(db::QueryDataSet& dataSet, const db::Field& field, const QString& text, int from, int step);

    QString m_text;
    QString m_failed; // the candidate that found nothing; empty after a success
    bool m_notFound = false;
    TSearchingType m_direction = TSearchingType::stFindFirst;
};

} // namespace tp::grid
