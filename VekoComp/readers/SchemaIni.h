#pragma once
// The schema.ini beside delimited text files: per file its format (delimiter), header line, character
// set, number, currency and date-time formats and the names and types of its columns.

#include "Reader.h"

#include <QHash>
#include <optional>

namespace tp::db::readers {

struct SchemaColumn {
    QString name;
    std::optional<ColumnType> type; // none: typed from the values
};

struct SchemaSection {
    std::optional<QChar> delimiter;         // Format=CSVDelimited / TabDelimited / Delimited(x)
    bool fixedLength = false;               // Format=FixedLength
    std::optional<bool> header;             // ColNameHeader=
    QString characterSet;                   // CharacterSet=
    std::optional<QChar> decimal;           // DecimalSymbol=
    QString dateTimeFormat;                 // DateTimeFormat=
    QString currency;                       // CurrencySymbol=
    std::optional<QChar> currencyDecimal;   // CurrencyDecimalSymbol=
    std::optional<QChar> currencyThousands; // CurrencyThousandSymbol=
    QList<SchemaColumn> columns;            // Col1=, Col2=, ... by position (index 0 is Col1)
};

// Reads the sections of schema.ini text; keys are the file names in lower case.
QHash<QString, SchemaSection> ParseSchemaIni(const QString& text);

} // namespace tp::db::readers
