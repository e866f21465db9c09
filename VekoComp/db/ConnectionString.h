#pragma once
// The database layer reads connection strings with the one parser of tp_sys (ConnectionStringParser.h).

#include "ConnectionStringParser.h"

namespace tp::db {

using ConnectionString = sys::ConnectionString;

} // namespace tp::db
