#include "CsvSource.h"

#include "SecondPart.h"

#include "CodePages.h"
#include "DelimitedParser.h"
#include "TypeInference.h"

#include "TextCodec.h"
#include "TextFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tp::db::readers {

namespace {

struct CountState {
    QList<int> counts;
    int fields = 0;
    static void field(void*, size_t, void* s) { ++static_cast<CountState*>(s)->fields; }
    static void record(int, void* s) {
        auto* st = static_cast<CountState*>(s);
        st->counts.append(st->fields);
        st->fields = 0;
    }
};

// The rows of one file. UTF-8 fields are copied into one buffer per row and handed on as Utf8 cells
// (typed without decoding; only text columns are decoded); fields in a legacy code page are decoded.
// The cells of a row are reused for the next one.
struct RowState {
    QList<Cell> cells;
    qsizetype count = 0;
    std::string bytes;             // the UTF-8 fields of the current row, one after the other
    std::vector<std::size_t> ends; // where each field ends in `bytes`
    QStringDecoder* decoder = nullptr;
    const CellRowSink* sink = nullptr;
    qint64 index = 0;
    bool stop = false;
    std::exception_ptr error;

    static void field(void* data, size_t len, void* s) {
        auto* st = static_cast<RowState*>(s);
        if (st->stop)
            return;
        try {
            const QByteArrayView view(static_cast<const char*>(data), qsizetype(len));
            if (st->count == st->cells.size())
                st->cells.append(Cell());
            Cell& cell = st->cells[st->count++];
            if (st->decoder) {
                cell.kind = Cell::Kind::Token;
                cell.text = st->decoder->decode(view);
            } else {
                cell.kind = Cell::Kind::Utf8;
                st->bytes.append(view.data(), std::size_t(view.size()));
                st->ends.push_back(st->bytes.size());
            }
        } catch (...) {
            st->error = std::current_exception();
            st->stop = true;
        }
    }
    static void record(int, void* s) {
        auto* st = static_cast<RowState*>(s);
        if (st->stop)
            return;
        try {
            if (st->count < st->cells.size())
                st->cells.resize(st->count);
            if (!st->decoder) {
                // The buffer no longer grows: the views into it stay valid during the callback.
                std::size_t start = 0;
                for (qsizetype i = 0; i < st->count; ++i) {
                    const std::size_t end = st->ends[std::size_t(i)];
                    st->cells[i].utf8 = QByteArrayView(st->bytes.data() + start, qsizetype(end - start));
                    start = end;
                }
            }
            st->count = 0;
            const bool go = (*st->sink)(st->index++, st->cells);
            st->bytes.clear();
            st->ends.clear();
            if (!go)
                st->stop = true;
        } catch (...) {
            st->error = std::current_exception();
            st->stop = true;
        }
    }
};

bool isTextFile(const QString& name) {
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == u"csv" || suffix == u"txt" || suffix == u"tsv";
}

} // namespace

char DetectDelimiter(QByteArrayView sample) {
    static const char candidates[] = {',', ';', '\t', '|'};
    char best = ',';
    double bestScore = 0;
    for (char c : candidates) {
        DelimitedParser parser(c);
        CountState state;
        parser.parse(sample, &state);
        QList<int> counts = state.counts;
        if (counts.isEmpty())
            continue;
        // The last record of a cut sample may be incomplete.
        if (counts.size() > 2)
            counts.removeLast();
        const int first = counts.first();
        bool consistent = true;
        qint64 total = 0;
        for (int n : counts) {
            consistent = consistent && n == first;
            total += n;
        }
        const double average = double(total) / double(counts.size());
        if (average <= 1.0)
            continue;
        const double score = consistent ? 1e6 + first : average;
        if (score > bestScore) {
            bestScore = score;
            best = c;
        }
    }
    return best;
}

void CsvSource::open(const QString& path, const ReaderOptions& options) {
    m_options = options;
    m_schema.clear();
    openFolder(path, isTextFile);
    const QString schemaPath = QDir(m_dir).filePath(QStringLiteral("schema.ini"));
    QFile schemaFile(schemaPath);
    if (schemaFile.exists() && schemaFile.size() < (1 << 20) && schemaFile.open(QIODevice::ReadOnly))
        m_schema = ParseSchemaIni(tp::sys::DecodeText(schemaFile.readAll()).text);
}

QString CsvSource::resolveTable(const QString& name) const {
    return findFile(name, false);
}

bool CsvSource::isValidUtf8(const QString& table, QFile& file) {
    // Checked once per file version: the second pass over a table reads the same bytes.
    const QString key = table + u'|' + QString::number(file.size()) + u'|' +
                        QString::number(QFileInfo(file).lastModified().toMSecsSinceEpoch());
    const auto it = m_utf8.constFind(key);
    if (it != m_utf8.constEnd())
        return *it;
    file.seek(0);
    // A read that fails here fails again when the rows are read, with its message.
    const bool valid = tp::sys::ReadsAsUtf8(file).value_or(true);
    m_utf8.insert(key, valid);
    return valid;
}

