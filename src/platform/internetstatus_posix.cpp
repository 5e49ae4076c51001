#include "internetstatus.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int attemptLimitMs = 10000;
constexpr int interruptionPollMs = 50;

// Uses the system's proxy configuration (http_proxy, no_proxy, ...) for this manager only.
class SystemProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        return QNetworkProxyFactory::systemProxyForQuery(query);
    }
};

// One GET without cache; any HTTP response counts as opened. Bounded by attemptLimitMs and by an
// interruption request of the calling thread.
bool openSite(QNetworkAccessManager& manager, const QString& site)
{
    const QUrl url(site);
    if (!url.isValid() || url.scheme().isEmpty())
        return false;

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("SP_InetStatus/1.0"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [reply, &loop] {
        // The status line is enough: nothing of the body is read.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(attemptLimitMs);
    QTimer interruption;
    QObject::connect(&interruption, &QTimer::timeout, &loop, [&loop] {
        if (QThread::currentThread()->isInterruptionRequested())
            loop.quit();
    });
    interruption.start(interruptionPollMs);

    if (!reply->isFinished() || !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    const bool opened = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    reply->abort();
    delete reply;
    return opened;
}

} // namespace

namespace Platform {

bool checkInternetStatus(const QString& firstSite, const QString& secondSite)
{
    QNetworkAccessManager manager;
    manager.setProxyFactory(new SystemProxyFactory);
    if (openSite(manager, firstSite))
        return true;
    if (QThread::currentThread()->isInterruptionRequested())
        return false;
    return openSite(manager, secondSite);
}

} // namespace Platform
