// One download through the update service, as an updater asks for it: sends "ID_update_To_Server" for a
// package and ends at the service's "ID_Server_Finished" for it.
//
//   bench_service_download <appname> <url> <version> [timeout seconds]
//
// Exit code 0 when the service reports the download finished and verified, 1 when it reports a failure,
// 2 on a time-out or bad arguments. Run with the environment of the service's world (ALLUSERSPROFILE).
#include "kelipc.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

namespace {

QString encode(const QJsonObject& object)
{
    return QString::fromLatin1(QJsonDocument(object).toJson(QJsonDocument::Indented).toBase64());
}

QJsonObject decode(const QString& text)
{
    return QJsonDocument::fromJson(QByteArray::fromBase64(text.toLatin1())).object();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: bench_service_download <appname> <url> <version> [timeout seconds]\n");
        return 2;
    }
    const QString appname = args.at(1);
    const QJsonObject request{
        {QStringLiteral("eventid"), QStringLiteral("ID_update_To_Server")},
        {QStringLiteral("property"),
         QJsonObject{{QStringLiteral("appname"), appname},
                     {QStringLiteral("url"), args.at(2)},
                     {QStringLiteral("version"), args.at(3)}}}};
    const int timeoutSeconds = args.size() > 4 ? args.at(4).toInt() : 600;

    // The channel keeps the text until it is connected.
    KelIPC ipc(23336, false);
    ipc.sentInfo(encode(request));
    QObject::connect(&ipc, &KelIPC::sigRecvInfo, [&](const QString& text) {
        const QJsonObject answer = decode(text);
        if (answer.value(QLatin1String("eventid")).toString() != QLatin1String("ID_Server_Finished"))
            return;
        const QString name = answer.value(QLatin1String("msg")).toObject().value(QLatin1String("customField_1")).toString();
        if (name == appname)
            app.exit(answer.value(QLatin1String("result")).toBool() ? 0 : 1);
    });
    QTimer::singleShot(timeoutSeconds * 1000, &app, [&] { app.exit(2); });
    return app.exec();
}
