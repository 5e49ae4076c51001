/*
 * Holds the shared machinery of the REST clients: signing, request building, the accessibility
 * check, the reply timer and the evaluation of replies. With asynchronous handling, the manager's
 * finished signal leads to sltFinish(), which stops the timer, lets evaluateReply() sort the reply
 * into one of three outcomes and emits the matching signal. The timer runs beside this: when it
 * fires, only sglhttptimeout is emitted and the reply stays in flight.
 */
#include "cloud/kelcloudrestclient.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <atomic>

namespace {
// Atomic because clients may be constructed on worker threads, as KelUpwareThread does, while
// another thread sets the default. Each client copies the value once in its constructor, so a
// later change does not reach existing clients.
std::atomic<int> g_defaultReplyTimeoutMs{KelCloudRestClient::kReplyTimeoutMs};
}

KelCloudRestClient::KelCloudRestClient(QObject* parent, Identity identity, bool handleRepliesAsynchronously)
    : QObject(parent), m_identity(std::move(identity)), m_nReplyTimeoutMs(g_defaultReplyTimeoutMs.load())
{
    m_pNetworkManager = new QNetworkAccessManager(this);
    // For this key the call also gets pointers to the secret and the client id, so it has to run
    // before the first sign().
    if (m_identity.baseUrlKey == QLatin1String("cloudRest"))
        m_sBaseUrl = CloudSigning::readCloudBaseUrl(m_identity.baseUrlKey, &m_identity.secret, &m_identity.clientId);
    else
        m_sBaseUrl = CloudSigning::readCloudBaseUrl(m_identity.baseUrlKey);
    // Without this connection sltFinish() is not called by the manager, and the derived class has
    // to evaluate its replies itself.
    if (handleRepliesAsynchronously)
        connect(m_pNetworkManager, &QNetworkAccessManager::finished, this, &KelCloudRestClient::sltFinish);
    m_pReplyTimer = new QTimer(this);
    connect(m_pReplyTimer, &QTimer::timeout, this, &KelCloudRestClient::handlehttptimeOut);
}

KelCloudRestClient::~KelCloudRestClient()
{
    // Replies still in flight go with the manager; none of them may reach sltFinish any more.
    m_pNetworkManager->disconnect(this);
    // Deleted here because the QObject base would delete its children only after m_requestMutex
    // and the other members are gone.
    delete m_pNetworkManager;
}

void KelCloudRestClient::setDefaultReplyTimeout(int milliseconds)
{
    // Zero and negative values select the built-in default: 0 stores 30000, 50 stores 50.
    g_defaultReplyTimeoutMs.store(milliseconds > 0 ? milliseconds : kReplyTimeoutMs);
}

int KelCloudRestClient::defaultReplyTimeout()
{
    return g_defaultReplyTimeoutMs.load();
}

void KelCloudRestClient::setReplyTimeout(int milliseconds)
{
    m_nReplyTimeoutMs = milliseconds > 0 ? milliseconds : kReplyTimeoutMs;
}

void KelCloudRestClient::logFinished(const QJsonObject&) const {}

CloudSigning::Params KelCloudRestClient::sign(const CloudSigning::Params& params) const
{
    if (m_identity.scheme == Scheme::AuthCode)
        return CloudSigning::signAuthcodeParams(params, m_identity.secret);
    return CloudSigning::signRestParams(params, m_identity.identityKey, m_identity.clientId, m_identity.secret);
}

QString KelCloudRestClient::composeBase(const QString& host)
{
    return CloudSigning::withTrailingSlash(host);
}

QNetworkRequest KelCloudRestClient::makeRequest(const QString& text) const
{
    return QNetworkRequest(QUrl(text, QUrl::TolerantMode));
}

QNetworkRequest KelCloudRestClient::makeFormRequest(const QString& text) const
{
    // The label the HTTP layer would give a POST body anyway; PUT bodies get the same.
    QNetworkRequest request = makeRequest(text);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    return request;
}

QString KelCloudRestClient::urlText(const QString& text)
{
    return QUrl(text, QUrl::TolerantMode).toString();
}

// The accessibility state is deprecated in Qt 5.15 and only a hint; the family keeps its check.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

bool KelCloudRestClient::networkNotAccessible() const
{
    return m_pNetworkManager->networkAccessible() == QNetworkAccessManager::NotAccessible;
}

QString KelCloudRestClient::accessibilityText() const
{
    QString text;
    // nospace() keeps the stream from adding a blank after the enumerator.
    QDebug(&text).nospace().noquote() << m_pNetworkManager->networkAccessible();
    return text;
}

void KelCloudRestClient::setAccessibleAgain()
{
    m_pNetworkManager->setNetworkAccessible(QNetworkAccessManager::Accessible);
}

QT_WARNING_POP

bool KelCloudRestClient::refuseWhenNotAccessible()
{
    if (!networkNotAccessible())
        return false;
    // The signal goes out last: a directly connected slot may send a new request at once, which
    // then finds the network accessible and keeps the timer it starts.
    stopReplyTimer();
    setAccessibleAgain();
    emit sglHttpConnectError();
    return true;
}

