#pragma once
// Splits delimited text into fields and records, fed in chunks of any size: fields end at the delimiter,
// records at CR, LF or CR LF; a field that starts with a double quote may hold delimiters, line breaks
// and doubled quotes; blank lines are skipped; spaces are kept. Lenient: a quote inside an unquoted
// field is text, characters after a closing quote are added to the field, an unterminated quoted field
// ends with the input.

#include <QByteArrayView>

#include <string>

namespace tp::db::readers {

class DelimitedParser {
public:
    // field(data, length, state) for every field, record(0, state) at the end of every record.
    using FieldCallback = void (*)(void* data, size_t length, void* state);
    using RecordCallback = void (*)(int, void* state);

    explicit DelimitedParser(char delimiter) : m_delimiter(delimiter) {}

    template <typename State> void parse(QByteArrayView bytes, State* state) {
        run(bytes, &State::field, &State::record, state);
    }
    // Whether the input so far ended with a record (or a blank line): the next byte starts a record.
    bool atRecordStart() const { return m_mode == Mode::RecordStart; }
    // Ends the last record when the input does not end with a line break.
    template <typename State> void finish(State* state) { end(&State::field, &State::record, state); }

private:
    enum class Mode { RecordStart, FieldStart, Unquoted, Quoted, QuoteInQuoted };

    void run(QByteArrayView bytes, FieldCallback field, RecordCallback record, void* state);
    void end(FieldCallback field, RecordCallback record, void* state);

    char m_delimiter;
    Mode m_mode = Mode::RecordStart;
    std::string m_field; // a field that spans chunks or holds doubled quotes
};

} // namespace tp::db::readers
