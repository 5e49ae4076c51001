/*
 * Sets up a restauth client and gives it a GET that logs its URL, refuses to send while the
 * network is reported as not accessible, and otherwise sends and starts the reply timer.
 */
#include "cloud/kelcloudphpinsideinterface.h"

#include <QDebug>

namespace {
KelCloudRestClient::Identity phpIdentity()
{
    return {KelCloudRestClient::Scheme::RestAuth, QStringLiteral("sessionkey"), QStringLiteral("phpclient"),
            CloudSigning::readClientSecret("TAVIX_SECRET_PHPCLIENT", QStringLiteral("phpclient")),
            QStringLiteral("cloudHost")};
}
} // namespace

KelCloudPhpInsideInterface::KelCloudPhpInsideInterface(QObject* parent) : KelCloudAsyncRestClient(parent, phpIdentity())
{}

QString KelCloudPhpInsideInterface::httpGet(QMap<QString, QString> params, QString path, QString host)
{
    const QString url = getUrl(params, composeBase(host), path);
    qDebug() << "KelCloudPhpInsideInterface::httpGet"
             << "geturl" << urlText(url);
    qDebug().noquote() << "KelCloudPhpInsideInterface::httpGet" << accessibilityText();
    // This check only logs. It has to come before refuseWhenNotAccessible(), which sets the state
    // back to accessible.
    if (networkNotAccessible())
        qDebug() << "KelCloudPhpInsideInterface::httpGet"
                 << "emit sglHttpConnectError";
    // The URL text is returned for a refused request too; only sglHttpConnectError tells the
    // difference.
    if (refuseWhenNotAccessible())
        return urlText(url);
    sendGet(url);
    startReplyTimer();
    return urlText(url);
}

void KelCloudPhpInsideInterface::logFinished(const QJsonObject&) const
{
    qDebug() << "KelCloudPhpInsideInterface emit sglHttpRequestFinish";
}
