#include "XlsxSource.h"

#include "NumberFormats.h"
#include "SecondPart.h"
#include "TypeInference.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QXmlStreamReader>

#include <charconv>
#include <cstring>
#include <expat.h>

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace tp::db::readers {

// One part of a package as a sequential device that unpacks as it is read: an XML reader over it gets more
// data wherever it needs it, also in the middle of an element. A failure to unpack (or the package's limit
// on unpacked bytes) ends the data and is kept in error().
class ZipPartDevice final : public QIODevice {
public:
    ZipPartDevice(zip_file_t* file, const QString& name, qint64& unpacked, qint64 limit)
        : m_file(file), m_name(name), m_unpacked(unpacked), m_limit(limit) {
        QIODevice::open(QIODevice::ReadOnly);
    }
    ~ZipPartDevice() override { zip_fclose(m_file); }
    bool isSequential() const override { return true; }
    const QString& error() const { return m_error; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (!m_error.isEmpty() || maxSize <= 0)
            return -1;
        const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(maxSize));
        if (n < 0) {
            m_error = QStringLiteral("cannot unpack %1: %2")
                          .arg(m_name, QString::fromUtf8(zip_error_strerror(zip_file_get_error(m_file))));
            return -1;
        }
        m_unpacked += n;
        if (m_unpacked > m_limit) {
            m_error = QStringLiteral("the workbook unpacks to more than %1 bytes").arg(m_limit);
            return -1;
        }
        return n == 0 ? -1 : n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    zip_file_t* m_file;
    QString m_name;
    qint64& m_unpacked;
    qint64 m_limit;
    QString m_error;
};

// The zip package of a workbook, with the limits on its entries and on the bytes it unpacks.
class ZipPackage {
public:
    ZipPackage(const QString& path, const ReaderLimits& limits) : m_limits(limits) {
        int error = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        if (!m_zip)
            throw ReaderError(QStringLiteral("not a workbook (not a zip package)"));
        const zip_int64_t entries = zip_get_num_entries(m_zip, 0);
        if (entries > m_limits.zipEntries)
            throw ReaderError(QStringLiteral("the workbook has more than %1 parts").arg(m_limits.zipEntries));
        // Part names are found with either separator and in any case: some writers use backslashes.
        for (zip_int64_t i = 0; i < entries; ++i)
            if (const char* name = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS))
                m_entries.insert(partKey(QString::fromUtf8(name)), i);
    }
    ~ZipPackage() { zip_discard(m_zip); }
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    bool contains(const QString& name) const { return locate(name) >= 0; }

    // A part as a device that unpacks it as it is read.
    std::unique_ptr<ZipPartDevice> open(const QString& name) {
        const zip_int64_t index = locate(name);
        if (index < 0)
            throw ReaderError(QStringLiteral("the workbook has no part %1").arg(name));
        zip_file_t* file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
        if (!file)
            throw ReaderError(
                QStringLiteral("cannot unpack %1: %2").arg(name, QString::fromUtf8(zip_strerror(m_zip))));
        return std::make_unique<ZipPartDevice>(file, name, m_unpacked, m_limits.zipBytes);
    }

    // The unpacked size of a part as the package states it; -1 when it does not.
    qint64 unpackedSize(const QString& name) {
        const zip_int64_t index = locate(name);
        zip_stat_t st;
        zip_stat_init(&st);
        if (index < 0 || zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_SIZE))
            return -1;
        return qint64(st.size);
    }

    QByteArray readAll(const QString& name) {
        const std::unique_ptr<ZipPartDevice> part = open(name);
        QByteArray all = part->readAll();
        if (!part->error().isEmpty())
            throw ReaderError(part->error());
        return all;
    }

private:
    static QString partKey(QString name) {
        name.replace(u'\\', u'/');
        while (name.startsWith(u'/'))
            name.remove(0, 1);
        return name.toLower();
    }
    zip_int64_t locate(const QString& name) const { return m_entries.value(partKey(name), -1); }

    zip_t* m_zip = nullptr;
    QHash<QString, zip_int64_t> m_entries;
    ReaderLimits m_limits;
    qint64 m_unpacked = 0;
};

namespace {

// Reads a part with QXmlStreamReader as it is unpacked, so a large worksheet is never held whole; a handler
// may read on inside an element (its text, its children), as the data comes when the reader needs it.
class PartXml {
public:
    PartXml(ZipPackage& zip, const QString& part) : m_zip(zip), m_part(part) {}

