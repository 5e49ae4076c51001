#ifndef TAVIX_UPSTREAMQUERY_H
#define TAVIX_UPSTREAMQUERY_H

#include <QJsonObject>
#include <QObject>
#include <QStringList>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// One version query over the upstreams in their order: the signed GET <base>api/firewares/upwarenew with
// "productmodel" and "buildversion" (restauth scheme, sessionkey "phpclient"), each upstream given a fixed
// time. The first answer with "success" true ends the query; finished() comes exactly once, then the object
// deletes itself.
class UpstreamQuery : public QObject
{
    Q_OBJECT

public:
    UpstreamQuery(QNetworkAccessManager* network, const QStringList& upstreams, const QString& productModel,
                  const QString& buildVersion, const QString& secret, int timeoutMs, QObject* parent = nullptr);

    void start();

    // The signed request URL for one upstream base.
    static QString requestUrl(const QString& base, const QString& productModel, const QString& buildVersion,
                              const QString& secret);

signals:
    // found: an upstream answered with "success" true; answer is its whole reply and base the upstream.
    void finished(bool found, const QJsonObject& answer, const QString& base);

private:
    void askNext();
    void replyDone();
    void timedOut();
    void finish(bool found, const QJsonObject& answer, const QString& base);

    QNetworkAccessManager* m_pNetwork;
    QStringList m_upstreams;
    QString m_productModel;
    QString m_buildVersion;
    QString m_secret;
    int m_timeoutMs;
    int m_index = -1;
    QNetworkReply* m_pReply = nullptr;
    QTimer* m_pTimer;
    bool m_bFinished = false;
};

#endif // TAVIX_UPSTREAMQUERY_H