bool KelCloudRestClient::refuseDeleteWhenNotAccessible()
{
    if (!networkNotAccessible())
        return false;
    emit sglHttpConnectError();
    setAccessibleAgain();
    return true;
}

void KelCloudRestClient::startReplyTimer()
{
    // One timer serves the whole client. Starting it while it runs restarts it, so the time counts
    // from the latest start.
    m_pReplyTimer->start(m_nReplyTimeoutMs);
}

void KelCloudRestClient::stopReplyTimer()
{
    if (m_pReplyTimer->isActive())
        m_pReplyTimer->stop();
}

void KelCloudRestClient::limitReplySize(QNetworkReply* reply) const
{
    if (!reply)
        return;
    const QString className = QString::fromLatin1(metaObject()->className());
    // The reply is also the context object, so the connection ends with it, and the lambda holds a
    // copy of the class name instead of the client. An unknown total is reported as -1, which
    // leaves the received count to decide. The limit is 16777216 bytes: exactly that many pass,
    // one more aborts. isRunning() keeps a finished reply from being aborted.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, className](qint64 received, qint64 total) {
        if ((received > kMaxReplyBytes || total > kMaxReplyBytes) && reply->isRunning()) {
            qDebug().noquote() << className + QStringLiteral("::sltFinish reply larger than") << kMaxReplyBytes
                               << "bytes, aborted";
            reply->abort();
        }
    });
}

KelCloudRestClient::ReplyResult KelCloudRestClient::evaluateReply(QNetworkReply* reply) const
{
    ReplyResult result;
    const QVariant statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QUrl url = reply->url();
    result.requestUrl = url.toString();
    // mid(1) drops the leading slash: "/api/items" gives the mark "api/items".
    result.mark = url.path(QUrl::FullyDecoded).mid(1);
    // A PUT loses its last path segment, so "api/items/7" is marked "api/items". Without any slash
    // lastIndexOf() gives -1, for which left() returns the whole string.
    if (reply->operation() == QNetworkAccessManager::PutOperation)
        result.mark = result.mark.left(result.mark.lastIndexOf(QLatin1Char('/')));
    // This is Qt's NetworkError value, not the HTTP status: a 404 gives ContentNotFoundError,
    // which is 203.
    result.code = reply->error();
    qDebug().noquote() << QString::fromLatin1(metaObject()->className()) + QStringLiteral("::sltFinish statusCode:")
                       << statusCode;

    // A body that arrived whole before the limit could stop it is not read either.
    if (reply->error() == QNetworkReply::NoError && reply->bytesAvailable() > kMaxReplyBytes) {
        qDebug().noquote() << QString::fromLatin1(metaObject()->className()) +
                                  QStringLiteral("::sltFinish reply larger than")
                           << kMaxReplyBytes << "bytes, aborted";
        // The same code an aborted reply carries, so receivers see both oversize cases alike.
        result.code = QNetworkReply::OperationCanceledError;
        result.outcome = Outcome::RequestError;
        return result;
    }
    // Other success statuses do not count: a 204 ends as a request error with code 0. So does a
    // 200 with the body {} or [].
    if (statusCode.isValid() && statusCode.toInt() == 200 && reply->error() == QNetworkReply::NoError) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parseError);
        const bool empty = document.isEmpty() || (document.isObject() && document.object().isEmpty()) ||
                           (document.isArray() && document.array().isEmpty());
        if (parseError.error == QJsonParseError::NoError && !document.isNull() && !empty) {
            result.outcome = Outcome::Finished;
            // A non-empty top-level array has no map form, so it finishes with an empty object.
            result.object = QJsonObject::fromVariantMap(document.toVariant().toMap());
        } else {
            // A 200 whose body is no usable JSON document still ends the request, as a request error.
            result.outcome = Outcome::RequestError;
        }
    } else if (statusCode.isValid() && statusCode.toInt() == 401) {
        result.outcome = Outcome::AuthenticateError;
    } else {
        result.outcome = Outcome::RequestError;
    }
    return result;
}

void KelCloudRestClient::sltFinish(QNetworkReply* reply)
{
    if (!reply)
        return;
    // The lock is held while the signals are emitted and QMutex is not recursive, so a directly
    // connected slot must not cause sltFinish() to run again on this client, for instance through
    // a nested event loop.
    QMutexLocker locker(&m_requestMutex);
    stopReplyTimer();
    const ReplyResult result = evaluateReply(reply);
    switch (result.outcome) {
    case Outcome::Finished:
        logFinished(result.object);
        emit sglHttpRequestFinish(result.mark, result.object, result.requestUrl);
        break;
    case Outcome::AuthenticateError:
        emit sglHttpAuthenticateError();
        break;
    case Outcome::RequestError:
        emit sglHttpRequestError(result.mark, result.code, result.requestUrl);
        break;
    }
    // The reply may not be deleted directly inside a slot of the manager's finished signal.
    reply->deleteLater();
}

void KelCloudRestClient::handlehttptimeOut()
{
    // The QTimer repeats by default; stopping it keeps the time-out to one signal per start.
    stopReplyTimer();
    emit sglhttptimeout();
}
