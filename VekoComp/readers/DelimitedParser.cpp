/*
 * Runs a five-state machine over each chunk. The state and any partial field stay in the parser
 * between calls, so a field or record may span chunks. Fields lying wholly inside one chunk are
 * passed as pointers into that chunk. Only fields that span chunks or contain doubled quotes are
 * gathered in m_field. finish must follow the last chunk to emit a record that the input left
 * open.
 */
#include "DelimitedParser.h"

namespace tp::db::readers {

void DelimitedParser::run(QByteArrayView bytes, FieldCallback field, RecordCallback record, void* state) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    const char delimiter = m_delimiter;
    auto emitField = [&] {
        field(m_field.data(), m_field.size(), state);
        m_field.clear();
    };
    while (p < end) {
        switch (m_mode) {
        case Mode::RecordStart:
            // CR ends a record in the field states, so the LF of CR LF arrives here and is skipped
            // like a blank line.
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
            // The chunk ended inside the field: its bytes are kept and the state stays Unquoted
            // for the next chunk.
            if (p == end) {
                m_field.append(start, size_t(p - start));
                return;
            }
            if (m_field.empty()) {
                // The whole field lies in this chunk: it is passed on without a copy.
                field(const_cast<char*>(start), size_t(p - start), state);
            } else {
                m_field.append(start, size_t(p - start));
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
            // A quoted field without doubled quotes that lies in this chunk is passed on without a copy.
            if (m_field.empty() && end - p >= 2 && (p[1] == delimiter || p[1] == '\r' || p[1] == '\n')) {
                field(const_cast<char*>(start), size_t(p - start), state);
                if (p[1] == delimiter) {
                    m_mode = Mode::FieldStart;
                } else {
                    record(0, state);
                    m_mode = Mode::RecordStart;
                }
                p += 2;
                continue;
            }
            m_field.append(start, size_t(p - start));
            if (p == end)
                return;
            ++p;
            // After a quote the next byte decides: another quote is a literal one, so "a""b"
            // yields a"b.
            m_mode = Mode::QuoteInQuoted;
            continue;
        }
        case Mode::QuoteInQuoted:
            if (*p == '"') {
                m_field.push_back('"');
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
    // At RecordStart nothing is pending. Otherwise, for input ending in a,b or in a, the last
    // field (possibly empty) and its record are emitted.
    if (m_mode == Mode::RecordStart)
        return;
    field(m_field.data(), m_field.size(), state);
    m_field.clear();
    record(0, state);
    m_mode = Mode::RecordStart;
}

} // namespace tp::db::readers
