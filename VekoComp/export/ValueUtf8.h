#pragma once
// The texts the exporters write for values, made straight into UTF-8 bytes: numbers, dates and times in the
// forms Qt's conversions give, and FieldUtf8 for a field's value in the current record. Each returns false
// where its quick form could differ from the general one, so the caller takes the QString way then.

#include <string>

namespace tp::db {
class Field;
class QueryDataSet;
} // namespace tp::db

namespace tp::exporting {

// A finite number in shortest round-trip digits, as QString::number(value, form,
// QLocale::FloatingPointShortest) writes it for form 'f' (fixed) or 'g' (fixed or exponent, the shorter).
// False (nothing appended) for infinities and NaN.
bool AppendShortestNumber(std::string& out, double value, char form);

// The length of QString::number(value, 'g', 15), made without it where the number allows.
int GeneralNumberLength(double value);

// Whether a span holds only 7-bit characters (so its UTF-8 and UTF-16 forms have the same length).
bool IsAscii(const char* data, std::size_t size);

// Takes from both ends of a plain ASCII text the blanks QString::trimmed() takes (space, tab, line breaks).
void TrimAsciiBlanks(std::string& text);

// The text of a field's value in the current record as UTF-8, byte for byte what the field's displayText()
// (Display) or asString() (Plain) gives in UTF-8; text values are read in place when the dataset holds the
// record at a known position.
class FieldUtf8 {
public:
    enum class Form { Display, Plain };
    FieldUtf8(const db::QueryDataSet& dataSet, const db::Field& field, Form form);

    const db::Field& field() const { return *m_field; }
    // Appends the text of the current record's value (position: the record's position in the dataset's
    // order, or -1 when unknown); false, with out as it was, when it must be made through QString: a display
    // format, a text that is not plain ASCII, a number that is not finite, a date outside years 1 to 9999.
    bool append(std::string& out, int position) const;

private:
    const db::QueryDataSet* m_dataSet;
    const db::Field* m_field;
    bool m_formatted; // a display format applies
    bool m_text;      // held as UTF-8 text
};

// The position of the dataset's current record in its order, for FieldUtf8::append; -1 where it is not known.
int CurrentPosition(const db::QueryDataSet& dataSet);

} // namespace tp::exporting
