#pragma once
// The filter expression engine: builds the record-filter texts of field conditions, ranges and joins, reads
// the column filter language, keeps one filter per field and composes them, applies a filter keeping the
// current record, and expands record text templates. It never evaluates a filter: the dataset does.

#include <QChar>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace tp::db {
class Field;
class QueryDataSet;
} // namespace tp::db

namespace tp::grid {

// The filter options of a grid that the column filter language uses.
struct TOptionsFilters {
    enum TTextFilterType { oftAnyPos, oftStartPos, oftExactValue, oftAnyPosForNoLikeChar };
    enum TFilterCaseSensitivity { fcsDoNotChange, fcsCaseInsensitive, fcsCaseSensitive };
    TTextFilterType TextFilterType = oftAnyPos;
    QChar TextFilterLikeChar;       // none: the dialect's wildcard
    QString TextFilterLikeOperator; // empty: the dialect's LIKE keyword
    bool UseDatePartAsRange = true;
    bool UseNumberPartAsRange = true;
    QChar NumberPartWildChar = u'*';
    TFilterCaseSensitivity FilterCaseSensitivity = fcsDoNotChange;
    bool MultiFieldFilter = false;

    QChar LikeChar() const;
    QString LikeOperator() const;
};

// Field classes of the filter texts.
bool IsMemoLikeField(const db::Field& field);
bool IsFilterableField(const db::Field& field);
bool IsQuotedField(const db::Field& field);
bool IsDateField(const db::Field& field);

// "(name op 'value')", or the NULL test "(name =  NULL )" with isNull ("<>" with isNotNull); empty when no
// condition can be made (no field, a closed dataset, a field that cannot be filtered).
QString BuildFieldCondition(const db::Field* field, const QString& value, bool isNull = false,
                            const QString& op = QString(), bool isNotNull = false);
// "(name>='low') AND (name<='high')" with the quote given.
QString BuildRangeCondition(const QString& name, const QString& low, const QString& high,
                            const QString& quote);
// The non-empty conditions joined with " op ", each put in parentheses unless it is one already.
QString JoinConditions(const QString& op, const QStringList& conditions);
// Values as filter texts: numbers in the shortest form with "."; dates in the filter date format (ISO,
// yyyy-MM-dd, when none is set).
QString FilterNumberText(double value);
QString FilterDateText(const QDate& date);

// Sets and switches on the filter (an empty text switches filtering off and keeps the former text), keeping
// the current record when it is still there, else the first. False when the dataset refuses the text; with
// showErrors the error box "Error in expression." says why.
bool ApplyDataSetFilter(db::QueryDataSet& dataSet, const QString& text, bool showErrors);

// The condition of a text typed into a column's filter box: operators, "&" and "|", the NULL words, years and
// months of dates and numbers with wildcard digits as ranges, text with wildcards. Empty when the text gives
// no condition.
QString ColumnFilterCondition(const db::Field& field, const QString& typed, const TOptionsFilters& options);

// The filter of the current value of a field ("Filter by selection"): mode 0 replaces the filter, 1 adds it
// with AND, 2 with OR. False when no condition could be made or the dataset refused it.
bool FilterBySelection(db::QueryDataSet& dataSet, const db::Field& field, int mode, bool showErrors = true);

// The condition of a column's checked value list; "(empty)" is the NULL test. tooComplex is set (and the
// result empty) when more than the largest number of values is checked of a longer list.
QString ValueListCondition(const db::Field& field, const QStringList& checkedValues, int listCount,
                           bool& tooComplex);

// The names of the dataset's fields that the filter text names as whole words outside literals, each
// followed by ";".
QString FilteredFieldNamesOf(const db::QueryDataSet& dataSet, const QString& filterText);

// One filter per field, in order of first use, composed into the dataset's filter.
class TColumnFilterStore {
public:
    struct TColumnStoredProp {
        QString FieldName;
        int Width = 0;
        bool Visible = true;
        QString FilterString;
    };

    // Stores the field's condition (trimmed); without multiField every other field's filter is cleared.
    void SetFieldFilter(const QString& fieldName, const QString& filterString, bool multiField);
    QString FieldFilter(const QString& fieldName) const;
    void Clear();
    // The stored conditions joined with " AND ", each in parentheses; FilteredFieldNames follows.
    QString GetColumnFilterString();
    QString FilteredFieldNames() const { return m_filteredFieldNames; }
    const QList<TColumnStoredProp>& Items() const { return m_items; }

private:
    QList<TColumnStoredProp> m_items;
    QString m_filteredFieldNames;
};

// Expands "<<Field>>", "<<Field:TR10>>", "<<#13>>", "<<#CRLF>>" and "<<#StrPart(ref,from,count)>>" with the
// current record of an open dataset (empty otherwise).
QString ExpandRecordTemplate(const QString& templ, const db::QueryDataSet& dataSet,
                             const QString& openMarker = QStringLiteral("<<"),
                             const QString& closeMarker = QStringLiteral(">>"),
                             bool keepUnknownMarkers = false, const QString& nullText = QString());

} // namespace tp::grid
