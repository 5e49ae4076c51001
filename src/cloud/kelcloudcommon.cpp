/*
 * Creates five REST clients at construction and routes each request to one of them by
 * interfaceType. The asynchronous clients are picked through clientFor() and report their outcome
 * through signals, while the synchronous client serves httpGetSync() for type 0. createClient()
 * ties the result signals of every client to the facade's own, so a receiver connects once and
 * hears all clients, without being told which of them sent a signal.
 */
#include "cloud/kelcloudcommon.h"

#include "cloud/kelcloudactionstatistic.h"
#include "cloud/kelcloudcommmoninterface.h"
#include "cloud/kelcloudcommmonsyncinterface.h"
#include "cloud/kelclouddorixinterface.h"
#include "cloud/kelcloudphpinsideinterface.h"

KelCloudCommon::KelCloudCommon(QObject* parent) : QObject(parent)
{
    m_pCommonInterface = createClient<KelCloudCommmonInterface>();
    m_pActionStatistic = createClient<KelCloudActionStatistic>();
    m_pDorixInterface = createClient<KelCloudDorixInterface>();
    m_pCommonSyncInterface = createClient<KelCloudCommmonSyncInterface>();
    m_pPhpInsideInterface = createClient<KelCloudPhpInsideInterface>();
}

// The facade becomes the parent, so QObject deletes the client together with it. The connects
// compile only for classes derived from KelCloudRestClient, which a new client type must therefore
// be.
template <typename Client> Client* KelCloudCommon::createClient()
{
    auto* client = new Client(this);
    connect(client, &KelCloudRestClient::sglHttpRequestFinish, this, &KelCloudCommon::sglHttpRequestFinish);
    connect(client, &KelCloudRestClient::sglHttpAuthenticateError, this, &KelCloudCommon::sglHttpAuthenticateError);
    connect(client, &KelCloudRestClient::sglHttpRequestError, this, &KelCloudCommon::sglHttpRequestError);
    connect(client, &KelCloudRestClient::sglHttpConnectError, this, &KelCloudCommon::sglHttpConnectError);
    connect(client, &KelCloudRestClient::sglhttptimeout, this, &KelCloudCommon::sglhttptimeout);
    return client;
}

// The synchronous client has no number here: type 0 means the asynchronous common client, and
// httpGetSync() reaches its counterpart directly. Other values, such as 4 or -1, give null, which
// each caller has to check.
KelCloudAsyncRestClient* KelCloudCommon::clientFor(int interfaceType) const
{
    switch (interfaceType) {
    case 0:
        return m_pCommonInterface;
    case 1:
        return m_pActionStatistic;
    case 2:
        return m_pDorixInterface;
    case 3:
        return m_pPhpInsideInterface;
    default:
        return nullptr;
    }
}

QObject* KelCloudCommon::getObject()
{
    return this;
}

void KelCloudCommon::httpPost(QMap<QString, QString> params, QString path, QString host, int interfaceType)
{
    KelCloudAsyncRestClient* client = clientFor(interfaceType);
    // An unknown type ends here without a signal.
    if (!client)
        return;
    if (host.isEmpty())
        client->httpPost(params, path);
    else
        client->httpPost(params, path, host);
}

void KelCloudCommon::httpGet(QMap<QString, QString> params, QString path, QString host, int interfaceType)
{
    KelCloudAsyncRestClient* client = clientFor(interfaceType);
    if (!client)
        return;
    if (host.isEmpty())
        client->httpGet(params, path);
    else
        client->httpGet(params, path, host);
}

void KelCloudCommon::httpDelete(QMap<QString, QString> params, QString path, QString host, int interfaceType)
{
    KelCloudAsyncRestClient* client = clientFor(interfaceType);
    if (!client)
        return;
    if (host.isEmpty())
        client->httpDelete(params, path);
    else
        client->httpDelete(params, path, host);
}

void KelCloudCommon::httpPut(QMap<QString, QString> params, QString path, QString id, QString host, int interfaceType)
{
    KelCloudAsyncRestClient* client = clientFor(interfaceType);
    if (!client)
        return;
    if (host.isEmpty())
        client->httpPut(params, path, id);
    else
        client->httpPut(params, path, id, host);
}

QJsonObject KelCloudCommon::httpGetSync(QMap<QString, QString> params, QString path, QString host, int interfaceType)
{
    if (interfaceType == 0) {
        if (host.isEmpty())
            return m_pCommonSyncInterface->httpGet(params, path);
        return m_pCommonSyncInterface->httpGet(params, path, host);
    }
    // Types 1 to 3 go out asynchronously, so the empty object returned below says nothing about
    // the outcome, which arrives through the signals.
    if (interfaceType >= 1 && interfaceType <= 3)
        httpGet(params, path, host, interfaceType);
    return QJsonObject();
}
