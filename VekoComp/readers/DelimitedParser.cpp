#include "DelimitedParser.h"

namespace tp::db::readers {

void DelimitedParser::run(QByteArrayView bytes, FieldCallback field, RecordCallback record, void* state) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    const char delimiter = m_delimiter;
    auto emitField = [&] {
        field(m_field.data(), size_t(m_field.size()), state);
        m_field.resize(0);
    };
    while (p < end) {
        switch (m_mode) {
        case Mode::RecordStart:
            if (*p == '\r' || *p == '\n') {
                ++p; // a blank line, or the LF of CR LF
                continue;
            }
            m_mode = Mode::FieldStart;
            [[fallthrough]];
        case Mode::FieldStart:
            if (*p == '"') {
                ++p;
                m_mode = Mode::Quoted;
                continue;
            }
            m_mode = Mode::Unquoted;
            [[fallthrough]];
        case Mode::Unquoted: {
            const char* start = p;
            while (p < end && *p != delimiter && *p != '\r' && *p != '\n')
                ++p;
            if (p == end) {
                m_field.append(start, p - start);
                return;
            }
            if (m_field.isEmpty()) {
                // The whole field lies in this chunk: it is passed on without a copy.
                field(const_cast<char*>(start), size_t(p - start), state);
            } else {
                m_field.append(start, p - start);
                emitField();
            }
            if (*p == delimiter) {
                m_mode = Mode::FieldStart;
            } else {
                record(0, state);
                m_mode = Mode::RecordStart;
            }
            ++p;
            continue;
        }
        case Mode::Quoted: {
            const char* start = p;
            while (p < end && *p != '"')
                ++p;
            m_field.append(start, p - start);
            if (p == end)
                return;
            ++p;
            m_mode = Mode::QuoteInQuoted;
            continue;
        }
        case Mode::QuoteInQuoted:
            if (*p == '"') {
                m_field.append('"');
                ++p;
                m_mode = Mode::Quoted;
            } else if (*p == delimiter) {
                emitField();
                ++p;
                m_mode = Mode::FieldStart;
            } else if (*p == '\r' || *p == '\n') {
                emitField();
                record(0, state);
                ++p;
                m_mode = Mode::RecordStart;
            } else {
                m_mode = Mode::Unquoted; // text after the closing quote belongs to the field
            }
            continue;
        }
    }
}

void DelimitedParser::end(FieldCallback field, RecordCallback record, void* state) {
    if (m_mode == Mode::RecordStart)
        return;
    field(m_field.data(), size_t(m_field.size()), state);
    m_field.resize(0);
    record(0, state);
    m_mode = Mode::RecordStart;
}

} // namespace tp::db::readers
