#include "app/launchmessage.h"

#include <QApplication>
#include <QDebug>

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    QApplication app(argc, argv);
    const QString message = launchArgument(app.arguments());
    Q_UNUSED(message)
    qDebug() << "main ScenarioApp.exec()";
    return app.exec();
}
