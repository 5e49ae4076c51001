/*
 * Offers a GET that looks synchronous to its caller: it signs the parameters, sends the request
 * and runs a local event loop until the reply finishes or the time is up. Other events are still
 * handled meanwhile, so timers and network signals can re-enter the calling code.
 */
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
    limitReplySize(reply);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop is the timer's context object, so a timer still pending when this function returns
    // is dropped with it.
    QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
    // For a reply that is already finished no further signal would come, and the loop would run
    // until the timer ended it.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    // The status line is written for every reply, also for one that has not finished in time.
    const bool finished = reply->isFinished();
    const ReplyResult evaluated = evaluateReply(reply);
    // Stays empty unless the reply came in time and was evaluated as Finished, so callers see one
    // result for all failures.
    QJsonObject result;
    if (!finished) {
        reply->abort(); // too late: the answer is discarded
    } else if (evaluated.outcome == Outcome::Finished) {
        logFinished(evaluated.object);
        result = evaluated.object;
    }
    reply->deleteLater();
    return result;
}

void KelCloudCommmonSyncInterface::logFinished(const QJsonObject& jsonObj) const
{
    qDebug() << "KelCloudCommmonSyncInterface::sltFinish jsonObj:" << jsonObj;
}
