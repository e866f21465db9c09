/*
 * Tries the sources in the order the header gives. Each one is read only when the ones before gave
 * an empty name, and origin records where the name came from, for the error text.
 */
#include "CodePage.h"

#include "AppDir.h"
#include "PropSaveMainIni.h"
#include "TextCodec.h"

#include <QCoreApplication>

namespace tp::app {

QString ChooseLegacyCodePage(const QString& option, QString* error) {
    QString name = option.trimmed();
    QString origin = QStringLiteral("--codepage");
    if (name.isEmpty()) {
        name = qEnvironmentVariable("TALLYPORT_CODEPAGE").trimmed();
        origin = QStringLiteral("TALLYPORT_CODEPAGE");
    }
    if (name.isEmpty()) {
        propsave::TMemIniFileEx settings(sys::GetAppDir() + QStringLiteral("tallyport.ini"));
        // A settings file that cannot be loaded counts as giving no name. origin is still set to
        // its file name.
        try {
            settings.LoadFromFile();
            name = settings.ReadString(QStringLiteral("Settings"), QStringLiteral("CodePage"), QString())
                       .trimmed();
        } catch (const std::exception&) {
        }
        origin = settings.FileName();
    }
    if (name.isEmpty()) {
        name = sys::LocaleLegacyCodePage();
        origin = QStringLiteral("locale");
    }
    // Used when even the locale gives no 8-bit code page.
    if (name.isEmpty())
        name = QStringLiteral("windows-1252");
    // Setting the code page doubles as the check that the name is known.
    if (!sys::SetLegacyCodePage(name)) {
        if (error)
            *error = QCoreApplication::translate("u_res", "Unknown code page \"%1\" (%2).").arg(name, origin);
        return QString();
    }
    return name;
}

} // namespace tp::app
