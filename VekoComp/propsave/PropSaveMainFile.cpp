/*
 * Implements the settings-file component on top of one TMemIniFileEx that is created on demand.
 * LoadFile chooses a file name and re-creates the document, and every typed Read and Write method
 * goes through ReadVariant and WriteVariant, which convert with ParseValue and FormatValue. Reads
 * never create the document and fall back on defaults without one, while writes go through
 * document() and so create one with no file name. save writes the document back, and the
 * destructor calls it, so a loaded document with DisableAll clear is written when the component
 * dies.
 */
#include "PropSaveMainFile.h"

#include "AppDir.h"
#include "Messages.h"
#include "PropSaveMainValues.h"

#include <QCoreApplication>

namespace tp::propsave {

namespace {

const QString kItemsCount = QStringLiteral("ItemsCount");

QString itemKey(qsizetype i) {
    return QStringLiteral("Item") + QString::number(i);
}

// On Windows either slash or a drive colon marks a directory part; elsewhere only "/" does, so
// "a\b.ini" there is a bare name placed in the program directory.
bool hasDirectoryPart(const QString& name) {
#ifdef Q_OS_WIN
    return name.contains(u'/') || name.contains(u'\\') || name.contains(u':');
#else
    return name.contains(u'/');
#endif
}

} // namespace

TPropSaveFile::TPropSaveFile(QObject* parent) : QObject(parent) {}

// A document that was never loaded nor set by SetStrings is not written; a failed write here still
// shows SaveFile's message.
TPropSaveFile::~TPropSaveFile() {
    if (m_iniFile && !m_disableAll)
        SaveFile();
}

void TPropSaveFile::Loaded() {
    LoadFile();
}

QString TPropSaveFile::inProgramDir(const QString& name) {
    return hasDirectoryPart(name) ? name : sys::GetAppDir() + name;
}

// The name is stored as given; a bare name becomes a program-directory path only in LoadFile or
// save, so until then the document holds the bare name.
void TPropSaveFile::SetFileName(const QString& fileName) {
    m_fileName = fileName;
    if (m_iniFile)
        m_iniFile->Rename(fileName);
}

void TPropSaveFile::LoadFile(const QString& aFileName) {
    QString name = aFileName;
    // This order makes a reload without argument keep the document's current file, so FileName is
    // used only when there is no document yet or its name is empty.
    if (name.isEmpty() && m_iniFile)
        name = m_iniFile->FileName();
    if (name.isEmpty() && !m_fileName.isEmpty())
        name = inProgramDir(m_fileName);
    if (name.isEmpty())
        name = sys::GetAppDir() + sys::GetAppBaseName() + QStringLiteral(".ini");
    // The old document is dropped before reading, so if LoadFromFile throws, m_iniFile stays null
    // and later reads return their defaults.
    m_iniFile.reset();
    auto document = std::make_unique<TMemIniFileEx>(name);
    document->LoadFromFile();
    m_iniFile = std::move(document);
}

bool TPropSaveFile::SaveFile(const QString& aFileName) {
    return save(aFileName, true);
}

bool TPropSaveFile::SaveFileSilent(const QString& aFileName) {
    return save(aFileName, false);
}

bool TPropSaveFile::save(const QString& aFileName, bool showMessage) {
    // Without a document there is nothing to write, and the call counts as success.
    if (!m_iniFile)
        return true;
    // A given name is bound even when DisableAll then stops the write.
    if (!aFileName.isEmpty())
        SetFileName(aFileName);
    if (m_disableAll)
        return true;
    // A bare FileName is resolved against the program directory on every save; a name with a
    // directory part stays as bound, and an empty FileName keeps the document's own name.
    if (!m_fileName.isEmpty() && !hasDirectoryPart(m_fileName))
        m_iniFile->Rename(inProgramDir(m_fileName));
    if (m_iniFile->UpdateFile())
        return true;
    if (showMessage)
        sys::ShowMessage(QCoreApplication::translate("PropSaveFile", "Error during saving file \"%1\".")
                             .arg(m_iniFile->FileName()));
    return false;
}

QString TPropSaveFile::GetFileName() const {
    return m_iniFile ? m_iniFile->FileName() : QString();
}

void TPropSaveFile::GetStrings(QStringList& list) const {
    if (m_iniFile)
        m_iniFile->GetStrings(list);
}

void TPropSaveFile::SetStrings(const QStringList& list) {
    document().SetStrings(list);
}

TMemIniFileEx& TPropSaveFile::document() {
    if (!m_iniFile)
        m_iniFile = std::make_unique<TMemIniFileEx>();
    return *m_iniFile;
}

bool TPropSaveFile::SectionExists(const QString& section) const {
    return m_iniFile && m_iniFile->SectionExists(section);
}

void TPropSaveFile::EraseSection(const QString& section) {
    if (m_iniFile)
        m_iniFile->EraseSection(section);
}

void TPropSaveFile::DeleteKey(const QString& section, const QString& ident) {
    if (m_iniFile)
        m_iniFile->DeleteKey(section, ident);
}

QVariant TPropSaveFile::ReadVariant(const QString& section, const QString& ident,
                                    const QVariant& defaultValue) const {
    // With no document every read sees a missing key and hands ParseValue nullopt together with
    // the default.
    return ParseValue(m_iniFile ? m_iniFile->Value(section, ident) : std::nullopt, defaultValue);
}

void TPropSaveFile::WriteVariant(const QString& section, const QString& ident, const QVariant& value) {
    // Deleting goes through DeleteKey, which does nothing without a document, so writing a null
    // value never creates one.
    if (!value.isValid() || value.isNull())
        DeleteKey(section, ident);
    else
        document().WriteString(section, ident, FormatValue(value));
}

QString TPropSaveFile::ReadString(const QString& section, const QString& ident,
                                  const QString& defaultValue) const {
    return ReadVariant(section, ident, defaultValue).toString();
}

void TPropSaveFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    WriteVariant(section, ident, value);
}

int TPropSaveFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const {
    return ReadVariant(section, ident, defaultValue).toInt();
}

void TPropSaveFile::WriteInteger(const QString& section, const QString& ident, int value) {
    WriteVariant(section, ident, value);
}

bool TPropSaveFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const {
    return ReadVariant(section, ident, defaultValue).toBool();
}

void TPropSaveFile::WriteBool(const QString& section, const QString& ident, bool value) {
    WriteVariant(section, ident, value);
}

QDateTime TPropSaveFile::ReadDateTime(const QString& section, const QString& ident,
                                      const QDateTime& defaultValue) const {
    return ReadVariant(section, ident, defaultValue).toDateTime();
}

void TPropSaveFile::WriteDateTime(const QString& section, const QString& ident, const QDateTime& value) {
    WriteVariant(section, ident, value);
}

QDate TPropSaveFile::ReadDate(const QString& section, const QString& ident, const QDate& defaultValue) const {
    return ReadVariant(section, ident, defaultValue).toDate();
}

void TPropSaveFile::WriteDate(const QString& section, const QString& ident, const QDate& value) {
    WriteVariant(section, ident, value);
}

double TPropSaveFile::ReadFloat(const QString& section, const QString& ident, double defaultValue) const {
    return ReadVariant(section, ident, defaultValue).toDouble();
}

void TPropSaveFile::WriteFloat(const QString& section, const QString& ident, double value) {
    WriteVariant(section, ident, value);
}

bool TPropSaveFile::ReadStrings(const QString& key, QStringList& list) const {
    // -1 marks an absent list, so a list stored with a count of 0 reads back as empty and returns
    // true.
    const int count = ReadInteger(key, kItemsCount, -1);
    if (count == -1)
        return false;
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(ReadString(key, itemKey(i), QString()));
    list = lines;
    return true;
}

void TPropSaveFile::WriteStrings(const QString& key, const QStringList& list) {
    // For a list shrinking from 5 to 3, Item3 and Item4 stay in the file, but ItemsCount 3 hides
    // them from ReadStrings.
    WriteInteger(key, kItemsCount, int(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i)
        WriteString(key, itemKey(i), list.at(i));
}

void TPropSaveFile::DeleteStrings(const QString& key) {
    if (!m_iniFile)
        return;
    QStringList keys;
    // The stored count decides which items go, so items beyond it left by a shrinking WriteStrings
    // remain; with no count the loop starts at -2 and only ItemsCount is listed.
    for (int i = ReadInteger(key, kItemsCount, -1) - 1; i >= 0; --i)
        keys.append(itemKey(i));
    keys.append(kItemsCount);
    // One DeleteKeys call removes all names with a single index rebuild rather than one per key.
    m_iniFile->DeleteKeys(key, keys);
}

} // namespace tp::propsave
