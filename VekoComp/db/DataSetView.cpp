/*
 * Keeps the list of store rows that a dataset shows, made from the natural row list by an optional
 * compiled filter and a stable multi-key sort, and answers position lookups and key locates over
 * that list. rebuild selects and orders the rows again after the filter or sort changes; insert
 * and remove keep the list and every locate index current one record at a time. Positions of rows
 * are worked out lazily into m_positions and thrown away by positionsChanged whenever the list
 * changes. While the list is a plain sequence, m_rows.find answers directly and no table is kept.
 * Locate indexes are built over the natural rows on first use for each column set and case mode,
 * then updated row by row.
 */
#include "DataSetView.h"

#include "BaseTable.h"
#include "DbError.h"
#include "Field.h"
#include "LocateIndex.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace tp::db {

DataSetView::DataSetView(const RowStore& store, const RowList& natural)
    : m_store(store), m_natural(natural) {}

DataSetView::~DataSetView() = default;

int DataSetView::positionOf(RowId row) const {
    // In sequence mode the list itself gives the position, with no table lookup.
    if (m_rows.isSequence())
        return static_cast<int>(m_rows.find(row));
    ensurePositions();
    // A row number at or past the store's row count gives -1.
    return row < m_positions.size() ? m_positions[row] : -1;
}

// Names and types are passed to RecordFilter::compile as parallel lists in field order.
RecordFilter DataSetView::Compile(const QString& text, const FieldList& fields) {
    QStringList names;
    std::vector<FieldType> types;
    for (const auto& f : fields) {
        names << f->fieldName();
        types.push_back(f->dataType());
    }
    return RecordFilter::compile(text, names, types);
}

std::vector<std::pair<int, bool>> DataSetView::ParseSort(const QString& text, const FieldLookup& field) {
    std::vector<std::pair<int, bool>> fields;
    // Keys are split on commas with empty parts skipped, so "A,,B" gives two keys.
    for (QString part : text.split(u',', Qt::SkipEmptyParts)) {
        part = part.trimmed();
        bool desc = false;
        // The static expression is compiled once and shared by every call. A trailing ASC or DESC
        // after whitespace is cut off: "[B C] desc" leaves "[B C]" with descending true.
        static const QRegularExpression dir(QStringLiteral(R"(\s+(ASC|DESC)$)"),
                                            QRegularExpression::CaseInsensitiveOption);
        const auto m = dir.match(part);
        if (m.hasMatch()) {
            desc = m.captured(1).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
            part = part.left(m.capturedStart()).trimmed();
        }
        const QString name = UnquoteName(part);
        Field* f = field(name);
        // The first bad key throws, so no partial list is returned.
        if (!f)
            throw DbError(QStringLiteral("Cannot sort: field \"%1\" not found.").arg(name));
        if (!IsOrderableType(f->dataType()))
            throw DbError(QStringLiteral("Cannot sort by field \"%1\" of type %2.")
                              .arg(name, FieldTypeName(f->dataType())));
        fields.emplace_back(f->index(), desc);
    }
    return fields;
}

void DataSetView::useSort(const QString& text, std::vector<std::pair<int, bool>> fields) {
    m_sortText = text;
    m_sortFields = std::move(fields);
}

void DataSetView::prepare(const FieldList& fields, const FieldLookup& field) {
    // An invalid filter throws from Compile before the sort is touched; a sort that no longer
    // parses is dropped silently, together with its text.
    m_filter = filtering() ? Compile(m_filterText, fields) : RecordFilter();
    try {
        m_sortFields = ParseSort(m_sortText, field);
    } catch (const DbError&) {
        m_sortText.clear();
        m_sortFields.clear();
    }
}

