#pragma once
// The date and time that timed log lines begin with: the user's short date and long time format.

#include <QDateTime>
#include <QString>

namespace tp::sys {

QString LogTimeStamp(const QDateTime& when);

// Lets the C library read the local time zone once instead of looking at the zone file on every local-time
// conversion (TZ=":/etc/localtime" where TZ is unset on Linux); the zone stays the same. Call it first in
// main.
void CacheLocalTimeZone();

} // namespace tp::sys
