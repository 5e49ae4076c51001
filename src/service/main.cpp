/*
 * Runs the update service in an event loop until a termination signal arrives. Logging is set up
 * first, so that the service's own start can be logged.
 */
#include "log/logmessagehandler.h"
#include "service/servicesettings.h"
#include "service/terminationsignal.h"
#include "service/updateservice.h"

#include <QCoreApplication>
#include <QDebug>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString folder = ServiceSettings::serviceFolder();
    setLogSource(ServiceSettings::settingsFile(), folder + QStringLiteral("/Log"));
    if (isLogEnabled())
        qInstallMessageHandler(logMessageHandler);

    TerminationSignal termination;
    UpdateService service(ServiceSettings::load(), folder);
    // The service is captured by reference, which holds because it outlives app.exec(). It is shut
    // down while the event loop still exists; quit() then makes exec() return 0.
    QObject::connect(&termination, &TerminationSignal::received, &app, [&service](int signalNumber) {
        qDebug() << "main signal" << signalNumber << "the service ends";
        service.shutdown();
        QCoreApplication::quit();
    });
    service.start();
    const int code = app.exec();
    qDebug() << "main exit" << code;
    return code;
}