    // Calls `handle` for every token; `handle` returns false to stop.
    void run(const std::function<bool(QXmlStreamReader&)>& handle) {
        const std::unique_ptr<ZipPartDevice> device = m_zip.open(m_part);
        m_xml.setDevice(device.get());
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.hasError())
                break;
            if (!handle(m_xml))
                return;
            if (m_xml.hasError())
                break;
        }
        if (!device->error().isEmpty())
            throw ReaderError(device->error());
        if (m_xml.hasError() && m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            throw ReaderError(QStringLiteral("damaged workbook: the part %1 ends before its end, at line %2")
                                  .arg(m_part)
                                  .arg(m_xml.lineNumber()));
        if (m_xml.hasError())
            fail();
    }

private:
    [[noreturn]] void fail() {
        throw ReaderError(
            QStringLiteral("%1: line %2: %3").arg(m_part).arg(m_xml.lineNumber()).arg(m_xml.errorString()));
    }

    ZipPackage& m_zip;
    QString m_part;
    QXmlStreamReader m_xml;
};

// What a part read with expat reports: the start and end of each element by its local name (without a
// namespace), and character data.
class PartEvents {
public:
    virtual ~PartEvents() = default;
    // attributes: name, value, name, value, ..., null.
    virtual void start(const char* name, const char** attributes) = 0;
    virtual void text(std::string_view data) = 0;
    // false stops the reading.
    virtual bool end(const char* name) = 0;
};

// The name after its namespace prefix ("x:row" is "row"); the parts' namespaces are not checked.
const char* LocalName(const char* name) {
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

bool Is(const char* name, const char* wanted) {
    return std::strcmp(name, wanted) == 0;
}

// The value of an attribute without a namespace prefix; empty when the element has none.
std::string_view Attribute(const char** attributes, const char* name) {
    for (const char** a = attributes; a && *a; a += 2) {
        if (Is(*a, name))
            return a[1];
    }
    return {};
}

// Reads one of the large parts (shared strings, worksheets) with expat as it is unpacked, several times
// faster than QXmlStreamReader. Nothing the handler throws passes through the parser: it is kept and thrown
// again once the parser has stopped.
class ExpatPart {
public:
    ExpatPart(ZipPackage& zip, const QString& part, PartEvents& events)
        : m_zip(zip), m_part(part), m_events(events), m_parser(XML_ParserCreate(nullptr)) {
        if (!m_parser)
            throw std::bad_alloc();
        XML_SetUserData(m_parser, this);
        XML_SetElementHandler(m_parser, &ExpatPart::OnStart, &ExpatPart::OnEnd);
        XML_SetCharacterDataHandler(m_parser, &ExpatPart::OnText);
    }
    ~ExpatPart() { XML_ParserFree(m_parser); }
    ExpatPart(const ExpatPart&) = delete;
    ExpatPart& operator=(const ExpatPart&) = delete;

    void run() {
        const std::unique_ptr<ZipPartDevice> device = m_zip.open(m_part);
        std::vector<char> buffer(256 * 1024);
        qint64 n = 0;
        while (!m_stopped && (n = device->read(buffer.data(), qint64(buffer.size()))) > 0)
            parse(buffer.data(), n);
        if (m_stopped)
            return;
        if (!device->error().isEmpty())
            throw ReaderError(device->error());
        finish();
    }

    // Parses bytes held in memory (the part or a piece of it) as far as they go.
    void feed(QByteArrayView bytes) {
        constexpr qsizetype kPiece = 16 << 20;
        for (qsizetype at = 0; at < bytes.size() && !m_stopped; at += kPiece)
            parse(bytes.data() + at, std::min(kPiece, bytes.size() - at));
    }

    // The offset in the bytes given so far of the element whose event is being handled.
    qint64 byteIndex() const { return qint64(XML_GetCurrentByteIndex(m_parser)); }

    // Ends the part; throws when it is not complete.
    void finish() {
        if (m_stopped)
            return;
        if (XML_Parse(m_parser, "", 0, XML_TRUE) != XML_STATUS_OK) {
            if (m_failure)
                std::rethrow_exception(m_failure);
            throw ReaderError(QStringLiteral("damaged workbook: the part %1 ends before its end, at line %2")
                                  .arg(m_part)
                                  .arg(XML_GetCurrentLineNumber(m_parser)));
        }
    }

private:
    void parse(const char* data, qint64 size) {
        const bool ok = XML_Parse(m_parser, data, int(size), XML_FALSE) == XML_STATUS_OK;
        if (m_failure)
            std::rethrow_exception(m_failure);
        if (!ok && !m_stopped)
            fail();
    }
    [[noreturn]] void fail() {
        throw ReaderError(QStringLiteral("%1: line %2: %3")
                              .arg(m_part)
                              .arg(XML_GetCurrentLineNumber(m_parser))
                              .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(m_parser)))));
    }
    template <typename Call> static void Guarded(void* self, Call&& call) {
        auto* part = static_cast<ExpatPart*>(self);
        if (part->m_failure || part->m_stopped)
            return;
        try {
            if (!call(part->m_events)) {
                part->m_stopped = true;
                XML_StopParser(part->m_parser, XML_FALSE);
            }
        } catch (...) {
            part->m_failure = std::current_exception();
            XML_StopParser(part->m_parser, XML_FALSE);
        }
    }
    static void XMLCALL OnStart(void* self, const XML_Char* name, const XML_Char** attributes) {
        Guarded(self, [&](PartEvents& e) {
            e.start(LocalName(name), attributes);
            return true;
        });
    }
    static void XMLCALL OnEnd(void* self, const XML_Char* name) {
        Guarded(self, [&](PartEvents& e) { return e.end(LocalName(name)); });
    }
    static void XMLCALL OnText(void* self, const XML_Char* data, int length) {
        Guarded(self, [&](PartEvents& e) {
            e.text(std::string_view(data, std::size_t(length)));
            return true;
        });
    }

    ZipPackage& m_zip;
    QString m_part;
    PartEvents& m_events;
    XML_Parser m_parser;
    std::exception_ptr m_failure;
    bool m_stopped = false;
};

