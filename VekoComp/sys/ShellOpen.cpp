/*
 * Opens a path or address with the desktop's default handler. An empty or invalid input, or a
 * local file that does not exist, shows an error box instead.
 */
#include "ShellOpen.h"

#include "Messages.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace tp::sys {

bool ShellOpen(const QString& fileOrAddress) {
    const QUrl url = QUrl::fromUserInput(fileOrAddress, QString(), QUrl::AssumeLocalFile);
    bool ok = url.isValid() && !fileOrAddress.isEmpty();
    if (ok && url.isLocalFile())
        ok = QFileInfo::exists(url.toLocalFile());
    if (ok)
        ok = QDesktopServices::openUrl(url);
    if (!ok)
        ShowErrorBox(QString(),
                     QCoreApplication::translate("ShellOpen", "Cannot open file \"%1\".").arg(fileOrAddress));
    return ok;
}

} // namespace tp::sys
