/*
 * A process-wide registry keeps two ordered lists of factories for file providers. create first
 * matches the connection string's Provider value against the name patterns, then asks each
 * predicate in turn, and the first match's factory makes the provider.
 */
#include "ProviderRegistry.h"

#include "DbError.h"

namespace tp::db {

// Every command is refused unless a provider overrides execute.
void FileProvider::execute(const QString&, int) {
    throw DbError(QStringLiteral("This data source does not accept commands."));
}

ProviderRegistry& ProviderRegistry::instance() {
    static ProviderRegistry registry;
    return registry;
}

void ProviderRegistry::registerByName(const QString& pattern, ProviderFactory factory) {
    m_byName.emplace_back(pattern, std::move(factory));
}

void ProviderRegistry::registerByPredicate(ProviderPredicate predicate, ProviderFactory factory) {
    m_byPredicate.emplace_back(std::move(predicate), std::move(factory));
}

std::unique_ptr<FileProvider> ProviderRegistry::create(const ConnectionString& cs) const {
    const QString provider = cs.value(QStringLiteral("Provider")).trimmed();
    if (!provider.isEmpty()) {
        for (const auto& [pattern, factory] : m_byName) {
            // A pattern ending in * takes any value beginning with the rest, so
            // Microsoft.Jet.OLEDB.* takes Microsoft.Jet.OLEDB.4.0; any other pattern must equal
            // the value. Case is ignored either way.
            const bool wildcard = pattern.endsWith(u'*');
            const QString stem = wildcard ? pattern.chopped(1) : pattern;
            if (wildcard ? provider.startsWith(stem, Qt::CaseInsensitive)
                         : provider.compare(stem, Qt::CaseInsensitive) == 0)
                return factory();
        }
    }
    // Predicates are still tried when a Provider was given but matched no name.
    for (const auto& [predicate, factory] : m_byPredicate) {
        if (predicate(cs))
            return factory();
    }
    return nullptr;
}

} // namespace tp::db
