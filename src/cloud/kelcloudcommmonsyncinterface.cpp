#include "cloud/kelcloudcommmonsyncinterface.h"

#include <QDebug>
#include <QEventLoop>
#include <QNetworkReply>
#include <QTimer>

namespace {
KelCloudRestClient::Identity syncIdentity()
{
    return {KelCloudRestClient::Scheme::RestAuth, QStringLiteral("sessionkey"), QStringLiteral("pcclient"),
            CloudSigning::readClientSecret("TAVIX_SECRET_PCCLIENT", QStringLiteral("pcclient")),
            QStringLiteral("cloudHost")};
}
} // namespace

KelCloudCommmonSyncInterface::KelCloudCommmonSyncInterface(QObject* parent)
    : KelCloudRestClient(parent, syncIdentity(), false)
{}

QJsonObject KelCloudCommmonSyncInterface::httpGet(QMap<QString, QString> params, QString path)
{
    const QString url = baseUrl() + path + CloudSigning::buildQuery(sign(params));
    if (refuseWhenNotAccessible())
        return QJsonObject();
    return getAndWait(url);
}

QJsonObject KelCloudCommmonSyncInterface::httpGet(QMap<QString, QString> params, QString path, QString host)
{
    return getAndWait(composeBase(host) + path + CloudSigning::buildQuery(sign(params)));
}

QJsonObject KelCloudCommmonSyncInterface::getAndWait(const QString& url)
{
    QNetworkReply* reply = manager()->get(makeRequest(url));
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    QJsonObject result;
    if (reply->isFinished()) {
        const ReplyResult evaluated = evaluateReply(reply);
        if (evaluated.outcome == Outcome::Finished) {
            logFinished(evaluated.object);
            result = evaluated.object;
        }
    } else {
        reply->abort(); // too late: the answer is discarded
    }
    reply->deleteLater();
    return result;
}

void KelCloudCommmonSyncInterface::logFinished(const QJsonObject& jsonObj) const
{
    qDebug() << "KelCloudCommmonSyncInterface::sltFinish jsonObj:" << jsonObj;
}
