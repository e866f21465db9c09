#pragma once
// TADOConWizard: opens a connection from a connection string, or from a database file by putting the file
// into a template connection string (the connection's own, or one read from the data-link files of a
// directory), and logs every step.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace tp::db {
class Connection;
}

namespace tp::connect {

enum class TProviderType { ptNone, ptMSDA, ptJET, ptACE, ptSQLOLEDB, ptSQLite };

using TOnInfo = std::function<void(QObject* sender, const QString& info)>;
using TOnGetDBFilePassword = std::function<void(QObject* sender, QString& userId, QString& password)>;

class TADOConWizard : public QObject {
    Q_OBJECT
public:
    explicit TADOConWizard(QObject* parent = nullptr);

    db::Connection* ADOConnection = nullptr;
    // The directory of the data-link files; empty means the program directory.
    QString UDLFilePath;
    // The mask of the data-link files to try; empty means "*.udl".
    QString UDLFileMask;
    bool LogDetails = false;
    TOnInfo OnInfo;
    TOnGetDBFilePassword OnGetDBFilePassword;

    QStringList LogText;
    TProviderType ProviderType = TProviderType::ptNone;

    bool ConnectToStr(const QString& conStr);
    bool ConnectToFile(const QString& dbFileName, bool useUDLFiles);
    bool Connect();
    void Disconnect();
    void AddLogLine(const QString& text);
    // The data file named by the connection string while connected, else empty.
    QString ConnectedFile() const;

    void DetectProviderType(const QString& conStr);
    QString GetDBFileFromConStr(const QString& conStr) const;
    QString BuildFileConStr(const QString& templ, const QString& file);
    QStringList FindUDLFiles();
    QString ReadUDLFile(const QString& path);

private:
    QString udlDirectory() const;
};

} // namespace tp::connect
