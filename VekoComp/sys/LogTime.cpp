#include "LogTime.h"

#include <QFile>
#include <QLocale>

namespace tp::sys {

QString LogTimeStamp(const QDateTime& when) {
    const QLocale locale;
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // The long time format of some locales names the time zone; the log shows the clock only.
    timeFormat.remove(QLatin1String(" t")).remove(u't');
    return locale.toString(when.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(when.time(), timeFormat.trimmed());
}

void CacheLocalTimeZone() {
#ifdef Q_OS_LINUX
    if (!qEnvironmentVariableIsSet("TZ") && QFile::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", ":/etc/localtime");
#endif
}

} // namespace tp::sys
