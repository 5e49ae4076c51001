#include "app/kelscenariomanager.h"
#include "app/kelscenariosingleapp.h"
#include "app/launchmessage.h"
#include "config/applicationconfig.h"
#include "config/configrules.h"
#include "log/logmessagehandler.h"
#include "platform/crashhandler.h"
#include "platform/keptobject.h"
#include "ui/tavixresources.h"

#include <QApplication>
#include <QDebug>

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    Platform::installCrashHandler();

    // The application object takes its single-instance key at construction, so the key is made from the
    // raw arguments first.
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments << QString::fromLocal8Bit(argv[i]);
    const QString key = singleInstanceKey(launchArgument(rawArguments));

    KelScenarioSingleApp app(argc, argv, key);
    initTavixResources();
    if (isLogEnabled())
        qInstallMessageHandler(logMessageHandler);

    const QString message = launchArgument(app.arguments());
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
    Platform::keepUntilExit(scenarioManager);
    app.setScenarioManager(scenarioManager);
    scenarioManager->setNetWorkManager(config.netWorkManager());
    scenarioManager->start(config.currentLaunchObject());

    qDebug() << "main ScenarioApp.exec()";
    return app.exec();
}
