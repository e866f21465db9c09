/*
 * Opens a database connection either from a connection string or from a database file name put
 * into a template string. A provider table maps each known "PROVIDER=" prefix to the keys that
 * hold the data file, a default directory and a password. DetectProviderType sets the shared
 * ProviderType field, which GetDBFileFromConStr, BuildFileConStr's caller and ConnectToStr then
 * read, so detection has to come first. ConnectToFile first tries the connection's current string
 * with the file put in, then the data-link files of a directory in name order. Steps and errors
 * are appended to LogText and passed to OnInfo.
 */
#include "ADOConWizard.h"

#include "AppDir.h"
#include "Connection.h"
#include "ConnectionStringParser.h"
#include "Secrets.h"
#include "TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace tp::connect {

namespace {

// One row per provider: the prefix that identifies it, the keys (with their trailing "=") that
// name the data file or a default directory, and the key for the data-file password; an empty
// password key means no password is inserted.
struct ProviderKeys {
    TProviderType type;
    const char* prefix;
    QStringList fileKeys;
    QStringList dirKeys;
    QString passwordKey;
};

// Built on the first call and shared afterwards; DetectProviderType walks the rows in this order
// and keeps the last one that matches.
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

// Returns null for ptNone or any type without a row, and callers then have nothing to read or put.
const ProviderKeys* keysOf(TProviderType type) {
    for (const ProviderKeys& k : providerTable()) {
        if (k.type == type)
            return &k;
    }
    return nullptr;
}

// A key of the provider table without its "=".
QString keyName(const QString& key) {
    // For example, "DATA SOURCE=" becomes "DATA SOURCE", the form the parser's keys are compared
    // against.
    return key.endsWith(u'=') ? key.chopped(1) : key;
}

// File names keep their case where the file system tells cases apart.
QString fileCase(const QString& name) {
#ifdef Q_OS_WIN
    // Lower-cased on Windows, so ConnectToFile's comparison of a file name with the one read back
    // ignores case there.
    return name.toLower();
#else
    return name;
#endif
}

} // namespace

TADOConWizard::TADOConWizard(QObject* parent) : QObject(parent) {}

QString TADOConWizard::udlDirectory() const {
    // Always ends with a separator, so FindUDLFiles can append bare file names.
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
    // Reset first, so a string with no known prefix leaves ptNone rather than the previous
    // provider.
    ProviderType = TProviderType::ptNone;
    for (const ProviderKeys& k : providerTable()) {
        // Only the start of the string counts: "Provider=Microsoft.Jet.OLEDB.4.0;Data
        // Source=a.mdb" matches the JET row, but the same text with a leading blank or another key
        // first matches no row.
        if (conStr.startsWith(QLatin1String(k.prefix), Qt::CaseInsensitive))
            ProviderType = k.type;
    }
}

QString TADOConWizard::GetDBFileFromConStr(const QString& conStr) const {
    QString file;
    // Each file key of the provider that the string holds overwrites the result, so when both
    // "DBQ=" and "SOURCEDB=" are present the later key of the table wins.
    if (const ProviderKeys* keys = keysOf(ProviderType)) {
        const sys::ConnectionString cs = sys::ConnectionString::parseLenient(conStr);
        for (const QString& key : keys->fileKeys) {
            if (cs.contains(keyName(key)))
                file = fileCase(cs.value(keyName(key)));
        }
    }
    // Without a provider row or a file key, the connection's default database is used; an
    // exception there is swallowed and the result stays empty.
    if (file.isEmpty() && ADOConnection) {
        try {
            file = ADOConnection->defaultDatabase();
        } catch (const std::exception&) {
        }
    }
    return file;
}

