#pragma once
// Providers that are not Qt SQL drivers (the file readers), and the registry that picks one for a
// connection string by its Provider name or by a test over the parsed string.

#include "ConnectionString.h"
#include "RowSource.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace tp::db {

class FileProvider {
public:
    virtual ~FileProvider() = default;
    // Opens the source the connection string names; throws DbError with the reader's message.
    virtual void open(const ConnectionString& cs, int timeoutSeconds) = 0;
    virtual void close() = 0;
    virtual QStringList tableNames(bool withSystemTables) = 0;
    virtual QString defaultDatabase() = 0;
    // The rows of a statement; throws DbError.
    virtual std::unique_ptr<RowSource> query(const QString& sql, int timeoutSeconds) = 0;
    // Runs a command that returns no rows; by default file sources refuse it.
    virtual void execute(const QString& sql, int timeoutSeconds);
    // What the source said without failing (a missing memo file, the code page a table was read in).
    virtual QStringList warnings() const { return {}; }
};

using ProviderFactory = std::function<std::unique_ptr<FileProvider>()>;
using ProviderPredicate = std::function<bool(const ConnectionString&)>;

class ProviderRegistry {
public:
    static ProviderRegistry& instance();

    // A provider chosen by its Provider= value; the pattern compares without regard to case and may end in
    // `*`
    // (`Microsoft.Jet.OLEDB.*`).
    void registerByName(const QString& pattern, ProviderFactory factory);
    // A provider chosen when the predicate holds for the parsed connection string (checked after names).
    void registerByPredicate(ProviderPredicate predicate, ProviderFactory factory);

    // The provider for the string, or none when no registered provider takes it.
    std::unique_ptr<FileProvider> create(const ConnectionString& cs) const;

private:
    std::vector<std::pair<QString, ProviderFactory>> m_byName;
    std::vector<std::pair<ProviderPredicate, ProviderFactory>> m_byPredicate;
};

} // namespace tp::db
