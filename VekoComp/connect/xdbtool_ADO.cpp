/*
 * Sorts and re-reads a query dataset while keeping its current record. BuildSortText turns
 * comma-separated field names into sort text and throws on fields that cannot be sorted.
 * SortADODataSet applies it, returns to the former record by bookmark, and on any exception goes
 * back to the former sort. RefreshADODataSet requeries and finds the former record by key values
 * or, without keys, falls back to the last record of the unsorted order.
 */
#include "xdbtool_ADO.h"

#include "DbError.h"
#include "Field.h"
#include "QueryDataSet.h"

#include <QStringList>

namespace tp::connect {

namespace {

QString sortName(const QString& name, bool desc) {
    QString out = name.contains(u' ') ? QStringLiteral("[%1]").arg(name) : name;
    if (desc)
        out += QStringLiteral(" DESC");
    return out;
}

} // namespace

QString BuildSortText(const db::QueryDataSet& dataSet, const QString& sortFieldName, bool sortDesc) {
    QStringList parts;
    // Blanks around names are trimmed and empty entries dropped: "Name, ,Unit Price" descending
    // gives "Name DESC,[Unit Price] DESC".
    for (const QString& raw : sortFieldName.split(u',', Qt::SkipEmptyParts)) {
        const QString name = raw.trimmed();
        if (name.isEmpty())
            continue;
        const db::Field* field = dataSet.findField(name);
        if (!field)
            throw db::DbError(QStringLiteral("Cannot sort: field \"%1\" not found.").arg(name));
        if (!db::IsSimpleType(field->dataType()))
            throw db::DbError(QStringLiteral("Cannot sort by field \"%1\".").arg(name));
        // A lookup field with key fields is replaced by those keys, each with the same direction.
        if (field->kind() == db::FieldKind::Lookup && !field->keyFields().isEmpty()) {
            for (const QString& key : field->keyFields().split(u';', Qt::SkipEmptyParts))
                parts << sortName(key.trimmed(), sortDesc);
        } else {
            parts << sortName(field->fieldName(), sortDesc);
        }
    }
    return parts.join(u',');
}

void SortADODataSet(db::QueryDataSet& dataSet, const QString& sortFieldName, bool sortDesc, bool& accept) {
    accept = dataSet.isActive() && dataSet.state() == db::DataSetState::Browse;
    if (!accept)
        return;
    const QString former = dataSet.sort();
    try {
        const QString text = BuildSortText(dataSet, sortFieldName, sortDesc);
        // Taken before the sort changes, so the same record can be made current again if its
        // bookmark stays valid.
        const db::Bookmark current = dataSet.bookmark();
        dataSet.setSort(text);
        if (!current.isNull() && dataSet.bookmarkValid(current))
            dataSet.gotoBookmark(current);
    } catch (const std::exception&) {
        accept = false;
        // Restored only when the sort really changed; a failure inside BuildSortText leaves it
        // untouched.
        if (dataSet.sort() != former) {
            try {
                dataSet.setSort(former);
            } catch (const std::exception&) {
                // The former sort was valid a moment ago; nothing more can be done.
            }
        }
    }
}

bool RefreshADODataSet(db::QueryDataSet& dataSet, const QString& keyFields) {
    if (!dataSet.isActive()) {
        dataSet.open();
        return false;
    }
    if (!keyFields.isEmpty()) {
        QVariantList values;
        // Key values are read from the current record before requery moves it.
        for (const QString& name : keyFields.split(u';', Qt::SkipEmptyParts))
            values << dataSet.fieldByName(name.trimmed()).value();
        dataSet.requery();
        const bool found = !dataSet.isEmpty() && dataSet.locate(keyFields, values);
        if (!found)
            dataSet.first();
        return found;
    }
    if (dataSet.requery())
        return true;
    // The former record is gone: the last record of the natural order, with the sort kept.
    const QString sort = dataSet.sort();
    // Clearing the sort lets last() reach the last record of the natural order, whose bookmark is
    // then sought under the restored sort.
    dataSet.setSort(QString());
    dataSet.last();
    const db::Bookmark last = dataSet.bookmark();
    dataSet.setSort(sort);
    if (!last.isNull())
        dataSet.gotoBookmark(last);
    return false;
}

} // namespace tp::connect