const SchemaSection* CsvSource::schema(const QString& table) const {
    const auto it = m_schema.constFind(table.toLower());
    return it == m_schema.constEnd() ? nullptr : &*it;
}

TokenFormat CsvSource::tokenFormat(const QString& table) const {
    const SchemaSection* s = schema(table);
    TokenFormat f;
    const QString decimal = qEnvironmentVariable("TALLYPORT_TEXT_DECIMALSYMBOL").trimmed();
    if (s && s->decimal)
        f.decimal = *s->decimal;
    else if (decimal.size() == 1)
        f.decimal = decimal.at(0);
    const QString dates = s && !s->dateTimeFormat.isEmpty()
                              ? s->dateTimeFormat
                              : qEnvironmentVariable("TALLYPORT_TEXT_DATETIMEFORMAT").trimmed();
    if (!dates.isEmpty()) {
        DatePattern pattern;
        if (!DatePattern::parse(dates, &pattern))
            throw ReaderError(
                QStringLiteral("the date-time format \"%1\" does not give a day, a month and a year")
                    .arg(dates));
        f.dates = std::make_shared<const DatePattern>(pattern);
    }
    if (s) {
        f.currency = s->currency;
        f.currencyDecimal = s->currencyDecimal.value_or(QChar());
        f.currencyThousands = s->currencyThousands.value_or(QChar());
    }
    return f;
}

bool CsvSource::hasHeader(const QString& table, bool optionHeader) const {
    const SchemaSection* s = schema(table);
    return s && s->header ? *s->header : optionHeader;
}

QStringList CsvSource::columnNameOverrides(const QString& table) const {
    QStringList names;
    if (const SchemaSection* s = schema(table))
        for (const SchemaColumn& c : s->columns)
            names.append(c.name);
    return names;
}

QList<int> CsvSource::columnMaskOverrides(const QString& table) const {
    QList<int> masks;
    if (const SchemaSection* s = schema(table))
        for (const SchemaColumn& c : s->columns)
            masks.append(c.type ? MaskForType(*c.type) : -1);
    return masks;
}

CsvSource::ScanSetup CsvSource::prepareScan(const QString& table) {
    ScanSetup setup;
    setup.path = QDir(m_dir).filePath(table);
    QFile file(setup.path);
    if (!file.open(QIODevice::ReadOnly))
        throw ReaderError(QStringLiteral("cannot read the file: %1").arg(file.errorString()));
    setup.end = file.size();
    if (file.size() > m_options.limits.fileBytes)
        throw ReaderError(QStringLiteral("the file is larger than %1 bytes").arg(m_options.limits.fileBytes));
    const SchemaSection* section = schema(table);
    if (section && section->fixedLength)
        throw ReaderError(QStringLiteral("fixed-length text files are not supported"));

    // The file is read in chunks; only UTF-16 text is converted to UTF-8 as a whole first.
    const QByteArray head = file.read(64 * 1024);
    QString charset = CodePageName(section && !section->characterSet.isEmpty() ? section->characterSet
                                                                               : m_options.codePage);
    auto fromUtf16 = [&](QStringConverter::Encoding enc, qint64 from) {
        file.seek(from);
        QStringDecoder d(enc, QStringConverter::Flag::Stateless);
        setup.converted = QString(d.decode(file.readAll())).toUtf8();
        setup.whole = true;
        setup.end = setup.converted.size();
    };
    if (head.startsWith("\xEF\xBB\xBF")) {
        setup.start = 3;
    } else if (head.startsWith("\xFF\xFE")) {
        fromUtf16(QStringConverter::Utf16LE, 2);
    } else if (head.startsWith("\xFE\xFF")) {
        fromUtf16(QStringConverter::Utf16BE, 2);
    } else if (charset == u"UTF-16LE") {
        fromUtf16(QStringConverter::Utf16LE, 0);
    } else if (charset == u"UTF-16BE") {
        fromUtf16(QStringConverter::Utf16BE, 0);
    } else if (charset.isEmpty() && !isValidUtf8(table, file)) {
        charset = tp::sys::LegacyCodePage();
    }
    if (!setup.whole && !charset.isEmpty() && charset != u"UTF-8" && !charset.startsWith(u"UTF-16")) {
        setup.charset = charset.toLatin1();
        if (!QStringDecoder(setup.charset.constData(), QStringConverter::Flag::Stateless).isValid())
            throw ReaderError(QStringLiteral("unknown character set \"%1\"").arg(charset));
    }

    if (section && section->delimiter)
        setup.delimiter = char(section->delimiter->toLatin1());
    else if (!m_options.delimiter.isNull())
        setup.delimiter = char(m_options.delimiter.toLatin1());
    if (setup.delimiter == 0 || setup.delimiter == '"' || setup.delimiter == '\r' || setup.delimiter == '\n')
        setup.delimiter =
            DetectDelimiter(setup.whole ? QByteArrayView(setup.converted)
                                              .first(std::min<qsizetype>(setup.converted.size(), 64 * 1024))
                                        : QByteArrayView(head).sliced(setup.start));
    return setup;
}