// The text of string items (<si> of the shared strings, <is> of a cell): their <t> elements without the
// phonetic runs (<rPh>), gathered in UTF-8.
class StringItemText {
public:
    void begin() {
        m_text.clear();
        m_phonetic = 0;
        m_inText = false;
    }
    void start(const char* name) {
        if (Is(name, "rPh"))
            ++m_phonetic;
        else if (Is(name, "t") && m_phonetic == 0)
            m_inText = true;
    }
    void end(const char* name) {
        if (Is(name, "rPh"))
            --m_phonetic;
        else if (Is(name, "t"))
            m_inText = false;
    }
    void text(std::string_view data) {
        if (m_inText)
            m_text.append(data.data(), qsizetype(data.size()));
    }
    QString value() const;

private:
    QByteArray m_text;
    int m_phonetic = 0;
    bool m_inText = false;
};

// "_x000D_" escapes of characters that XML cannot hold.
QString unescape(const QString& s) {
    if (!s.contains(u"_x"))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'_' && i + 6 < s.size() && s[i + 1] == u'x' && s[i + 6] == u'_') {
            bool ok = false;
            const ushort code = s.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out.append(QChar(code));
                i += 6;
                continue;
            }
        }
        out.append(s[i]);
    }
    return out;
}

QString StringItemText::value() const {
    return unescape(QString::fromUtf8(m_text));
}

// "AB12" → column 27 (0-based), row 11 (0-based); false when malformed.
bool parseReference(QStringView ref, int* column, qint64* row) {
    qsizetype i = 0;
    qint64 c = 0;
    while (i < ref.size() && ref[i] == u'$')
        ++i;
    const qsizetype letters = i;
    while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
        c = c * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
        if (c > 16384)
            return false;
        ++i;
    }
    if (i == letters)
        return false;
    if (i < ref.size() && ref[i] == u'$')
        ++i;
    qint64 r = 0;
    const qsizetype digits = i;
    while (i < ref.size() && ref[i].isDigit()) {
        r = r * 10 + (ref[i].unicode() - u'0');
        if (r > 1048576)
            return false;
        ++i;
    }
    if (i != ref.size() || i == digits || r == 0)
        return false;
    *column = int(c - 1);
    *row = r - 1;
    return true;
}

