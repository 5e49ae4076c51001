#include "app/kelscenariomanager.h"
#include "app/kelscenariosingleapp.h"
#include "app/launchmessage.h"
#include "config/applicationconfig.h"
#include "config/configrules.h"
#include "log/logmessagehandler.h"
#include "platform/crashhandler.h"
#include "ui/tavixresources.h"

#include <QApplication>
#include <QDebug>

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    Platform::installCrashHandler();

    KelScenarioSingleApp app(argc, argv);
    initTavixResources();
    if (isLogEnabled())
        qInstallMessageHandler(logMessageHandler);

    // The key and the launch come from the same argument: the first one Qt leaves after taking its own
    // options (such as -platform).
    const QString message = launchArgument(app.arguments());
    app.initialize(singleInstanceKey(message));
    if (app.isRunning()) {
        app.sendMessage(message, 5000);
        return 0;
    }

    ApplicationConfig config(&app, message);
    if (!config.initServer()) {
        qDebug() << "main updateServer app exit";
        return 0;
    }
    QObject::connect(&app, &KelScenarioSingleApp::messageReceived, &config, &ApplicationConfig::sltMessageReceived);

    config.setCurrentLaunchObject(parseLaunchMessage(message, false));
    config.setLanguage(launchLanguage(config.currentLaunchObject()));

    // Lives until the process ends.
    auto* scenarioManager = new KelScenarioManager;
    app.setScenarioManager(scenarioManager);
    scenarioManager->setNetWorkManager(config.netWorkManager());
    scenarioManager->start(config.currentLaunchObject());

    qDebug() << "main ScenarioApp.exec()";
    return app.exec();
}
