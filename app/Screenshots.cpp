#include "Screenshots.h"

#include "MainModel.h"
#include "f_main.h"
#include "xImprovedComps.h"
#include "xLoadwell.h"
#include "xLoadwellWindow.h"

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
    return SaveWizardScreenshots(main, dir) && ok;
}

bool SaveWizardScreenshots(TMain& main, const QString& dir) {
    TMainModel& model = main.Model();
    if (!model.PrepareTargetData())
        return false;
    QStringList definition = model.mSetting->Lines();
    import::TxLoadwellForm engine(import::TxLoadwellForm::DesignMode);
    engine.Dest = &model.qDataT();
    engine.AutoSetting = &definition;
    engine.UDLFilePath = model.UDLPath + u'/';
    import::TxLoadwellWindow wizard(engine, nullptr);
    wizard.show();
    QApplication::processEvents();
    bool ok = true;
    const auto shoot = [&](const QString& name) {
        QApplication::processEvents();
        ok = wizard.grab().save(QDir(dir).filePath(name)) && ok;
    };
    shoot(QStringLiteral("wizard-0-loading.png"));
    wizard.NextClick();
    shoot(QStringLiteral("wizard-1-mapping.png"));
    wizard.NextClick();
    wizard.RunImportClick();
    shoot(QStringLiteral("wizard-2-check-and-run.png"));
    wizard.AnchorClick(QStringLiteral("Errors"));
    shoot(QStringLiteral("wizard-3-errors.png"));
    wizard.AnchorClick(QStringLiteral("UpdateLog"));
    shoot(QStringLiteral("wizard-4-update-log.png"));
    return ok;
}

} // namespace tp::app