QString resolvePart(const QString& base, QString target) {
    target.replace(u'\\', u'/');
    if (target.startsWith(u'/'))
        return target.mid(1);
    QStringList parts = base.split(u'/');
    parts.removeLast();
    for (const QString& p : target.split(u'/')) {
        if (p == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (p != u"." && !p.isEmpty()) {
            parts.append(p);
        }
    }
    return parts.join(u'/');
}

QHash<QString, QString> readRelationships(ZipPackage& zip, const QString& part, const QString& base) {
    QHash<QString, QString> targets;
    if (!zip.contains(part))
        return targets;
    PartXml(zip, part).run([&](QXmlStreamReader& xml) {
        if (xml.isStartElement() && xml.name() == u"Relationship") {
            const auto a = xml.attributes();
            if (a.value(QLatin1String("TargetMode")) != u"External")
                targets.insert(a.value(QLatin1String("Id")).toString() + u'|' +
                                   a.value(QLatin1String("Type")).toString().section(u'/', -1),
                               resolvePart(base, a.value(QLatin1String("Target")).toString()));
        }
        return true;
    });
    return targets;
}

QString targetOf(const QHash<QString, QString>& rels, const QString& type) {
    for (auto it = rels.cbegin(); it != rels.cend(); ++it)
        if (it.key().section(u'|', 1) == type)
            return it.value();
    return {};
}

QString targetById(const QHash<QString, QString>& rels, const QString& id) {
    for (auto it = rels.cbegin(); it != rels.cend(); ++it)
        if (it.key().section(u'|', 0, 0) == id)
            return it.value();
    return {};
}

bool isOleFile(const QString& path, bool* encrypted) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(8);
    if (head != QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return false;
    const QByteArray all = f.read(4 << 20);
    const QByteArray name = QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
    *encrypted = all.contains(name);
    return true;
}

} // namespace

XlsxSource::XlsxSource() = default;
XlsxSource::~XlsxSource() = default;

void XlsxSource::open(const QString& path, const ReaderOptions& options) {
    m_options = options;
    CheckDataFile(path, options);
    bool encrypted = false;
    if (isOleFile(path, &encrypted))
        throw ReaderError(encrypted ? QStringLiteral("password-protected (an encrypted workbook)")
                                    : QStringLiteral("not a workbook of this kind (an .xls file?)"));
    m_zip = std::make_unique<ZipPackage>(path, options.limits);
    readWorkbook();
}