QString TADOConWizard::BuildFileConStr(const QString& templ, const QString& file) {
    // Sets ProviderType as a side effect, which ConnectToFile relies on when it reads the built
    // string back.
    DetectProviderType(templ);
    const ProviderKeys* keys = keysOf(ProviderType);
    if (!keys)
        return QString();
    QString result;
    bool anyKey = false;
    for (const QString& key : keys->fileKeys) {
        const sys::ConnectionString cs = sys::ConnectionString::parseLenient(templ);
        const sys::ConnectionStringPart* found = nullptr;
        for (const sys::ConnectionStringPart& part : cs.parts()) {
            if (part.key.compare(keyName(key), Qt::CaseInsensitive) == 0)
                found = &part;
        }
        // Keys the template lacks are skipped; when none is present the result is empty.
        if (!found)
            continue;
        anyKey = true;
        // A key not followed by ";" leaves the template as it is.
        if (!templ.mid(found->end).trimmed().startsWith(u';')) {
            result = templ;
            continue;
        }
        // When the template's current value has no file suffix it is taken as a directory, so only
        // the directory part of the file goes in: value "C:\old" with file "C:\data\x.dbf" gives
        // "C:\data\". A file with no separator gives just "/". For ptSQLOLEDB the whole file
        // argument is always used.
        QString value = file;
        if (ProviderType != TProviderType::ptSQLOLEDB && QFileInfo(found->inner).suffix().isEmpty()) {
            const QChar sep = file.contains(u'\\') ? u'\\' : u'/';
            const qsizetype cut = std::max(file.lastIndexOf(u'/'), file.lastIndexOf(u'\\'));
            value = cut >= 0 ? file.left(cut + 1) : QString(sep);
        }
        // Each present key is set on the unchanged template, so only the last present key's change
        // reaches the result.
        result = sys::ConnectionString::SetValue(templ, keyName(key), value);
    }
    if (!anyKey)
        return QString();
    // Default-directory keys are removed, leaving the file key alone to name the location.
    for (const QString& dirKey : keys->dirKeys)
        result = sys::ConnectionString::RemoveKey(result, keyName(dirKey));
    return result;
}

bool TADOConWizard::ConnectToStr(const QString& conStr) {
    // Returns false without a connection object or with an empty string, and nothing is logged in
    // that case.
    if (!ADOConnection || conStr.isEmpty())
        return false;
    if (LogDetails) {
        AddLogLine(QStringLiteral("Try connection string: "));
        // Only the masked form is logged, which keeps passwords out of LogText.
        AddLogLine(db::ConnectionString::masked(conStr));
    }
    // Detection has to precede the file log line and the password-key lookup below.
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
        // The password of the data file, when one is asked for, goes under the provider's key.
        QString withPassword = conStr;
        // Only with a callback set and a provider that has a password key; SQLite or an unknown
        // provider gets the string unchanged.
        if (OnGetDBFilePassword && !passwordKey.isEmpty())
            withPassword = sys::ConnectionString::SetValue(conStr, keyName(passwordKey), password);
        ADOConnection->setConnectionString(withPassword);
        ADOConnection->open();
        AddLogLine(QStringLiteral("CONNECTED. "));
        connected = true;
    } catch (const std::exception& e) {
        AddLogLine(QStringLiteral("ADO ERROR: ") + QString::fromUtf8(e.what()));
    }
    // "***" closes every attempt in the log, whether it succeeded or not.
    AddLogLine(QStringLiteral("***"));
    return connected;
}

QStringList TADOConWizard::FindUDLFiles() {
    const QString dir = udlDirectory();
    const QString mask = UDLFileMask.isEmpty() ? QStringLiteral("*.udl") : UDLFileMask;
    // Matched case-sensitively first; only when that finds nothing is the lookup repeated without
    // the case-sensitive flag.
    QStringList names = QDir(dir).entryList({mask}, QDir::Files | QDir::CaseSensitive);
    if (names.isEmpty())
        names = QDir(dir).entryList({mask}, QDir::Files);
    // Sorted ignoring case, which fixes the order in which ConnectToFile tries them.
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
    // The last line starting with "PROVIDER=" (any case) is the result; a file with none gives an
    // empty string, which BuildFileConStr turns into an empty string that ConnectToStr rejects.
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
        // The string in place is tried first when the file could be put into it.
        const QString conStr = BuildFileConStr(current, dbFileName);
        // The built string is tried only when reading it back gives the requested file, or its
        // directory when only the directory was put in; with "C:\data\x.mdb" on Windows, the
        // read-back value must be "c:\data\x.mdb" or "c:\data\".
        const QString placed = GetDBFileFromConStr(conStr);
        const qsizetype cut = std::max(dbFileName.lastIndexOf(u'/'), dbFileName.lastIndexOf(u'\\'));
        if (placed == fileCase(dbFileName) || placed == fileCase(dbFileName.left(cut + 1)))
            connected = ConnectToStr(conStr);
    }
    // Reached when the current string was empty, could not take the file, or failed; the first
    // data-link file that connects ends the loop.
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
        // ConnectToStr returns before detecting when the string is empty, so ProviderType is set
        // again here before the file is read from the string.
        DetectProviderType(conStr);
        ConnectToFile(GetDBFileFromConStr(conStr), true);
    }
    // The result is the connection's own state, not ConnectToFile's return value.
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
    // Detection writes ProviderType, so this const method casts const away and puts the former
    // value back, leaving the wizard as it was.
    auto* self = const_cast<TADOConWizard*>(this);
    const TProviderType saved = ProviderType;
    self->DetectProviderType(ADOConnection->connectionString());
    const QString file = GetDBFileFromConStr(ADOConnection->connectionString());
    self->ProviderType = saved;
    return file;
}

} // namespace tp::connect
