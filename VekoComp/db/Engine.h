#pragma once
// The database engines a connection can talk to.

namespace tp::db {

enum class Engine { None, SQLite, PostgreSQL, MySQL, ODBC, File };

} // namespace tp::db
