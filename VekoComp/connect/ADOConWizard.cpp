#include "ADOConWizard.h"

#include "AppDir.h"
#include "Connection.h"
#include "TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace tp::connect {

namespace {

struct ProviderKeys {
    TProviderType type;
    const char* prefix;
    QStringList fileKeys;
    QStringList dirKeys;
    QString passwordKey;
};

const QList<ProviderKeys>& providerTable() {
    static const QList<ProviderKeys> table = {
        {TProviderType::ptMSDA, "PROVIDER=MSDASQL", {"DBQ=", "SOURCEDB="}, {"DEFAULTDIR="}, "PASSWORD="},
        {TProviderType::ptJET,
         "PROVIDER=MICROSOFT.JET.OLEDB",
         {"DATA SOURCE="},
         {},
         "JET OLEDB:DATABASE PASSWORD="},
        {TProviderType::ptACE,
         "PROVIDER=MICROSOFT.ACE.OLEDB",
         {"DATA SOURCE="},
         {},
         "JET OLEDB:DATABASE PASSWORD="},
        {TProviderType::ptSQLOLEDB, "PROVIDER=SQLOLEDB", {"INITIAL CATALOG="}, {}, "PASSWORD="},
        {TProviderType::ptSQLite, "PROVIDER=SQLITE", {"DATA SOURCE="}, {}, QString()},
    };
    return table;
}

const ProviderKeys* keysOf(TProviderType type) {
    for (const ProviderKeys& k : providerTable()) {
        if (k.type == type)
            return &k;
    }
    return nullptr;
}

// The value after a key up to the next ";" (or the end), found without regard to case; -1 when missing.
qsizetype findKey(const QString& s, const QString& key) {
    return s.indexOf(key, 0, Qt::CaseInsensitive);
}

QString valueAfter(const QString& s, qsizetype keyPos, const QString& key) {
    const qsizetype start = keyPos + key.size();
    const qsizetype end = s.indexOf(u';', start);
    return end < 0 ? s.mid(start) : s.mid(start, end - start);
}

// Removes the first occurrence of the key with its value and the ";" after it.
QString removeKey(const QString& s, const QString& key) {
    if (key.isEmpty())
        return s;
    const qsizetype at = findKey(s, key);
    if (at < 0)
        return s;
    const qsizetype end = s.indexOf(u';', at + key.size());
    return end < 0 ? s.left(at) : s.left(at) + s.mid(end + 1);
}

// File names keep their case where the file system tells cases apart.
QString fileCase(const QString& name) {
#ifdef Q_OS_WIN
    return name.toLower();
#else
    return name;
#endif
}

} // namespace

TADOConWizard::TADOConWizard(QObject* parent) : QObject(parent) {}

QString TADOConWizard::udlDirectory() const {
    QString dir = UDLFilePath.isEmpty() ? sys::GetAppDir() : UDLFilePath;
    if (!dir.endsWith(u'/') && !dir.endsWith(u'\\'))
        dir += u'/';
    return dir;
}

void TADOConWizard::AddLogLine(const QString& text) {
    LogText << text;
    if (OnInfo)
        OnInfo(this, text);
}

void TADOConWizard::DetectProviderType(const QString& conStr) {
    ProviderType = TProviderType::ptNone;
    for (const ProviderKeys& k : providerTable()) {
        if (conStr.startsWith(QLatin1String(k.prefix), Qt::CaseInsensitive))
            ProviderType = k.type;
    }
}

QString TADOConWizard::GetDBFileFromConStr(const QString& conStr) const {
    QString file;
    if (const ProviderKeys* keys = keysOf(ProviderType)) {
        for (const QString& key : keys->fileKeys) {
            const qsizetype at = findKey(conStr, key);
            if (at >= 0)
                file = fileCase(valueAfter(conStr, at, key));
        }
    }
    if (file.isEmpty() && ADOConnection) {
        try {
            file = ADOConnection->defaultDatabase();
        } catch (const std::exception&) {
        }
    }
    return file;
}

QString TADOConWizard::BuildFileConStr(const QString& templ, const QString& file) {
    DetectProviderType(templ);
    const ProviderKeys* keys = keysOf(ProviderType);
    if (!keys)
        return QString();
    QString result;
    bool anyKey = false;
    for (const QString& key : keys->fileKeys) {
        const qsizetype at = findKey(templ, key);
        if (at < 0)
            continue;
        anyKey = true;
        const qsizetype end = templ.indexOf(u';', at + key.size());
        if (end < 0) {
            result = templ;
            continue;
        }
        const QString old = templ.mid(at + key.size(), end - at - key.size());
        QString value = file;
        if (ProviderType != TProviderType::ptSQLOLEDB && QFileInfo(old).suffix().isEmpty()) {
            const QChar sep = file.contains(u'\\') ? u'\\' : u'/';
            const qsizetype cut = std::max(file.lastIndexOf(u'/'), file.lastIndexOf(u'\\'));
            value = cut >= 0 ? file.left(cut + 1) : QString(sep);
        }
        result = templ.left(at + key.size()) + value + templ.mid(end);
    }
    if (!anyKey)
        return QString();
    for (const QString& dirKey : keys->dirKeys)
        result = removeKey(result, dirKey);
    return result;
}

