/*
 * Holds the state of an incremental search over one field of a dataset. TypeChar extends the
 * search text by one character. For unfiltered text fields that are not lookups it tries the
 * dataset's locate first; otherwise, or on failure, it scans every record for a case-insensitive
 * containment. SearchFrom repeats the scan from the neighbour of the current record. HintText
 * reports m_text, m_failed, m_notFound and m_direction, and End clears them. An exception thrown
 * by the dataset during a search counts as not found.
 */
#include "xDBGridSearch.h"

#include "Field.h"
#include "QueryDataSet.h"

#include <QCoreApplication>

namespace tp::grid {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("TxDBGrid", text);
}

bool isLocatableText(const db::Field& f) {
    switch (f.dataType()) {
    case db::FieldType::String:
    case db::FieldType::WideString:
    case db::FieldType::FixedChar:
    case db::FieldType::FixedWideChar:
        return f.kind() != db::FieldKind::Lookup;
    default:
        return false;
    }
}

// Whether a value matches: a truth value by one of its letters, anything else containing the text.
bool matches(const QVariant& value, db::FieldType type, const QString& text) {
    if (!value.isValid())
        return false;
    if (type == db::FieldType::Boolean) {
        // A truth value matches only a single letter: "1", "A", "Y" or "T" (any case) find true
        // records, and "0", "N" or "F" find false ones.
        if (text.size() != 1)
            return false;
        const QChar c = text[0].toUpper();
        if (QStringLiteral("1AYT").contains(c))
            return value.toBool();
        if (QStringLiteral("0NF").contains(c))
            return !value.toBool();
        return false;
    }
    return db::Field::textOf(value, type).contains(text, Qt::CaseInsensitive);
}

} // namespace

bool TIncrementalSearch::scan(db::QueryDataSet& dataSet, const db::Field& field, const QString& text,
                              int from, int step) {
    // Reads the values of the current order in place: the dataset moves only when a record is found.
    const int count = dataSet.recordCount();
    // The bounds stop the loop at either end, so searching back from the first record (from -1)
    // finds nothing.
    for (int pos = from; pos >= 0 && pos < count; pos += step) {
        if (matches(dataSet.valueAt(pos, field.index()), field.dataType(), text)) {
            // recNo is 1-based and the scan position 0-based.
            dataSet.setRecNo(pos + 1);
            return true;
        }
    }
    return false;
}

bool TIncrementalSearch::TypeChar(db::QueryDataSet& dataSet, const db::Field& field, QChar c) {
    m_direction = TSearchingType::stFindFirst;
    const QString candidate = m_text + c;
    QString found;
    try {
        if (!dataSet.filtered() && isLocatableText(field)) {
            const db::LocateOptions partial{true, true};
            // When the candidate ends in "c" or "C" and locate fails, the candidate with "h" added
            // is tried and, if found, becomes the search text.
            if (dataSet.locate(field.fieldName(), {candidate}, partial))
                found = candidate;
            else if ((c == u'c' || c == u'C') &&
                     dataSet.locate(field.fieldName(), {candidate + u'h'}, partial))
                found = candidate + u'h';
        }
        // A failed or skipped locate falls back to scanning from the first record.
        if (found.isEmpty() && scan(dataSet, field, candidate, 0, 1))
            found = candidate;
    } catch (const std::exception&) {
        found.clear();
    }
    m_notFound = found.isEmpty();
    if (m_notFound) {
        // The search text stays as it was and the candidate is kept for the hint: text "ab" with
        // failed "abx" gives "ab (abx not found)".
        m_failed = candidate;
        return false;
    }
    m_text = found;
    m_failed.clear();
    return true;
}

void TIncrementalSearch::Backspace() {
    if (m_text.size() <= 1) {
        End();
        return;
    }
    m_text.chop(1);
    m_notFound = false;
    m_failed.clear();
}

bool TIncrementalSearch::SearchFrom(db::QueryDataSet& dataSet, const db::Field& field, bool forward) {
    m_direction = forward ? TSearchingType::stFindNext : TSearchingType::stFindPrev;
    bool found = false;
    try {
        const int current = dataSet.recNo() - 1;
        found = scan(dataSet, field, m_text, current + (forward ? 1 : -1), forward ? 1 : -1);
    } catch (const std::exception&) {
        found = false;
    }
    m_notFound = !found;
    // After a next or previous search the hint shows only "(not found)", without a candidate.
    m_failed.clear();
    return found;
}

void TIncrementalSearch::End() {
    m_text.clear();
    m_failed.clear();
    m_notFound = false;
    m_direction = TSearchingType::stFindFirst;
}

QString TIncrementalSearch::HintText(bool filterMode, bool filtered) const {
    QString hint = m_text;
    if (m_direction == TSearchingType::stFindNext)
        hint += QStringLiteral(" >>");
    else if (m_direction == TSearchingType::stFindPrev)
        hint = QStringLiteral("<< ") + hint;
    if (m_notFound) {
        const QString notFound = tr("Not found").toLower();
        if (m_direction == TSearchingType::stFindFirst)
            hint += QStringLiteral(" (%1 %2)").arg(m_failed, notFound);
        else
            hint += QStringLiteral(" (%1)").arg(notFound);
    }
    if (filterMode && !m_text.isEmpty()) {
        hint += u'\n';
        hint += filtered ? QStringLiteral("* %1, %2").arg(tr("Filtered"), tr("Ctrl+Left to reset"))
                         : QStringLiteral("* %1").arg(tr("Ctrl+Right to filter"));
    }
    return hint;
}

} // namespace tp::grid
