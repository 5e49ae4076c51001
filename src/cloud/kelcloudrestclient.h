#ifndef TAVIX_KELCLOUDRESTCLIENT_H
#define TAVIX_KELCLOUDRESTCLIENT_H

#include "cloud/cloudsigning.h"

#include <QJsonObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

class QNetworkReply;
class QNetworkRequest;
class QTimer;

// What every member of the REST client family shares: its signing identity, its own network manager,
// the reply timer, the reply mutex, the five result signals and the reply handling. Each request ends in
// exactly one of sglHttpRequestFinish, sglHttpAuthenticateError, sglHttpRequestError, sglHttpConnectError
// (or sglhttptimeout, after which a late reply still yields its own result signal).
// A client belongs to the thread that created it; its requests must be issued there.
class KelCloudRestClient : public QObject
{
    Q_OBJECT
public:
    enum class Scheme
    {
        RestAuth,
        AuthCode
    };

    // Signing identity and base URL of one member. For the "cloudRest" base URL the client id and the
    // secret are taken from the updater's own version.ini instead of the values given here.
    struct Identity
    {
        Scheme scheme = Scheme::RestAuth;
        QString identityKey;
        QString clientId;
        QString secret;
        QString baseUrlKey;
    };

    static constexpr int kReplyTimeoutMs = 30000;
    // A reply body larger than this is not read: the reply is aborted and reported as a request error.
    static constexpr qint64 kMaxReplyBytes = 16 * 1024 * 1024;

    ~KelCloudRestClient() override;

    // The reply time-out of clients constructed from now on (30000 ms unless changed; tests shorten it).
    static void setDefaultReplyTimeout(int milliseconds);
    static int defaultReplyTimeout();
    void setReplyTimeout(int milliseconds);
    int replyTimeout() const { return m_nReplyTimeoutMs; }

    QString baseUrl() const { return m_sBaseUrl; }

signals:
    void sglHttpRequestFinish(QString mark, QJsonObject jsonObj, QString requestUrl);
    void sglHttpAuthenticateError();
    void sglHttpRequestError(QString mark, int code, QString requestUrl);
    void sglHttpConnectError();
    void sglhttptimeout();

public slots:
    void sltFinish(QNetworkReply* reply);
    void handlehttptimeOut();

protected:
    enum class Outcome
    {
        Finished,
        AuthenticateError,
        RequestError
    };
    struct ReplyResult
    {
        Outcome outcome = Outcome::RequestError;
        QString mark;
        QJsonObject object;
        int code = 0;
        QString requestUrl;
    };

    KelCloudRestClient(QObject* parent, Identity identity, bool handleRepliesAsynchronously);

    // The member's finish log line, written before sglHttpRequestFinish; none by default.
    virtual void logFinished(const QJsonObject& jsonObj) const;

    CloudSigning::Params sign(const CloudSigning::Params& params) const;
    static QString composeBase(const QString& host);
    QNetworkRequest makeRequest(const QString& text) const;
    QNetworkRequest makeFormRequest(const QString& text) const; // POST and PUT: a form body
    // The URL type's default text form of a composed URL (tolerant parsing).
    static QString urlText(const QString& text);

    // Accessibility check of GET and POST: true (and sglHttpConnectError emitted, timer stopped, the
    // accessibility set back) when the manager reports the network as not accessible.
    bool refuseWhenNotAccessible();
    // The same check for DELETE, which leaves the timer alone.
    bool refuseDeleteWhenNotAccessible();
    bool networkNotAccessible() const;
    // The manager's accessibility as the debug stream writes the enumerator ("QNetworkAccessManager::Accessible").
    QString accessibilityText() const;
    void startReplyTimer();
    void stopReplyTimer();
    // Aborts the reply as soon as it announces or has received more than kMaxReplyBytes; it then ends
    // with QNetworkReply::OperationCanceledError.
    void limitReplySize(QNetworkReply* reply) const;

    // Reads status, mark and body of a finished (or unfinished) reply and writes the status line.
    ReplyResult evaluateReply(QNetworkReply* reply) const;

    QNetworkAccessManager* manager() const { return m_pNetworkManager; }

private:
    void setAccessibleAgain();

    Identity m_identity;
    QNetworkAccessManager* m_pNetworkManager = nullptr;
    QMutex m_requestMutex;
    QString m_sBaseUrl;
    QTimer* m_pReplyTimer = nullptr;
    int m_nReplyTimeoutMs = kReplyTimeoutMs;
};

#endif // TAVIX_KELCLOUDRESTCLIENT_H
