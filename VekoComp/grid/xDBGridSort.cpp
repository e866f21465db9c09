/*
 * Turns the comma-separated sort properties of a grid into lists and back. Names and "A"/"D"
 * letters are paired by position after empty names are dropped. TitleClickSort computes the new
 * field list for each title click, with either one direction or a direction list. GetSortDirection
 * reads one field's direction in the same way.
 */
#include "xDBGridSort.h"

namespace tp::grid {

void TxDBGridCustomSorter::DoRefresh(QObject*, db::QueryDataSet&) {}

TSortFieldNames SortFieldNamesArr(const QString& sortFieldName) {
    TSortFieldNames names;
    for (const QString& part : sortFieldName.split(u',')) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

TSortDirections SortDirectionsArr(const QString& sortDirections, int count) {
    // Missing entries are ascending and extra ones are ignored: "D,,A" with count 4 gives true,
    // false, false, false.
    const QStringList parts = sortDirections.split(u',');
    TSortDirections out;
    for (int i = 0; i < count; ++i)
        out << (i < parts.size() && parts[i].trimmed().compare(QLatin1String("D"), Qt::CaseInsensitive) == 0);
    return out;
}

int PosInSortField(const QString& sortFieldName, const QString& fieldName) {
    const QString wanted = fieldName.trimmed();
    const QStringList parts = sortFieldName.split(u',');
    int position = 0;
    for (const QString& part : parts) {
        const QString name = part.trimmed();
        // Empty entries do not count, so in "A,,B" B is at position 2, which matches its index in
        // SortFieldNamesArr plus one.
        if (name.isEmpty())
            continue;
        ++position;
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return position;
    }
    return 0;
}

namespace {

QString directionsText(const TSortDirections& directions) {
    QStringList letters;
    for (bool desc : directions)
        letters << (desc ? QStringLiteral("D") : QStringLiteral("A"));
    return letters.join(u',');
}

} // namespace

TTitleClickSort TitleClickSort(const TGridSortState& state, const QString& fieldName, bool shift, bool ctrl,
                               bool ex) {
    const QString f = fieldName.toUpper();
    const int position = PosInSortField(state.SortFieldName, f);
    const bool isNew = position == 0;
    TSortFieldNames names = shift ? SortFieldNamesArr(state.SortFieldName) : TSortFieldNames();
    if (!shift || isNew)
        names << f;
    TTitleClickSort out;
    if (!ex) {
        out.FieldNames = names.join(u',');
        // Without a direction list a new field keeps SortDesc, and clicking a sorted field flips
        // it.
        out.Desc = isNew ? state.SortDesc : !state.SortDesc;
        return out;
    }
    out.Ex = true;
    // The stored direction list (F's direction flipped when F is sorted already), paired with the new field
    // list by position.
    const QStringList stored = state.SortDirections.split(u',');
    auto storedDesc = [&](qsizetype i) {
        return i >= 0 && i < stored.size() &&
               stored[i].trimmed().compare(QLatin1String("D"), Qt::CaseInsensitive) == 0;
    };
    TSortDirections dirs;
    if (!shift) {
        // F alone: a sorted field flips its own direction, a new one takes the current first direction.
        dirs << (isNew ? storedDesc(0) : !storedDesc(position - 1));
    } else {
        // Example: fields "A,B" with directions "A,D". A shift-click on B flips it to "A,A"; a
        // shift-click on a new C gives "A,B,C" with "A,D,A".
        for (qsizetype i = 0; i < names.size(); ++i)
            dirs << (!isNew && i == position - 1 ? !storedDesc(i) : storedDesc(i));
    }
    if (ctrl && !isNew) {
        // Ctrl on a sorted field removes it with its direction, walking backwards so removeAt does
        // not shift entries still to check; without shift this leaves an empty list.
        for (qsizetype i = names.size() - 1; i >= 0; --i) {
            if (names[i].compare(f, Qt::CaseInsensitive) == 0) {
                names.removeAt(i);
                dirs.removeAt(i);
            }
        }
    }
    out.FieldNames = names.join(u',');
    out.Directions = directionsText(dirs);
    return out;
}

bool GetSortDirection(const TGridSortState& state, const QString& fieldName, bool ex) {
    if (!ex)
        return state.SortDesc;
    const int position = PosInSortField(state.SortFieldName, fieldName);
    if (position == 0)
        return false;
    const TSortFieldNames names = SortFieldNamesArr(state.SortFieldName);
    // position is at most names.size() and the direction list has names.size() entries, so
    // position - 1 is in range.
    return SortDirectionsArr(state.SortDirections, static_cast<int>(names.size()))[position - 1];
}

} // namespace tp::grid
