#pragma once
// The provider of file sources: connection strings with a Jet/ACE provider or a data file as data source
// open the workbook, the folder of text or dBase tables, or the Access file through the reader process.
// "SELECT * FROM T" (with "WHERE 1=1", or "WHERE 1=0" for the columns only) streams the table from the
// reader; any other statement runs on an in-memory SQLite copy of the tables it names.

#include "ProviderRegistry.h"

namespace tp::db::files {

// Registers the file provider with the database layer's provider registry (once; later calls do nothing).
void RegisterFileProviders();

// Whether a connection string names a file source (for the registry's test).
bool IsFileConnection(const ConnectionString& cs);

} // namespace tp::db::files
