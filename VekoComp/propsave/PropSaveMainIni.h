#pragma once
// TMemIniFileEx: the INI-style settings document held in memory and bound to a file. Sections and the lines
// of a section keep their order; names compare without regard to case, lookups find the first of equal
// names and every duplicate is still written back.

#include "TextCodec.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tp::propsave {

// A failure of the settings persistence (an unreadable file, a wrong component list).
class PropSaveError : public std::runtime_error {
public:
    explicit PropSaveError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class TMemIniFileEx {
public:
    explicit TMemIniFileEx(const QString& fileName = QString());

    // Re-reads the bound file; a missing file gives an empty document. Throws PropSaveError when the file
    // exists but cannot be read (the document is then left empty).
    void LoadFromFile();
    // Writes the document to its file atomically; false (and the reason in error) on failure.
    bool UpdateFile(QString* error = nullptr);

    QString FileName() const { return m_fileName; }
    // Binds the document to another file without reading it.
    void Rename(const QString& fileName) { m_fileName = fileName; }
    // The encoding the document was read in; empty for a document that came from no file.
    std::optional<sys::TextEncoding> Encoding() const { return m_encoding; }

    // Replaces the whole content by the lines, read by the reading rules of the file.
    void SetStrings(const QStringList& lines);
    // Appends the lines the file would get (separator lines included, no line ends).
    void GetStrings(QStringList& list) const;
    // The file's text: every section's header, lines and a blank line, each ending with CR LF.
    QString Text() const;
    void Clear();

    QStringList ReadSections() const;
    // The key names of the lines of the first section of that name, in order.
    QStringList ReadSection(const QString& section) const;
    // The stored lines of the first section of that name.
    QStringList ReadSectionValues(const QString& section) const;

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& ident) const;
    // The value of the first line named ident in the first section of that name, or nullopt.
    std::optional<QString> Value(const QString& section, const QString& ident) const;
    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;
    // Replaces the first line named ident, or appends one; a missing section is appended to the document.
    void WriteString(const QString& section, const QString& ident, const QString& value);
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& ident);
    // Removes the first line of each of the names (distinct names) in one pass.
    void DeleteKeys(const QString& section, const QStringList& idents);

    // The reading rule of one stored line: characters of codes 0 to 32 removed from both ends.
    static QString TrimControl(const QString& text);

private:
    struct Section {
        QString name;
        QStringList lines;
        mutable QHash<QString, qsizetype> keyIndex; // folded key -> first line of that key
        mutable bool indexed = false;
    };

    const Section* findSection(const QString& name) const;
    Section* findSection(const QString& name);
    Section& sectionForWrite(const QString& name);
    static qsizetype findKey(const Section& section, const QString& ident);
    void appendSection(const QString& name);
    void parseLine(const QString& line, Section*& current);

    QString m_fileName;
    std::optional<sys::TextEncoding> m_encoding;
    std::vector<Section> m_sections;
    mutable QHash<QString, qsizetype> m_sectionIndex; // folded name -> first section of that name
    mutable bool m_sectionsIndexed = false;
};

} // namespace tp::propsave
