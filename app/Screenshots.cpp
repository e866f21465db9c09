#include "Screenshots.h"

#include "f_main.h"
#include "xImprovedComps.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPixmap>

namespace tp::app {

bool SaveScreenshots(TMain& main, const QString& dir) {
    QDir().mkpath(dir);
    const QString demo = QStringLiteral("demo_products.cfg");
    if (main.Model().CurrentCfg.isEmpty() && main.Model().cbCfg.contains(demo)) {
        main.cbCfg->setCurrentIndex(main.Model().cbCfg.indexOf(demo));
        main.cbCfgChange(main.cbCfg);
        main.btImportDataClick();
    }
    const QStringList names = {QStringLiteral("1-configuration.png"), QStringLiteral("2-target.png"),
                               QStringLiteral("3-definition.png"), QStringLiteral("4-details.png")};
    bool ok = true;
    for (int tab = 0; tab < names.size(); ++tab) {
        main.pc->setCurrentIndex(tab);
        QApplication::processEvents();
        ok = main.grab().save(QDir(dir).filePath(names[tab])) && ok;
    }
    return ok;
}

} // namespace tp::app
