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

bool hasDirectoryPart(const QString& name) {
#ifdef Q_OS_WIN
    return name.contains(u'/') || name.contains(u'\\') || name.contains(u':');
#else
    return name.contains(u'/');
#endif
}

} // namespace

TPropSaveFile::TPropSaveFile(QObject* parent) : QObject(parent) {}

TPropSaveFile::~TPropSaveFile() {
    if (iniFile_ && !disableAll_)
        SaveFile();
}

void TPropSaveFile::Loaded() {
    LoadFile();
}

QString TPropSaveFile::inProgramDir(const QString& name) {
    return hasDirectoryPart(name) ? name : sys::GetAppDir() + name;
}

void TPropSaveFile::SetFileName(const QString& fileName) {
    fileName_ = fileName;
    if (iniFile_)
        iniFile_->Rename(fileName);
}

void TPropSaveFile::LoadFile(const QString& aFileName) {
    QString name = aFileName;
    if (name.isEmpty() && iniFile_)
        name = iniFile_->FileName();
    if (name.isEmpty() && !fileName_.isEmpty())
        name = inProgramDir(fileName_);
    if (name.isEmpty())
        name = sys::GetAppDir() + sys::GetAppBaseName() + QStringLiteral(".ini");
    iniFile_.reset();
    auto document = std::make_unique<TMemIniFileEx>(name);
    document->LoadFromFile();
    iniFile_ = std::move(document);
}

bool TPropSaveFile::SaveFile(const QString& aFileName) {
    return save(aFileName, true);
}

bool TPropSaveFile::SaveFileSilent(const QString& aFileName) {
    return save(aFileName, false);
}

bool TPropSaveFile::save(const QString& aFileName, bool showMessage) {
    if (!iniFile_)
        return true;
    if (!aFileName.isEmpty())
        SetFileName(aFileName);
    if (disableAll_)
        return true;
    if (!fileName_.isEmpty() && !hasDirectoryPart(fileName_))
        iniFile_->Rename(inProgramDir(fileName_));
    if (iniFile_->UpdateFile())
        return true;
    if (showMessage)
        sys::ShowMessage(QCoreApplication::translate("PropSaveFile", "Error during saving file \"%1\".")
                             .arg(iniFile_->FileName()));
    return false;
}

QString TPropSaveFile::GetFileName() const {
    return iniFile_ ? iniFile_->FileName() : QString();
}

void TPropSaveFile::GetStrings(QStringList& list) const {
    if (iniFile_)
        iniFile_->GetStrings(list);
}

void TPropSaveFile::SetStrings(const QStringList& list) {
    document().SetStrings(list);
}

TMemIniFileEx& TPropSaveFile::document() {
    if (!iniFile_)
        iniFile_ = std::make_unique<TMemIniFileEx>();
    return *iniFile_;
}

bool TPropSaveFile::SectionExists(const QString& section) const {
    return iniFile_ && iniFile_->SectionExists(section);
}

void TPropSaveFile::EraseSection(const QString& section) {
    if (iniFile_)
        iniFile_->EraseSection(section);
}

void TPropSaveFile::DeleteKey(const QString& section, const QString& ident) {
    if (iniFile_)
        iniFile_->DeleteKey(section, ident);
}

QVariant TPropSaveFile::ReadVariant(const QString& section, const QString& ident,
                                    const QVariant& defaultValue) const {
    return ParseValue(iniFile_ ? iniFile_->Value(section, ident) : std::nullopt, defaultValue);
}

void TPropSaveFile::WriteVariant(const QString& section, const QString& ident, const QVariant& value) {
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
    WriteInteger(key, kItemsCount, int(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i)
        WriteString(key, itemKey(i), list.at(i));
}

void TPropSaveFile::DeleteStrings(const QString& key) {
    if (!iniFile_)
        return;
    QStringList keys;
    for (int i = ReadInteger(key, kItemsCount, -1) - 1; i >= 0; --i)
        keys.append(itemKey(i));
    keys.append(kItemsCount);
    iniFile_->DeleteKeys(key, keys);
}

} // namespace tp::propsave
