#include "app/kelscenariosingleapp.h"
#include "app/launchmessage.h"
#include "app/logmessagehandler.h"

#include <QApplication>
#include <QDebug>

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);

    // The application object takes its single-instance key at construction, so the key is made from the
    // raw arguments first.
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments << QString::fromLocal8Bit(argv[i]);
    const QString key = singleInstanceKey(launchArgument(rawArguments));

    KelScenarioSingleApp app(argc, argv, key);
    if (isLogEnabled())
        qInstallMessageHandler(logMessageHandler);

    const QString message = launchArgument(app.arguments());
    if (app.isRunning()) {
        app.sendMessage(message, 5000);
        return 0;
    }

    qDebug() << "main ScenarioApp.exec()";
    return app.exec();
}
