/*
 * Asks the upstreams one at a time, in list order, until one replies with status 200 and a JSON
 * object that reports success. askNext() sends a request and starts the timer; replyDone() or
 * timedOut(), whichever comes first, takes m_pReply and either finishes or calls askNext() again.
 * The object serves one query: it emits finished() once and then deletes itself.
 */
#include "service/upstreamquery.h"

#include "cloud/cloudsigning.h"
#include "service/serviceconstants.h"
#include "service/upstreamanswer.h"

#include <QDebug>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

UpstreamQuery::UpstreamQuery(QNetworkAccessManager* network, const QStringList& upstreams, const QString& productModel,
                             const QString& buildVersion, const QString& secret, int timeoutMs, QObject* parent)
    : QObject(parent)
    , m_pNetwork(network)
    , m_upstreams(upstreams)
    , m_productModel(productModel)
    , m_buildVersion(buildVersion)
    , m_secret(secret)
    , m_timeoutMs(timeoutMs)
    , m_pTimer(new QTimer(this))
{
    m_pTimer->setSingleShot(true);
    connect(m_pTimer, &QTimer::timeout, this, &UpstreamQuery::timedOut);
}

void UpstreamQuery::start()
{
    askNext();
}

QString UpstreamQuery::requestUrl(const QString& base, const QString& productModel, const QString& buildVersion,
                                  const QString& secret)
{
    CloudSigning::Params params;
    params.insert(QStringLiteral("productmodel"), productModel);
    params.insert(QStringLiteral("buildversion"), buildVersion);
    const CloudSigning::Params signedParams =
        CloudSigning::signRestParams(params, QStringLiteral("sessionkey"), QStringLiteral("phpclient"), secret);
    return CloudSigning::withTrailingSlash(base) + QLatin1String(ServiceConstants::kVersionPath) +
           CloudSigning::buildQuery(signedParams);
}

void UpstreamQuery::askNext()
{
    ++m_index;
    // Reached when the last upstream has failed, or at once when the list is empty.
    if (m_index >= m_upstreams.size()) {
        finish(false, QJsonObject(), QString());
        return;
    }
    const QString base = m_upstreams.at(m_index);
    const QUrl url(requestUrl(base, m_productModel, m_buildVersion, m_secret), QUrl::TolerantMode);
    qDebug() << "UpstreamQuery askNext" << m_productModel << base;
    QNetworkRequest request(url);
    // Redirects are followed, but not from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    m_pReply = m_pNetwork->get(request);
    connect(m_pReply, &QNetworkReply::finished, this, &UpstreamQuery::replyDone);
    // Nothing restarts the timer when data arrives, so the limit covers the whole reply, redirects
    // included.
    m_pTimer->start(m_timeoutMs);
}

void UpstreamQuery::replyDone()
{
    QNetworkReply* reply = m_pReply;
    // Cleared so that a late timeout finds no reply and can't skip an upstream.
    m_pReply = nullptr;
    m_pTimer->stop();
    reply->deleteLater();
    const QString base = m_upstreams.value(m_index);
    // Without an HTTP response the attribute is missing and the status is 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        qDebug() << "UpstreamQuery replyDone failed" << base << status << reply->errorString();
        askNext();
        return;
    }
    // Text that isn't a JSON object gives an empty object, which fails isSuccess().
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    if (!UpstreamAnswer::isSuccess(answer)) {
        qDebug() << "UpstreamQuery replyDone no success" << base;
        askNext();
        return;
    }
    finish(true, answer, base);
}

void UpstreamQuery::timedOut()
{
    if (!m_pReply)
        return;
    qDebug() << "UpstreamQuery timedOut" << m_upstreams.value(m_index);
    QNetworkReply* reply = m_pReply;
    m_pReply = nullptr;
    // abort() emits finished(), and replyDone() would then use the null m_pReply.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    askNext();
}

void UpstreamQuery::finish(bool found, const QJsonObject& answer, const QString& base)
{
    if (m_bFinished)
        return;
    m_bFinished = true;
    emit finished(found, answer, base);
    // Deferred, because the slot that called finish() is still running.
    deleteLater();
}
