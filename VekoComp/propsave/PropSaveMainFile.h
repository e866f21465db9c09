#pragma once
// TPropSaveFile: the settings file of a window. It owns one settings document, loads it from a file or a
// list of lines, hands out typed reads and writes, and writes it back (also when it is destroyed).

#include "PropSaveMainIni.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace tp::propsave {

class TPropSaveFile : public QObject {
    Q_OBJECT
public:
    explicit TPropSaveFile(QObject* parent = nullptr);
    // Saves the document to its file unless DisableAll is set, then frees it.
    ~TPropSaveFile() override;

    // Called once the component has been set up by its window: loads the document by the file-name rule.
    void Loaded();

    // The file of the document; a name without a directory part stands for the program directory.
    QString FileName() const { return m_fileName; }
    // Re-binds an existing document to the name without reloading it.
    void SetFileName(const QString& fileName);
    // Suppresses every write to the file.
    bool DisableAll() const { return m_disableAll; }
    void SetDisableAll(bool disable) { m_disableAll = disable; }

    // The owned document; null until the first load or SetStrings.
    TMemIniFileEx* IniFile() const { return m_iniFile.get(); }

    // Re-creates the document from the file: aFileName, else the current document's file, else
    // FileName (in the program directory when it has no directory part), else the program's name with
    // ".ini" in the program directory. A missing file gives an empty document. Throws PropSaveError when
    // the file exists but cannot be read; there is no document then.
    void LoadFile(const QString& aFileName = QString());
    // Writes the document; on failure shows "Error during saving file "%s"." and returns false.
    bool SaveFile(const QString& aFileName = QString());
    // As SaveFile, without the message.
    bool SaveFileSilent(const QString& aFileName = QString());
    // The document's file name; empty when there is no document.
    QString GetFileName() const;

    // Appends the document's text lines to list (which is not cleared).
    void GetStrings(QStringList& list) const;
    // Replaces the content by the lines; creates a document without a file name when there is none.
    void SetStrings(const QStringList& list);

    bool SectionExists(const QString& section) const;
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& ident);

    // The typed core: the value is read and written by the kind of the default or value (see
    // PropSaveMainValues.h); a null or invalid value deletes the key. Writes without a document create
    // one without a file name.
    QVariant ReadVariant(const QString& section, const QString& ident, const QVariant& defaultValue) const;
    void WriteVariant(const QString& section, const QString& ident, const QVariant& value);

    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;
    void WriteString(const QString& section, const QString& ident, const QString& value);
    int ReadInteger(const QString& section, const QString& ident, int defaultValue) const;
    void WriteInteger(const QString& section, const QString& ident, int value);
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue) const;
    void WriteBool(const QString& section, const QString& ident, bool value);
    QDateTime ReadDateTime(const QString& section, const QString& ident, const QDateTime& defaultValue) const;
    void WriteDateTime(const QString& section, const QString& ident, const QDateTime& value);
    QDate ReadDate(const QString& section, const QString& ident, const QDate& defaultValue) const;
    void WriteDate(const QString& section, const QString& ident, const QDate& value);
    double ReadFloat(const QString& section, const QString& ident, double defaultValue) const;
    void WriteFloat(const QString& section, const QString& ident, double value);

    // A string list as the whole section key: "ItemsCount", then "Item0" ... "Item"n-1. ReadStrings
    // leaves list untouched and returns false when "ItemsCount" is missing; a missing item reads as an
    // empty line. WriteStrings leaves items beyond the new count in place.
    bool ReadStrings(const QString& key, QStringList& list) const;
    void WriteStrings(const QString& key, const QStringList& list);
    void DeleteStrings(const QString& key);

private:
    bool save(const QString& aFileName, bool showMessage);
    TMemIniFileEx& document();
    // The name in the program directory when it has no directory part.
    static QString inProgramDir(const QString& name);

    QString m_fileName;
    bool m_disableAll = false;
    std::unique_ptr<TMemIniFileEx> m_iniFile;
};

} // namespace tp::propsave
