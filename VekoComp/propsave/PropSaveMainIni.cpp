/*
 * Holds the document as a vector of sections, each a list of stored "key=value" lines, with two
 * case-folded indexes built on demand: section name to first section of that name, and per section
 * key to first line. Any change that shifts positions clears an indexed flag, and the next
 * findSection or findKey rebuilds that index. Loading runs ReadTextFile, SetStrings and parseLine,
 * which normalises each line. Saving runs Text, encodeForFile and WriteFileAtomic, keeping the
 * encoding the file was read in when it can carry the text.
 */
#include "PropSaveMainIni.h"

#include "TextFile.h"

#include <QFileInfo>
#include <algorithm>

namespace tp::propsave {

namespace {

// Folded names are the index keys, so "Form" and "FORM" find the same section or key.
QString fold(const QString& name) {
    return name.toCaseFolded();
}

// The key of a stored line: the text before its first "="; null for a line without one.
QString keyOfLine(const QString& line) {
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.left(eq);
}

// The bytes of the text in the document's encoding, or in UTF-8 when those bytes would not read back as
// the same text (a character the legacy code page lacks, or legacy bytes that happen to be valid UTF-8).
QByteArray encodeForFile(const QString& text, sys::TextEncoding& encoding) {
    QByteArray bytes = sys::EncodeText(text, encoding);
    if (encoding != sys::TextEncoding::Utf8 && sys::DecodeText(bytes).text != text) {
        // encoding is an in-out value, so UpdateFile learns which encoding was used.
        encoding = sys::TextEncoding::Utf8;
        bytes = sys::EncodeText(text, encoding);
    }
    return bytes;
}

} // namespace

TMemIniFileEx::TMemIniFileEx(const QString& fileName) : m_fileName(fileName) {}

// Codes 0 to 32 include space, tab, CR and LF; an all-control string trims to empty as begin meets
// end.
QString TMemIniFileEx::TrimControl(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return (begin == 0 && end == text.size()) ? text : text.mid(begin, end - begin);
}

void TMemIniFileEx::LoadFromFile() {
    Clear();
    // A missing file leaves no encoding, so UpdateFile will write that document as UTF-8.
    m_encoding.reset();
    if (m_fileName.isEmpty() || !QFileInfo::exists(m_fileName))
        return;
    QString error;
    const auto decoded = sys::ReadTextFile(m_fileName, &error);
    if (!decoded)
        throw PropSaveError(QStringLiteral("Cannot read file \"%1\": %2").arg(m_fileName, error));
    m_encoding = decoded->encoding;
    SetStrings(sys::SplitLines(decoded->text));
}

bool TMemIniFileEx::UpdateFile(QString* error) {
    if (m_fileName.isEmpty()) {
        if (error)
            *error = QStringLiteral("No file name");
        return false;
    }
    sys::TextEncoding encoding = m_encoding.value_or(sys::TextEncoding::Utf8);
    const QByteArray bytes = encodeForFile(Text(), encoding);
    if (!sys::WriteFileAtomic(m_fileName, bytes, error))
        return false;
    // Only a document that had an encoding adopts the fallback, so a file switched to UTF-8 stays
    // UTF-8 on later saves.
    if (m_encoding)
        m_encoding = encoding;
    return true;
}

void TMemIniFileEx::Clear() {
    m_sections.clear();
    m_sectionIndex.clear();
    m_sectionsIndexed = false;
}

void TMemIniFileEx::SetStrings(const QStringList& lines) {
    Clear();
    Section* current = nullptr;
    for (const QString& item : lines) {
        // an item holding line breaks reads as the lines a file would hold
        if (item.contains(u'\r') || item.contains(u'\n')) {
            for (const QString& line : sys::SplitLines(item))
                parseLine(line, current);
        } else {
            parseLine(item, current);
        }
    }
}

void TMemIniFileEx::parseLine(const QString& line, Section*& current) {
    const QString s = TrimControl(line);
    if (s.isEmpty() || s.at(0) == u';')
        return;
    // A header needs brackets on both ends of the trimmed line; "[Form" falls through and is
    // stored as a plain line.
    if (s.size() >= 2 && s.front() == u'[' && s.back() == u']') {
        appendSection(TrimControl(s.mid(1, s.size() - 2)));
        // current is re-pointed after each push_back, since push_back may move the sections.
        current = &m_sections.back();
        return;
    }
    // Lines before the first header belong to no section and are dropped, so the next save loses
    // them.
    if (!current)
        return;
    const qsizetype eq = s.indexOf(u'=');
    // A line without "=" is kept and written back but has no key, so no lookup finds it.
    if (eq < 0)
        current->lines.append(s);
    else
        current->lines.append(TrimControl(s.left(eq)) + u'=' + TrimControl(s.mid(eq + 1)));
    current->indexed = false;
}

QString TMemIniFileEx::Text() const {
    QStringList lines;
    for (const Section& section : m_sections) {
        lines.append(u'[' + section.name + u']');
        lines.append(section.lines);
        lines.append(QString());
    }
    return sys::JoinLinesCrLf(lines);
}

void TMemIniFileEx::GetStrings(QStringList& list) const {
    list.append(sys::SplitLines(Text()));
}

QStringList TMemIniFileEx::ReadSections() const {
    QStringList names;
    for (const Section& section : m_sections)
        names.append(section.name);
    return names;
}

QStringList TMemIniFileEx::ReadSection(const QString& section) const {
    QStringList keys;
    if (const Section* s = findSection(section)) {
        for (const QString& line : s->lines) {
            const QString key = keyOfLine(line);
            if (!key.isNull())
                keys.append(key);
        }
    }
    return keys;
}

QStringList TMemIniFileEx::ReadSectionValues(const QString& section) const {
    const Section* s = findSection(section);
    return s ? s->lines : QStringList();
}

bool TMemIniFileEx::SectionExists(const QString& section) const {
    return findSection(section) != nullptr;
}

bool TMemIniFileEx::ValueExists(const QString& section, const QString& ident) const {
    return Value(section, ident).has_value();
}

std::optional<QString> TMemIniFileEx::Value(const QString& section, const QString& ident) const {
    const Section* s = findSection(section);
    if (!s)
        return std::nullopt;
    const qsizetype i = findKey(*s, ident);
    if (i < 0)
        return std::nullopt;
    const QString& line = s->lines.at(i);
    // The value is everything after the first "=", so "a=b=c" gives "b=c".
    return line.mid(line.indexOf(u'=') + 1);
}

QString TMemIniFileEx::ReadString(const QString& section, const QString& ident,
                                  const QString& defaultValue) const {
    return Value(section, ident).value_or(defaultValue);
}

void TMemIniFileEx::WriteString(const QString& section, const QString& ident, const QString& value) {
    Section& s = sectionForWrite(section);
    const QString line = ident + u'=' + value;
    const qsizetype i = findKey(s, ident);
    if (i >= 0) {
        s.lines[i] = line;
        return;
    }
    s.lines.append(line);
    // An ident holding "=" yields a line whose key is only the part before it, so the index is
    // marked stale instead of recording ident.
    if (ident.contains(u'='))
        s.indexed = false;
    else
        s.keyIndex.insert(fold(ident), s.lines.size() - 1);
}

void TMemIniFileEx::EraseSection(const QString& section) {
    const Section* s = findSection(section);
    if (!s)
        return;
    // s points into the vector, so its offset from data() is its index; only the first section of
    // the name goes, and a duplicate, if any, becomes findable.
    m_sections.erase(m_sections.begin() + (s - m_sections.data()));
    m_sectionsIndexed = false;
}

void TMemIniFileEx::DeleteKey(const QString& section, const QString& ident) {
    Section* s = findSection(section);
    if (!s)
        return;
    const qsizetype i = findKey(*s, ident);
    if (i < 0)
        return;
    s->lines.removeAt(i);
    s->indexed = false;
}

void TMemIniFileEx::DeleteKeys(const QString& section, const QStringList& idents) {
    Section* s = findSection(section);
    if (!s)
        return;
    // Rows are gathered first, then removed from the highest down, so no removal shifts a row
    // still pending; sort and unique drop a row named twice, e.g. "A" and "a".
    QList<qsizetype> rows;
    for (const QString& ident : idents) {
        const qsizetype i = findKey(*s, ident);
        if (i >= 0)
            rows.append(i);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        s->lines.removeAt(*it);
    s->indexed = false;
}

const TMemIniFileEx::Section* TMemIniFileEx::findSection(const QString& name) const {
    if (!m_sectionsIndexed) {
        m_sectionIndex.clear();
        // Scanning backwards lets earlier sections overwrite later ones: for "[A]" at 0 and "[a]"
        // at 2, "a" maps to 0.
        for (qsizetype i = qsizetype(m_sections.size()) - 1; i >= 0; --i)
            m_sectionIndex.insert(fold(m_sections[i].name), i);
        m_sectionsIndexed = true;
    }
    const auto it = m_sectionIndex.constFind(fold(name));
    return it == m_sectionIndex.cend() ? nullptr : &m_sections[*it];
}

TMemIniFileEx::Section* TMemIniFileEx::findSection(const QString& name) {
    return const_cast<Section*>(std::as_const(*this).findSection(name));
}

TMemIniFileEx::Section& TMemIniFileEx::sectionForWrite(const QString& name) {
    if (Section* s = findSection(name))
        return *s;
    appendSection(name);
    return m_sections.back();
}

void TMemIniFileEx::appendSection(const QString& name) {
    m_sections.push_back(Section{name, {}, {}, true});
    // A current index is extended rather than invalidated; an existing entry for the name is kept
    // so the first section still wins.
    if (m_sectionsIndexed && !m_sectionIndex.contains(fold(name)))
        m_sectionIndex.insert(fold(name), qsizetype(m_sections.size()) - 1);
}

qsizetype TMemIniFileEx::findKey(const Section& section, const QString& ident) {
    if (!section.indexed) {
        section.keyIndex.clear();
        // Same backward scan: after "a=1" and "A=2", reading "a" gives 1; keyless lines are
        // skipped.
        for (qsizetype i = section.lines.size() - 1; i >= 0; --i) {
            const QString key = keyOfLine(section.lines.at(i));
            if (!key.isNull())
                section.keyIndex.insert(fold(key), i);
        }
        section.indexed = true;
    }
    return section.keyIndex.value(fold(ident), -1);
}

} // namespace tp::propsave
