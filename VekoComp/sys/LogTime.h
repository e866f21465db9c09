#pragma once
// The date and time that timed log lines begin with: the user's short date and long time format.

#include <QDateTime>
#include <QString>

namespace tp::sys {

QString LogTimeStamp(const QDateTime& when);

} // namespace tp::sys
