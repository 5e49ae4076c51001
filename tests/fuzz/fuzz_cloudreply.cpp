// A cloud reply (status, error, operation, URL and body as the server or the network make them) through the REST
// client's reply handling. The first three bytes choose status, error and operation, the bytes up to the first
// line break are the URL's path, the rest is the body.
// Oracle: every reply ends in exactly one result signal; only a 200 without error finishes, and a finished
// request whose body is a JSON object carries a non-empty object.
#include "cloud/kelcloudcommmoninterface.h"
#include "fuzzsupport.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSignalSpy>

namespace {

// A finished reply that holds its body, as the network manager hands one to the client.
class CannedReply : public QNetworkReply
{
public:
    CannedReply(QNetworkAccessManager::Operation operation, const QUrl& url, int status, NetworkError error,
                const QByteArray& body)
        : m_body(body)
    {
        setOperation(operation);
        setUrl(url);
        setRequest(QNetworkRequest(url));
        if (status >= 0)
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        if (error != NoError)
            setError(error, QStringLiteral("canned error"));
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setFinished(true);
    }
    void abort() override {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_body.size() - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = qMin<qint64>(maxSize, m_body.size() - m_read);
        std::copy(m_body.constData() + m_read, m_body.constData() + m_read + n, data);
        m_read += n;
        return n;
    }

private:
    QByteArray m_body;
    qint64 m_read = 0;
};

KelCloudCommmonInterface* g_client = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::silenceQt();
    FuzzSupport::ensureApplication();
    g_client = new KelCloudCommmonInterface;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    static const int statuses[] = {200, 200, 200, 401, 500, 404, 302, -1};
    static const QNetworkReply::NetworkError errors[] = {QNetworkReply::NoError,
                                                         QNetworkReply::NoError,
                                                         QNetworkReply::ContentNotFoundError,
                                                         QNetworkReply::ConnectionRefusedError,
                                                         QNetworkReply::AuthenticationRequiredError,
                                                         QNetworkReply::OperationCanceledError,
                                                         QNetworkReply::InternalServerError,
                                                         QNetworkReply::UnknownNetworkError};
    static const QNetworkAccessManager::Operation operations[] = {
        QNetworkAccessManager::GetOperation, QNetworkAccessManager::PostOperation, QNetworkAccessManager::PutOperation,
        QNetworkAccessManager::DeleteOperation};
    const int status = statuses[data[0] % 8];
    const QNetworkReply::NetworkError error = errors[data[1] % 8];
    const QNetworkAccessManager::Operation operation = operations[data[2] % 4];
    const QByteArray rest = FuzzSupport::bytes(data + 3, size - 3);
    const int lineEnd = rest.indexOf('\n');
    const QByteArray path = lineEnd < 0 ? QByteArray() : rest.left(lineEnd);
    const QByteArray body = lineEnd < 0 ? rest : rest.mid(lineEnd + 1);
    const QUrl url(QStringLiteral("http://cloud.example/") + QString::fromUtf8(path), QUrl::TolerantMode);

    QSignalSpy finished(g_client, &KelCloudRestClient::sglHttpRequestFinish);
    QSignalSpy authentication(g_client, &KelCloudRestClient::sglHttpAuthenticateError);
    QSignalSpy requestError(g_client, &KelCloudRestClient::sglHttpRequestError);
    QSignalSpy connectError(g_client, &KelCloudRestClient::sglHttpConnectError);
    QSignalSpy timeout(g_client, &KelCloudRestClient::sglhttptimeout);

    auto* reply = new CannedReply(operation, url, status, error, body);
    g_client->sltFinish(reply);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    FUZZ_CHECK(finished.size() + authentication.size() + requestError.size() + connectError.size() + timeout.size() ==
               1);
    if (finished.size() == 1) {
        FUZZ_CHECK(status == 200 && error == QNetworkReply::NoError);
        // A top-level array yields an empty object; an object body is never handed on empty.
        if (QJsonDocument::fromJson(body).isObject())
            FUZZ_CHECK(!finished.first().at(1).toJsonObject().isEmpty());
    }
    if (authentication.size() == 1)
        FUZZ_CHECK(status == 401);
    return 0;
}
