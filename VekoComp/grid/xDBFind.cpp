#include "xDBFind.h"

#include "Field.h"
#include "QueryDataSet.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace tp::grid {

namespace {

// The stored bytes of a text compared with an ASCII search text without decoding them: the bytes are
// upper-cased where case does not matter. Bytes beyond ASCII give no answer (the text is then compared
// decoded, as Unicode case rules need).
class RawTextMatch {
public:
    RawTextMatch(const QString& wanted, TFindCompare compare, bool caseSensitive)
        : m_wanted(wanted.toLatin1().toStdString()), m_compare(compare), m_caseSensitive(caseSensitive) {}

    std::optional<bool> operator()(QByteArrayView raw) {
        m_folded.resize(static_cast<std::size_t>(raw.size()));
        unsigned char high = 0;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const auto c = static_cast<unsigned char>(raw[i]);
            high |= c;
            m_folded[static_cast<std::size_t>(i)] =
                char(!m_caseSensitive && c >= 'a' && c <= 'z' ? c - 32 : c);
        }
        if (high & 0x80)
            return std::nullopt;
        const std::string_view text(m_folded);
        switch (m_compare) {
        case fcWholeField:
            return text == m_wanted;
        case fcBeginning:
            return text.substr(0, m_wanted.size()) == m_wanted;
        case fcAnyPart:
            return text.find(m_wanted) != std::string_view::npos;
        }
        return false;
    }

private:
    std::string m_wanted; // upper-cased already where case does not matter
    TFindCompare m_compare;
    bool m_caseSensitive;
    std::string m_folded;
};

// The characters the text of a value of the field can hold, upper-cased; empty when any can stand there.
// A search text holding another character cannot match any value of the field.
QString AlphabetOf(const db::Field& field) {
    if (field.dataType() == db::FieldType::Boolean)
        return QStringLiteral("TRUEFALS");
    switch (db::StorageOf(field.dataType())) {
    case db::Storage::Int:
    case db::Storage::Float:
        return QStringLiteral("0123456789.-+EINFA"); // also "inf" and "nan"
    case db::Storage::Date:
        return QStringLiteral("0123456789-");
    case db::Storage::Time:
        return QStringLiteral("0123456789:.");
    case db::Storage::DateTime:
        return QStringLiteral("0123456789-:. T");
    default:
        return QString();
    }
}

bool IsAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

QString TxDBFindState::WithoutDiacritics(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return out;
}

QString TxDBFindState::prepared(const QString& text) const {
    QString out = IgnoreDiacritics ? WithoutDiacritics(text) : text;
    return CaseSensitive ? out : out.toUpper();
}

bool TxDBFindState::matches(const QString& fieldText, const QString& wanted) const {
    const QString text = prepared(fieldText);
    switch (Compare) {
    case fcWholeField:
        return text == wanted;
    case fcBeginning:
        return text.startsWith(wanted);
    case fcAnyPart:
        return text.contains(wanted);
    }
    return false;
}

TFindResult TxDBFindState::Find(db::QueryDataSet& dataSet, TFindStart start) {
    if (DeleteQuotes)
        SearchText.remove(u'"');
    if (!SearchText.isEmpty() && !History.contains(SearchText)) {
        History.append(SearchText);
        History.sort(Qt::CaseInsensitive);
    }
    const QString wanted = prepared(SearchText);
    const int count = dataSet.recordCount();
    const int current = dataSet.recNo() - 1;
    const bool backward = start == TFindStart::Previous;
    const int step = backward ? -1 : 1;
    int position = start == TFindStart::First ? 0 : current + step;

    // Stored texts are compared in place when the search text is plain ASCII.
    std::optional<RawTextMatch> raw;
    if (!IgnoreDiacritics && !wanted.isEmpty() && IsAscii(wanted))
        raw.emplace(wanted, Compare, CaseSensitive);

    // Fields whose values cannot hold a character of the search text are passed over.
    std::vector<const db::Field*> fields;
    for (const db::Field* field : Fields) {
        const QString alphabet = AlphabetOf(*field);
        const QString upper = wanted.toUpper();
        const auto outside = [&alphabet](QChar c) { return !alphabet.contains(c); };
        if (alphabet.isEmpty() || IgnoreDiacritics || std::none_of(upper.begin(), upper.end(), outside))
            fields.push_back(field);
    }

    TFindResult result;
    int visited = -1;
    for (; position >= 0 && position < count && !result.Found; position += step) {
        visited = position;
        for (const db::Field* field : fields) {
            if (raw) {
                if (const std::optional<QByteArrayView> bytes = dataSet.rawTextAt(position, field->index())) {
                    const std::optional<bool> matched = (*raw)(*bytes);
                    if (matched && !*matched)
                        continue;
                }
            }
            const QVariant value = dataSet.valueAt(position, field->index());
            if (value.isNull() && !wanted.isEmpty())
                continue;
            const QString text = db::Field::textOf(value, field->dataType());
            if (matches(text, wanted)) {
                result.Found = true;
                result.Field = field;
                result.FieldText = text;
                break;
            }
        }
    }
    if (visited >= 0)
        dataSet.setRecNo(visited + 1);
    if (result.Found) {
        if (result.FieldText.compare(SearchText, Qt::CaseInsensitive) != 0)
            result.HighlightStart = result.FieldText.indexOf(SearchText, 0, Qt::CaseInsensitive);
        FindNextEnabled = true;
        PreviousEnabled = true;
    } else if (backward) {
        PreviousEnabled = false;
    } else {
        FindNextEnabled = false;
    }
    return result;
}

} // namespace tp::grid