void XlsxSource::readWorkbook() {
    const QHash<QString, QString> root = readRelationships(*m_zip, QStringLiteral("_rels/.rels"), QString());
    QString workbook = targetOf(root, QStringLiteral("officeDocument"));
    if (workbook.isEmpty())
        workbook = QStringLiteral("xl/workbook.xml");
    if (!m_zip->contains(workbook))
        throw ReaderError(QStringLiteral("not a workbook (no workbook part)"));
    const QString relsPart = resolvePart(workbook, QStringLiteral("_rels/") + workbook.section(u'/', -1) +
                                                       QStringLiteral(".rels"));
    const QHash<QString, QString> rels = readRelationships(*m_zip, relsPart, workbook);

    struct Name {
        QString name, formula;
        int localSheet = -1;
    };
    QList<Name> names;
    PartXml(*m_zip, workbook).run([&](QXmlStreamReader& xml) {
        if (!xml.isStartElement())
            return true;
        const auto a = xml.attributes();
        if (xml.name() == u"workbookPr" && a.hasAttribute(QLatin1String("date1904"))) {
            const auto v = a.value(QLatin1String("date1904"));
            m_date1904 = v == u"1" || v == u"true";
        } else if (xml.name() == u"sheet") {
            QString id;
            for (const QXmlStreamAttribute& attr : a)
                if (attr.name() == u"id")
                    id = attr.value().toString();
            m_sheets.append(Sheet{a.value(QLatin1String("name")).toString(), targetById(rels, id)});
        } else if (xml.name() == u"definedName") {
            Name n;
            n.name = a.value(QLatin1String("name")).toString();
            bool ok = false;
            n.localSheet = a.value(QLatin1String("localSheetId")).toInt(&ok);
            if (!ok)
                n.localSheet = -1;
            const bool hidden = a.value(QLatin1String("hidden")) == u"1";
            n.formula = xml.readElementText();
            if (!hidden && !n.name.startsWith(u"_xlnm."))
                names.append(n);
        }
        return true;
    });

    // A defined name is a table when it refers to one rectangular range of one sheet.
    for (const Name& n : names) {
        const qsizetype bang = n.formula.lastIndexOf(u'!');
        if (bang <= 0)
            continue;
        QString sheet = n.formula.left(bang);
        if (sheet.startsWith(u'\'') && sheet.endsWith(u'\''))
            sheet = sheet.mid(1, sheet.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
        const QStringList corners = n.formula.mid(bang + 1).split(u':');
        Range r;
        r.name = n.localSheet >= 0 && n.localSheet < m_sheets.size()
                     ? m_sheets[n.localSheet].name + u'$' + n.name
                     : n.name;
        for (int i = 0; i < m_sheets.size(); ++i)
            if (m_sheets[i].name == sheet)
                r.sheet = i;
        qint64 r1 = 0, r2 = 0;
        if (r.sheet < 0 || corners.isEmpty() || corners.size() > 2 ||
            !parseReference(corners.first(), &r.firstColumn, &r1) ||
            !parseReference(corners.last(), &r.lastColumn, &r2) || r2 < r1 || r.lastColumn < r.firstColumn)
            continue;
        r.firstRow = int(r1);
        r.lastRow = int(r2);
        m_ranges.append(r);
    }

    const QString shared = targetOf(rels, QStringLiteral("sharedStrings"));
    if (!shared.isEmpty() && m_zip->contains(shared))
        readSharedStrings(shared);
    const QString styles = targetOf(rels, QStringLiteral("styles"));
    if (!styles.isEmpty() && m_zip->contains(styles))
        readStyles(styles);
}

void XlsxSource::readSharedStrings(const QString& part) {
    class Strings final : public PartEvents {
    public:
        explicit Strings(QStringList& strings) : m_strings(strings) {}
        void start(const char* name, const char**) override {
            if (Is(name, "si")) {
                m_inItem = true;
                m_item.begin();
            } else if (m_inItem) {
                m_item.start(name);
            }
        }
        void text(std::string_view data) override {
            if (m_inItem)
                m_item.text(data);
        }
        bool end(const char* name) override {
            if (Is(name, "si") && m_inItem) {
                m_inItem = false;
                m_strings.append(m_item.value());
                if (m_strings.size() > 16'000'000)
                    throw ReaderError(QStringLiteral("too many shared strings"));
            } else if (m_inItem) {
                m_item.end(name);
            }
            return true;
        }

    private:
        QStringList& m_strings;
        StringItemText m_item;
        bool m_inItem = false;
    };
    Strings strings(m_sharedStrings);
    ExpatPart(*m_zip, part, strings).run();
}

void XlsxSource::readStyles(const QString& part) {
    QHash<int, bool> custom;
    bool inCellXfs = false;
    PartXml(*m_zip, part).run([&](QXmlStreamReader& xml) {
        if (xml.isStartElement()) {
            const auto a = xml.attributes();
            if (xml.name() == u"numFmt") {
                custom.insert(a.value(QLatin1String("numFmtId")).toInt(),
                              IsDateFormatCode(a.value(QLatin1String("formatCode")).toString()));
            } else if (xml.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (xml.name() == u"xf" && inCellXfs) {
                const int id = a.value(QLatin1String("numFmtId")).toInt();
                m_dateStyles.append(custom.contains(id) ? custom.value(id) : IsBuiltinDateFormat(id));
            }
        } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
            inCellXfs = false;
        }
        return true;
    });
}

QList<TableInfo> XlsxSource::tables() const {
    QList<TableInfo> result;
    for (const Sheet& s : m_sheets)
        result.append({s.name + u'$', false});
    for (const Range& r : m_ranges)
        result.append({r.name, false});
    return result;
}

// The text of a cell reference given in UTF-8: a short ASCII one is widened into `buffer` without allocating,
// any other one decoded into it.
QStringView ReferenceText(std::string_view ref, QString& buffer) {
    if (ref.size() <= 16 && std::all_of(ref.begin(), ref.end(), [](char ch) { return uchar(ch) < 128; })) {
        buffer.resize(qsizetype(ref.size()));
        std::copy(ref.begin(), ref.end(), buffer.data());
        return buffer;
    }
    buffer = QString::fromUtf8(ref.data(), qsizetype(ref.size()));
    return buffer;
}

class XlsxSource::SheetRows final : public PartEvents {
public:
    SheetRows(const XlsxSource& source, const std::function<bool(qint64, QList<Cell>&)>& sink)
        : m_source(source), m_sink(sink) {}

    // Stops taking rows at the row whose start tag is at a byte offset of what the part gives (the first of
    // a split's second part): its start is kept for goOn().
    void stopAt(const ExpatPart& part, qint64 offset) {
        m_part = &part;
        m_stopAt = offset;
    }
    // Whether the rows stopped at a row starting at that very offset (not at a text inside a comment, say).
    bool stoppedThere() const { return m_stoppedThere; }
    // Takes the rows again from the one it stopped at.
    void goOn() {
        m_stopAt = -1;
        if (!m_ignoring)
            return;
        m_ignoring = false;
        std::vector<const char*> attributes;
        for (const std::string& a : m_heldAttributes)
            attributes.push_back(a.c_str());
        attributes.push_back(nullptr);
        start("row", attributes.data());
    }
    // Every row must give its number (r="n"): the rows of a split's second part are numbered by it alone.
    void requireRowNumbers() { m_requireRowNumbers = true; }
    qint64 firstRow() const { return m_firstRow; }
    qint64 lastRow() const { return m_rowIndex; }

    void start(const char* name, const char** attributes) override {
        if (m_ignoring)
            return;
        if (m_inInline) {
            m_inline.start(name);
        } else if (Is(name, "row")) {
            if (m_stopAt >= 0 && m_part->byteIndex() >= m_stopAt) {
                m_stoppedThere = m_part->byteIndex() == m_stopAt;
                m_ignoring = true;
                for (const char** at = attributes; at && *at; ++at)
                    m_heldAttributes.emplace_back(*at);
                return;
            }
            startRow(Attribute(attributes, "r"));
        } else if (Is(name, "c")) {
            startCell(attributes);
        } else if (m_inCell && Is(name, "v")) {
            m_inValue = true;
            m_cell.hasValue = true;
            m_value.clear();
        } else if (m_inCell && Is(name, "is")) {
            m_inInline = true;
            m_cell.hasValue = true;
            m_inline.begin();
        }
    }
    void text(std::string_view data) override {
        if (m_ignoring)
            return;
        if (m_inValue)
            m_value.append(data.data(), qsizetype(data.size()));
        else if (m_inInline)
            m_inline.text(data);
    }
    bool end(const char* name) override {
        if (m_ignoring)
            return true;
        if (m_inInline) {
            if (Is(name, "is")) {
                m_inInline = false;
                m_cell.inlineText = m_inline.value();
            } else {
                m_inline.end(name);
            }
        } else if (Is(name, "v")) {
            m_inValue = false;
        } else if (Is(name, "c") && m_inCell) {
            endCell();
        } else if (Is(name, "row")) {
            return m_sink(m_rowIndex, m_cells);
        }
        return true;
    }

private:
    void startRow(std::string_view r) {
        bool ok = false;
        const qint64 n = QByteArrayView(r.data(), qsizetype(r.size())).toLongLong(&ok);
        if (!ok && m_requireRowNumbers)
            throw ReaderError(QStringLiteral("a row without its number"));
        if (ok && (n <= m_rowIndex || n > 1048576))
            throw ReaderError(QStringLiteral("row %1: out of order").arg(n));
        m_rowIndex = ok ? n - 1 : m_rowIndex + 1;
        if (m_firstRow < 0)
            m_firstRow = m_rowIndex;
        m_cells.clear();
        m_nextColumn = 0;
    }
    void startCell(const char** attributes) {
        m_column = m_nextColumn;
        qint64 ignoredRow = 0;
        const std::string_view ref = Attribute(attributes, "r");
        if (!ref.empty() && !parseReference(ReferenceText(ref, m_referenceText), &m_column, &ignoredRow))
            throw ReaderError(QStringLiteral("row %1: bad cell reference").arg(m_rowIndex + 1));
        if (m_column >= m_source.m_options.limits.columns)
            throw ReaderError(QStringLiteral("row %1: more than %2 columns")
                                  .arg(m_rowIndex + 1)
                                  .arg(m_source.m_options.limits.columns));
        m_nextColumn = m_column + 1;
        const std::string_view type = Attribute(attributes, "t");
        m_type.resize(0);
        m_type.append(type.data(), qsizetype(type.size()));
        const std::string_view style = Attribute(attributes, "s");
        m_style = QByteArrayView(style.data(), qsizetype(style.size())).toInt();
        m_cell = CellText();
        m_value.clear();
        m_inCell = true;
    }
    void endCell() {
        m_inCell = false;
        m_inValue = false;
        Cell cell = quickCell();
        if (cell.kind == Cell::Kind::Empty && m_cell.hasValue) {
            m_cell.value = QString::fromUtf8(m_value);
            cell = m_source.cellValue(QString::fromUtf8(m_type), m_style, m_cell, m_rowIndex);
        }
        if (m_cells.size() <= m_column)
            m_cells.resize(m_column + 1);
        m_cells[m_column] = std::move(cell);
    }
    // The value of an inline string, of a number cell or of a shared string whose text is plain digits,
    // read without making a QString of the value; an empty cell when the text needs cellValue's reading.
    Cell quickCell() const {
        if (m_type == "inlineStr" && m_cell.hasValue)
            return Cell::string(m_cell.inlineText);
        if (!m_cell.hasValue || m_value.isEmpty())
            return Cell();
        const char* first = m_value.constData();
        const char* last = first + m_value.size();
        if (m_type.isEmpty() || m_type == "n") {
            double d = 0;
            const auto [end, error] = std::from_chars(first, last, d);
            if (error != std::errc() || end != last || !std::isfinite(d))
                return Cell();
            return m_source.numberCell(d, m_style);
        }
        if (m_type == "s") {
            int i = 0;
            const auto [end, error] = std::from_chars(first, last, i);
            if (error != std::errc() || end != last || i < 0 || i >= m_source.m_sharedStrings.size())
                return Cell();
            return Cell::string(m_source.m_sharedStrings[i]);
        }
        return Cell();
    }

    const XlsxSource& m_source;
    const std::function<bool(qint64, QList<Cell>&)>& m_sink;
    QList<Cell> m_cells;
    qint64 m_rowIndex = -1;
    int m_nextColumn = 0;
    // The cell being read.
    bool m_inCell = false;
    int m_column = 0;
    QByteArray m_type;
    int m_style = 0;
    CellText m_cell;
    QByteArray m_value;
    bool m_inValue = false;
    bool m_inInline = false;
    StringItemText m_inline;
    QString m_referenceText; // reused for each cell's reference
    // Stopping at a row (see stopAt).
    const ExpatPart* m_part = nullptr;
    qint64 m_stopAt = -1;
    bool m_stoppedThere = false;
    bool m_ignoring = false;
    std::vector<std::string> m_heldAttributes;
    bool m_requireRowNumbers = false;
    qint64 m_firstRow = -1;
};

void XlsxSource::scanSheet(const Sheet& sheet, const std::function<bool(qint64, QList<Cell>&)>& sink) {
    if (sheet.part.isEmpty() || !m_zip->contains(sheet.part))
        throw ReaderError(QStringLiteral("the workbook has no part for this sheet"));
    SheetRows rows(*this, sink);
    ExpatPart(*m_zip, sheet.part, rows).run();
}

namespace {

// Where a worksheet's rows can be split in two: the offset of a row's start tag from the middle on, the end
// of that tag, and the start of the end tag of <sheetData>; none when the part has no such row.
struct SheetSplit {
    qsizetype row = -1;
    qsizetype rowTagEnd = -1;
    qsizetype dataEnd = -1;
};

// The qualified name of the element whose local name is `local` at the first start tag of that name from
// `from` on ("row", "x:row"); its offset in *at.
QByteArray QualifiedName(const QByteArray& xml, const char* local, qsizetype from, qsizetype* at) {
    const QByteArray wanted(local);
    for (qsizetype i = xml.indexOf('<', from); i >= 0; i = xml.indexOf('<', i + 1)) {
        qsizetype end = i + 1;
        while (end < xml.size() && !std::isspace(uchar(xml[end])) && xml[end] != '>' && xml[end] != '/')
            ++end;
        const QByteArray name = xml.mid(i + 1, end - i - 1);
        if (name == wanted || name.endsWith(':' + wanted)) {
            *at = i;
            return name;
        }
    }
    return {};
}

SheetSplit FindSheetSplit(const QByteArray& xml) {
    SheetSplit split;
    qsizetype dataAt = -1, firstRow = -1;
    const QByteArray data = QualifiedName(xml, "sheetData", 0, &dataAt);
    const QByteArray row = data.isEmpty() ? QByteArray() : QualifiedName(xml, "row", dataAt, &firstRow);
    if (row.isEmpty())
        return split;
    split.dataEnd = xml.lastIndexOf("</" + data + '>');
    const QByteArray open = '<' + row;
    for (qsizetype at = xml.indexOf(open, std::max(firstRow + 1, xml.size() / 2));
         at >= 0 && at < split.dataEnd; at = xml.indexOf(open, at + 1)) {
        const char next = at + open.size() < xml.size() ? xml[at + open.size()] : '\0';
        if (std::isspace(uchar(next)) || next == '>') {
            split.rowTagEnd = xml.indexOf('>', at);
            if (split.rowTagEnd > 0 && split.rowTagEnd < split.dataEnd) {
                split.row = at;
                ++split.rowTagEnd;
            }
            break;
        }
    }
    return split;
}

} // namespace

qint64 XlsxSource::scanSplit(const QString& table, const CellRowSink& head, const CellRowSink& tail) {
    // A worksheet table of some megabytes, its part unpacked whole within a quarter of the memory limit;
    // anything else is read in one pass.
    const Sheet* sheet = sheetOf(table);
    constexpr qint64 kSplitFrom = 8 << 20;
    const qint64 kSplitUpTo = std::min(m_options.limits.memoryBytes / 4, qint64(512) << 20);
    const qint64 size = sheet && m_zip->contains(sheet->part) ? m_zip->unpackedSize(sheet->part) : -1;
    if (size < kSplitFrom || size > kSplitUpTo) {
        scan(table, head);
        return -1;
    }
    const QByteArray xml = m_zip->readAll(sheet->part);
    const SheetSplit split = FindSheetSplit(xml);
    const std::function<bool(qint64, QList<Cell>&)> headRows = [&](qint64 i, QList<Cell>& cells) {
        return head(i, cells);
    };
    SheetRows first(*this, headRows);
    ExpatPart firstPart(*m_zip, sheet->part, first);
    qsizetype fed = 0;
    if (split.row >= 0) {
        // The second part on a thread of its own, as the rows of a <sheetData> of their own; its rows must
        // be numbered and come after the first part's.
        qint64 secondFirstRow = -1;
        SecondPart second([&](const SecondPart& self) {
            const std::function<bool(qint64, QList<Cell>&)> sink = [&](qint64 i, QList<Cell>& cells) {
                return !self.giveUp() && tail(i, cells);
            };
            SheetRows rows(*this, sink);
            rows.requireRowNumbers();
            ExpatPart part(*m_zip, sheet->part, rows);
            part.feed("<sheetData>");
            part.feed(QByteArrayView(xml).sliced(split.row, split.dataEnd - split.row));
            part.feed("</sheetData>");
            part.finish();
            secondFirstRow = rows.firstRow();
            return !self.giveUp();
        });
        if (second.started()) {
            first.stopAt(firstPart, split.row);
            firstPart.feed(QByteArrayView(xml).first(split.rowTagEnd));
            if (second.join(!first.stoppedThere()) &&
                (secondFirstRow < 0 || secondFirstRow > first.lastRow()))
                return 0;
            // The split fell inside something else than the rows (a comment), or the second part broke a
            // limit or numbered its rows otherwise: the first part reads on to the end.
            first.goOn();
            fed = split.rowTagEnd;
        }
    }
    firstPart.feed(QByteArrayView(xml).sliced(fed));
    firstPart.finish();
    return -1;
}

Cell XlsxSource::cellValue(const QString& type, int style, const CellText& text, qint64 rowIndex) const {
    const QString& value = text.value;
    // An empty cached value (<v/>, <v></v>: an empty shared string, a formula not yet computed) is an empty
    // cell.
    if (!text.hasValue || (type != u"inlineStr" && type != u"str" && value.trimmed().isEmpty()))
        return Cell();
    if (type == u"s") {
        bool ok = false;
        const int i = value.toInt(&ok);
        if (!ok || i < 0 || i >= m_sharedStrings.size())
            throw ReaderError(QStringLiteral("row %1: no shared string %2").arg(rowIndex + 1).arg(value));
        return Cell::string(m_sharedStrings[i]);
    }
    if (type == u"inlineStr")
        return Cell::string(text.inlineText);
    if (type == u"str")
        return Cell::string(unescape(value));
    if (type == u"b")
        return Cell::boolean(value.trimmed() == u"1" || value.trimmed() == u"true");
    if (type == u"e")
        return Cell(); // an error value (#N/A, #DIV/0!, ...) has no value
    if (type == u"d") {
        const QDateTime dt = QDateTime::fromString(value.trimmed().left(19), Qt::ISODate);
        return dt.isValid() ? Cell::dateTime(QDateTime(dt.date(), dt.time(), Qt::UTC).toMSecsSinceEpoch())
                            : Cell::string(value);
    }
    bool ok = false;
    const double d = value.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        throw ReaderError(QStringLiteral("row %1: \"%2\" is not a number").arg(rowIndex + 1).arg(value));
    return numberCell(d, style);
}

Cell XlsxSource::numberCell(double d, int style) const {
    const bool date = style >= 0 && style < m_dateStyles.size() && m_dateStyles[style];
    return date && d > -1e7 && d < 3e6 ? Cell::dateTime(SerialToMsecs(d, m_date1904)) : Cell::numeric(d);
}

const XlsxSource::Sheet* XlsxSource::sheetOf(const QString& table) const {
    for (const Sheet& s : m_sheets)
        if (s.name + u'$' == table)
            return &s;
    return nullptr;
}

void XlsxSource::scan(const QString& table, const CellRowSink& sink) {
    if (const Sheet* sheet = sheetOf(table)) {
        scanSheet(*sheet, [&](qint64 index, QList<Cell>& cells) { return sink(index, cells); });
        return;
    }
    for (const Range& r : m_ranges) {
        if (r.name != table)
            continue;
        scanSheet(m_sheets[r.sheet], RangeRows(r, sink));
        return;
    }
    throw ReaderError(QStringLiteral("no such table"));
}

} // namespace tp::db::readers