bool TADOConWizard::ConnectToStr(const QString& conStr) {
    if (!ADOConnection || conStr.isEmpty())
        return false;
    if (LogDetails) {
        AddLogLine(QStringLiteral("Try connection string: "));
        AddLogLine(db::ConnectionString::masked(conStr));
    }
    DetectProviderType(conStr);
    AddLogLine(QStringLiteral("DB FILE: ") + GetDBFileFromConStr(conStr));
    bool connected = false;
    try {
        ADOConnection->close();
        QString user, password;
        if (OnGetDBFilePassword)
            OnGetDBFilePassword(this, user, password);
        const ProviderKeys* keys = keysOf(ProviderType);
        const QString passwordKey = keys ? keys->passwordKey : QString();
        const QString withPassword = removeKey(conStr, passwordKey) + u';' + passwordKey + password + u';';
        ADOConnection->setConnectionString(withPassword);
        ADOConnection->open();
        AddLogLine(QStringLiteral("CONNECTED. "));
        connected = true;
    } catch (const std::exception& e) {
        AddLogLine(QStringLiteral("ADO ERROR: ") + QString::fromUtf8(e.what()));
    }
    AddLogLine(QStringLiteral("***"));
    return connected;
}

QStringList TADOConWizard::FindUDLFiles() {
    const QString dir = udlDirectory();
    const QString mask = UDLFileMask.isEmpty() ? QStringLiteral("*.udl") : UDLFileMask;
    QStringList names = QDir(dir).entryList({mask}, QDir::Files | QDir::CaseSensitive);
    if (names.isEmpty())
        names = QDir(dir).entryList({mask}, QDir::Files);
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QStringList paths;
    for (const QString& n : names)
        paths << dir + n;
    if (paths.isEmpty())
        AddLogLine(QStringLiteral("No UDL File in directory ") + dir);
    return paths;
}

QString TADOConWizard::ReadUDLFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        AddLogLine(QStringLiteral("UDL READ ERROR: ") + file.errorString());
        return QString();
    }
    QString result;
    for (const QString& line : sys::SplitLines(sys::DecodeText(file.readAll()).text)) {
        if (line.startsWith(QLatin1String("PROVIDER="), Qt::CaseInsensitive))
            result = line;
    }
    return result;
}

bool TADOConWizard::ConnectToFile(const QString& dbFileName, bool useUDLFiles) {
    if (!ADOConnection || dbFileName.isEmpty())
        return false;
    bool connected = false;
    const QString current = ADOConnection->connectionString();
    if (!current.isEmpty()) {
        const QString conStr = BuildFileConStr(current, dbFileName);
        connected = ConnectToStr(conStr);
    }
    if (!connected && useUDLFiles) {
        for (const QString& udl : FindUDLFiles()) {
            if (LogDetails)
                AddLogLine(QStringLiteral("Open UDL File: ") + udl);
            if ((connected = ConnectToStr(BuildFileConStr(ReadUDLFile(udl), dbFileName))))
                break;
        }
    }
    return connected;
}

bool TADOConWizard::Connect() {
    if (!ADOConnection)
        return false;
    const QString conStr = ADOConnection->connectionString();
    if (!ConnectToStr(conStr)) {
        DetectProviderType(conStr);
        ConnectToFile(GetDBFileFromConStr(conStr), true);
    }
    return ADOConnection->isConnected();
}

void TADOConWizard::Disconnect() {
    if (ADOConnection)
        ADOConnection->close();
    if (LogDetails)
        AddLogLine(QStringLiteral("DISCONNECTED. "));
}

QString TADOConWizard::ConnectedFile() const {
    if (!ADOConnection || !ADOConnection->isConnected())
        return QString();
    auto* self = const_cast<TADOConWizard*>(this);
    const TProviderType saved = ProviderType;
    self->DetectProviderType(ADOConnection->connectionString());
    const QString file = GetDBFileFromConStr(ADOConnection->connectionString());
    self->ProviderType = saved;
    return file;
}

} // namespace tp::connect