int DataSetView::rebuild(RowId keep) {
    // Matching rows are copied in natural order, and the sort is applied afterwards.
    if (filtering()) {
        std::vector<RowId> shown;
        for (std::size_t i = 0; i < m_natural.size(); ++i) {
            if (m_filter.matches(m_store, m_natural[i], m_filterOptions))
                shown.push_back(m_natural[i]);
        }
        m_rows.assign(std::move(shown));
    } else {
        m_rows = m_natural;
    }
    sortRows();
    positionsChanged();
    const int kept = positionOf(keep);
    // Returns keep's position, else 0 when any rows are shown, else -1. For example, if keep was
    // filtered out and 5 rows remain, the result is 0.
    return kept >= 0 ? kept : m_rows.empty() ? -1 : 0;
}

void DataSetView::sortRows() {
    if (m_sortFields.empty())
        return;
    // The rows are sorted in place through numbered().
    std::vector<RowId>& rows = m_rows.numbered();
    // Text keys are decoded once and compared without regard to case; ties keep the natural order.
    std::vector<std::vector<QString>> texts(m_sortFields.size());
    // FMTBcd values are kept as text and decoded to double once per row, so they compare as
    // numbers (9 before 10). Both caches are indexed by row id and sized to the store's row count.
    std::vector<std::vector<double>> decimals(m_sortFields.size());
    for (std::size_t k = 0; k < m_sortFields.size(); ++k) {
        const int c = m_sortFields[k].first;
        if (m_store.type(c) == FieldType::FMTBcd) {
            decimals[k].resize(m_store.rowCount());
            for (RowId r : rows) {
                if (!m_store.isNull(r, c))
                    decimals[k][r] = m_store.textAt(r, c).toDouble();
            }
            continue;
        }
        // Only text-stored keys are cached; float and integer keys are read directly during
        // comparison.
        if (m_store.storage(c) != Storage::Text)
            continue;
        texts[k].resize(m_store.rowCount());
        for (RowId r : rows) {
            if (!m_store.isNull(r, c))
                texts[k][r] = m_store.textAt(r, c);
        }
    }
    const auto compareKey = [&](std::size_t k, RowId a, RowId b) {
        const int c = m_sortFields[k].first;
        // A null sorts before any value in ascending order, and two nulls are equal.
        const bool na = m_store.isNull(a, c), nb = m_store.isNull(b, c);
        if (na || nb)
            return na == nb ? 0 : na ? -1 : 1;
        switch (m_store.storage(c)) {
        case Storage::Float: {
            const double x = m_store.floatAt(a, c), y = m_store.floatAt(b, c);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        case Storage::Text:
            // A non-empty decimal cache marks an FMTBcd column stored as text.
            if (!decimals[k].empty()) {
                const double x = decimals[k][a], y = decimals[k][b];
                return x < y ? -1 : x > y ? 1 : 0;
            }
            return texts[k][a].compare(texts[k][b], Qt::CaseInsensitive);
        // Every other storage is compared through intAt.
        default: {
            const auto x = m_store.intAt(a, c), y = m_store.intAt(b, c);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        }
    };
    const auto before = [&](RowId a, RowId b) {
        for (std::size_t k = 0; k < m_sortFields.size(); ++k) {
            const int r = compareKey(k, a, b);
            if (r != 0)
                return m_sortFields[k].second ? r > 0 : r < 0;
        }
        return false;
    };
    std::stable_sort(rows.begin(), rows.end(), before);
}

void DataSetView::showNatural() {
    // The filter and sort are not applied here.
    m_rows = m_natural;
    positionsChanged();
}

void DataSetView::insert(int position, RowId row) {
    // An appended row extends the positions table instead of dropping it; an insertion in the
    // middle shifts later positions, so the table is dropped.
    if (position >= size()) {
        m_rows.push_back(row);
        if (m_positionsValid)
            m_positions.push_back(size() - 1);
    } else {
        m_rows.insert(static_cast<std::size_t>(position), row);
        positionsChanged();
    }
    // Every locate index learns the row wherever it was placed.
    indexAdd(row);
}

int DataSetView::remove(RowId row) {
    // The row leaves the indexes before it leaves the list.
    indexRemove(row);
    const std::ptrdiff_t at = m_rows.find(row);
    if (at >= 0)
        m_rows.erase(static_cast<std::size_t>(at));
    positionsChanged();
    // -1 when the row was not shown.
    return static_cast<int>(at);
}

// The filter and sort texts stay, so prepare can compile them again.
void DataSetView::clear() {
    m_rows.clear();
    m_filter = RecordFilter();
    m_sortFields.clear();
    dropIndexes();
}

void DataSetView::positionsChanged() {
    m_positionsValid = false;
    // In sequence mode the table is released entirely; the swap frees its memory.
    if (m_rows.isSequence())
        std::vector<std::int32_t>().swap(m_positions);
}

void DataSetView::ensurePositions() const {
    // The table is also rebuilt when the store's row count changed since it was built.
    if (m_positionsValid && m_positions.size() == m_store.rowCount())
        return;
    m_positions.assign(m_store.rowCount(), -1);
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_positions[m_rows[i]] = static_cast<std::int32_t>(i);
    m_positionsValid = true;
}

const std::vector<int>* DataSetView::locateColumns(const QString& keyFields) const {
    // The kept columns are reused only for an identical field-list text; an empty cache gives
    // null.
    return keyFields == m_locateFields && !m_locateColumns.empty() ? &m_locateColumns : nullptr;
}

void DataSetView::keepLocateColumns(const QString& keyFields, std::vector<int> columns) {
    m_locateFields = keyFields;
    m_locateColumns = std::move(columns);
}

int DataSetView::scanForPrefix(const std::vector<int>& columns, const RowStore& key,
                               const LocateOptions& options) const {
    // The scan runs in shown order, so the first match is the lowest position. Text columns match
    // by prefix, other columns by equality, and a null key matches only a null.
    const Qt::CaseSensitivity cs = options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const auto matches = [&](RowId r, int c) {
        const bool nk = key.isNull(0, c);
        if (nk || m_store.isNull(r, c))
            return nk && m_store.isNull(r, c);
        if (m_store.storage(c) == Storage::Text)
            return m_store.textAt(r, c).startsWith(key.textAt(0, c), cs);
        return m_store.value(r, c) == key.value(0, c);
    };
    for (std::size_t p = 0; p < m_rows.size(); ++p) {
        const RowId r = m_rows[p];
        if (std::all_of(columns.begin(), columns.end(), [&](int c) { return matches(r, c); }))
            return static_cast<int>(p);
    }
    return -1;
}

int DataSetView::locate(const std::vector<int>& columns, const RowStore& key, const LocateOptions& options) {
    // Prefix keys are found by a linear scan instead of a hash index.
    if (options.partialKey)
        return scanForPrefix(columns, key, options);
    LocateIndex* index = nullptr;
    // An index is reused only when both the columns and the case mode match; the case-sensitive
    // and case-insensitive forms of one key are separate indexes.
    for (auto& idx : m_indexes) {
        if (idx->columns() == columns && idx->caseInsensitive() == options.caseInsensitive)
            index = idx.get();
    }
    if (!index) {
        m_indexes.push_back(std::make_unique<LocateIndex>(columns, options.caseInsensitive));
        index = m_indexes.back().get();
        // The index covers the natural rows, not the shown ones, so it stays valid across filter
        // and sort changes; matches are mapped to positions below.
        index->build(m_store, m_natural);
    }
    int found = -1;
    index->forEachMatch(m_store, key, 0, [&](RowId r) {
        const int p = positionOf(r);
        // Rows not shown (-1) are skipped and the smallest position wins: matches at 7 and 3 give
        // 3.
        if (p >= 0 && (found < 0 || p < found))
            found = p;
    });
    return found;
}

void DataSetView::dropIndexes() {
    // The kept locate columns and the positions are forgotten along with the indexes.
    m_indexes.clear();
    m_locateFields.clear();
    m_locateColumns.clear();
    positionsChanged();
}

void DataSetView::indexRemove(RowId row) {
    for (auto& idx : m_indexes)
        idx->remove(row);
}

void DataSetView::indexAdd(RowId row) {
    for (auto& idx : m_indexes)
        idx->add(m_store, row);
}

} // namespace tp::db
