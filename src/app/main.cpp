/*
 * Starts the updater and picks one of four ways out: printing help or version text, handing the
 * launch to an instance that already runs, leaving when the update service is not ready, or
 * entering the event loop. One message from the command line feeds the single-instance key, the
 * configuration and the launch object, and the scenario manager starts last because it needs all
 * of them.
 */
#include "app/commandline.h"
#include "app/kelscenariomanager.h"
#include "app/kelscenariosingleapp.h"
#include "app/launchmessage.h"
#include "config/applicationconfig.h"
#include "config/configrules.h"
#include "log/logmessagehandler.h"
#include "platform/crashhandler.h"
#include "platform/keptobject.h"
#include "platform/platform.h"
#include "ui/tavixresources.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QTextStream>

namespace {

// "--help" and "--version" are answered before any file, folder or single-instance lock is made.
int answerCommandLine(int argc, char* argv[], CommandLine::Request request)
{
    // applicationFilePath() needs an application object; the core class is enough for console
    // output and needs no display.
    QCoreApplication app(argc, argv);
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QTextStream out(stdout);
    if (request == CommandLine::Request::Version) {
        out << CommandLine::versionLine(program);
    } else {
        // The first non-empty entry counts: ":/opt/xdg:/etc/xdg" gives "/opt/xdg", and an unset
        // variable gives an empty string, so the default below applies.
        QString systemConfig =
            qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts).value(0);
        if (systemConfig.isEmpty())
            systemConfig = QStringLiteral("/etc/xdg");
        out << CommandLine::usage(program, Platform::updaterConfigPath(), Platform::commonAppDataDir(), systemConfig);
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine::Request request = CommandLine::request(rawArguments);
    if (request != CommandLine::Request::Launch)
        return answerCommandLine(argc, argv, request);

    // Qt uses this attribute while it builds the application object, so it has to be set before
    // that.
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    Platform::installCrashHandler();

    KelScenarioSingleApp app(argc, argv);
    initTavixResources();
    if (isLogEnabled())
        qInstallMessageHandler(logMessageHandler);

    // The key and the launch come from the same argument: the first one Qt leaves after taking its own
    // options (such as -platform).
    const QString message = launchArgument(app.arguments());
    // With appname "Draw" the key is "DrawUpdate", so launches for one product share an instance
    // while different products can run side by side.
    app.initialize(singleInstanceKey(message));
    if (app.isRunning()) {
        app.sendMessage(message, 5000);
        return 0;
    }

    ApplicationConfig config(&app, message);
    if (!config.initServer()) {
        qDebug().noquote() << "main update service not ready:" << config.serviceNotReadyReason();
        qDebug() << "main updateServer app exit";
        return 0;
    }
    QObject::connect(&app, &KelScenarioSingleApp::messageReceived, &config, &ApplicationConfig::sltMessageReceived);

    // The launch object has to be stored first, because the language is read back from it on the
    // next line.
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