namespace {

// One parse of a table's rows from the bytes of its file (or its converted text): a decoder of its own,
// the parser and the rows' state.
class RowPass {
public:
    RowPass(const CsvSource::ScanSetup& setup, const CellRowSink& sink)
        : m_setup(setup), m_parser(setup.delimiter) {
        if (!setup.charset.isEmpty())
            m_decoder.emplace(setup.charset.constData(), QStringConverter::Flag::Stateless);
        m_state.decoder = m_decoder ? &*m_decoder : nullptr;
        m_state.sink = &sink;
    }
    RowPass(const RowPass&) = delete;
    RowPass& operator=(const RowPass&) = delete;

    // Parses the bytes from `from` to `to` (at most to the end), in chunks; stops early when a sink says so.
    void feed(qint64 from, qint64 to = std::numeric_limits<qint64>::max()) {
        constexpr qsizetype Chunk = 256 * 1024;
        if (m_setup.whole) {
            to = std::min(to, m_setup.end);
            for (qint64 pos = from; pos < to && !m_state.stop; pos += Chunk)
                m_parser.parse(
                    QByteArrayView(m_setup.converted).sliced(pos, std::min<qint64>(Chunk, to - pos)),
                    &m_state);
            return;
        }
        QFile file(m_setup.path);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(from))
            throw ReaderError(QStringLiteral("cannot read the file: %1").arg(file.errorString()));
        QByteArray chunk(Chunk, Qt::Uninitialized);
        for (qint64 pos = from; pos < to && !m_state.stop;) {
            const qint64 n = file.read(chunk.data(), std::min<qint64>(Chunk, to - pos));
            if (n < 0)
                throw ReaderError(QStringLiteral("cannot read the file: %1").arg(file.errorString()));
            if (n == 0)
                break;
            m_parser.parse(QByteArrayView(chunk.constData(), n), &m_state);
            pos += n;
        }
    }
    // Ends the last record (one without a line break) and throws what a sink threw.
    void finish() {
        if (!m_state.stop)
            m_parser.finish(&m_state);
        if (m_state.error)
            std::rethrow_exception(m_state.error);
    }
    // Whether every sink took its row so far.
    bool going() const { return !m_state.stop && !m_state.error; }
    // Whether the bytes so far ended with a record: the next byte starts one.
    bool atRecordStart() const { return m_parser.atRecordStart(); }
    qint64 rows() const { return m_state.index; }

private:
    const CsvSource::ScanSetup& m_setup;
    std::optional<QStringDecoder> m_decoder;
    DelimitedParser m_parser;
    RowState m_state;
};

} // namespace

void CsvSource::scan(const QString& table, const CellRowSink& sink) {
    const ScanSetup setup = prepareScan(table);
    RowPass pass(setup, sink);
    pass.feed(setup.start);
    pass.finish();
}

qint64 CsvSource::scanSplit(const QString& table, const CellRowSink& head, const CellRowSink& tail) {
    const ScanSetup setup = prepareScan(table);
    qint64 begin = setup.start;
    const qint64 end = setup.end;
    // The second half starts after the first line break from the middle on; it is taken when the first
    // half's records end there (the break is no part of a quoted field) and its sink took every row.
    qint64 split = -1;
    constexpr qint64 kSplitFrom = 8 << 20;
    if (end - begin >= kSplitFrom) {
        const qint64 middle = begin + (end - begin) / 2;
        if (setup.whole) {
            const qsizetype at = setup.converted.indexOf('\n', middle);
            split = at < 0 ? -1 : at + 1;
        } else {
            QFile file(setup.path);
            if (file.open(QIODevice::ReadOnly) && file.seek(middle)) {
                const qsizetype at = file.read(1 << 20).indexOf('\n');
                split = at < 0 ? -1 : middle + at + 1;
            }
        }
    }
    RowPass first(setup, head);
    if (split > begin && split < end) {
        // The second half on a thread of its own; it stops when told to.
        SecondPart second([&](const SecondPart& self) {
            const CellRowSink sink = [&](qint64 index, const QList<Cell>& cells) {
                return !self.giveUp() && tail(index, cells);
            };
            RowPass pass(setup, sink);
            pass.feed(split);
            pass.finish();
            return pass.going();
        });
        if (second.started()) {
            first.feed(begin, split);
            const bool sound = first.going() && first.atRecordStart();
            if (second.join(!sound))
                return first.rows();
            // The split fell inside a quoted field, or the second half's rows broke a limit: the first half
            // reads on to the end.
            begin = split;
        }
    }
    if (first.going())
        first.feed(begin);
    first.finish();
    return -1;
}

} // namespace tp::db::readers
