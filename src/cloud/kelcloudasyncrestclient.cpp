/*
 * Builds signed requests, sends them through the network manager and returns their URL text
 * without waiting. The public overloads only choose between the configured base and a given host;
 * the helpers behind them sign, send and cap the reply size. GET and DELETE carry the signed
 * parameters in the query, POST and PUT in a form body. Replies are not handled here but in the
 * base class.
 */
#include "cloud/kelcloudasyncrestclient.h"

#include <QNetworkRequest>

KelCloudAsyncRestClient::KelCloudAsyncRestClient(QObject* parent, Identity identity)
    : KelCloudRestClient(parent, std::move(identity), true)
{}

QString KelCloudAsyncRestClient::getUrl(const QMap<QString, QString>& params, const QString& base,
                                        const QString& path) const
{
    return base + path + CloudSigning::buildQuery(sign(params));
}

void KelCloudAsyncRestClient::sendGet(const QString& url)
{
    limitReplySize(manager()->get(makeRequest(url)));
}

QString KelCloudAsyncRestClient::httpGet(QMap<QString, QString> params, QString path)
{
    // Built once and used for both sending and returning, since signing again could yield another
    // time and digest.
    const QString url = getUrl(params, baseUrl(), path);
    // A refused request still returns its URL, so the return value does not tell whether anything
    // was sent.
    if (refuseWhenNotAccessible())
        return urlText(url);
    sendGet(url);
    startReplyTimer();
    return urlText(url);
}

QString KelCloudAsyncRestClient::httpGet(QMap<QString, QString> params, QString path, QString host)
{
    const QString url = getUrl(params, composeBase(host), path);
    sendGet(url);
    return urlText(url);
}

QString KelCloudAsyncRestClient::post(const QMap<QString, QString>& params, const QString& base, const QString& path,
                                      bool checked)
{
    const QString url = base + path;
    const QByteArray body = CloudSigning::buildForm(sign(params));
    // The flag governs both the network check and the reply timer, so a request to an explicit
    // host gets neither.
    if (checked && refuseWhenNotAccessible())
        return urlText(url);
    limitReplySize(manager()->post(makeFormRequest(url), body));
    if (checked)
        startReplyTimer();
    return urlText(url);
}

QString KelCloudAsyncRestClient::httpPost(QMap<QString, QString> params, QString path)
{
    return post(params, baseUrl(), path, true);
}

QString KelCloudAsyncRestClient::httpPost(QMap<QString, QString> params, QString path, QString host)
{
    return post(params, composeBase(host), path, false);
}

QString KelCloudAsyncRestClient::put(const QMap<QString, QString>& params, const QString& base, const QString& path,
                                     const QString& id)
{
    // The id is appended as given, without encoding: path "orders" and id "7" end in "orders/7".
    // The parameters go into the body.
    const QString url = base + path + QLatin1Char('/') + id;
    limitReplySize(manager()->put(makeFormRequest(url), CloudSigning::buildForm(sign(params))));
    return urlText(url);
}

QString KelCloudAsyncRestClient::httpPut(QMap<QString, QString> params, QString path, QString id)
{
    return put(params, baseUrl(), path, id);
}

QString KelCloudAsyncRestClient::httpPut(QMap<QString, QString> params, QString path, QString id, QString host)
{
    return put(params, composeBase(host), path, id);
}

QString KelCloudAsyncRestClient::deleteResource(const QMap<QString, QString>& params, const QString& base,
                                                const QString& path)
{
    const QString url = getUrl(params, base, path);
    // Deletes have their own check, and it applies with an explicit host too, unlike for the other
    // operations.
    if (refuseDeleteWhenNotAccessible())
        return urlText(url);
    limitReplySize(manager()->deleteResource(makeRequest(url)));
    return urlText(url);
}

QString KelCloudAsyncRestClient::httpDelete(QMap<QString, QString> params, QString path)
{
    return deleteResource(params, baseUrl(), path);
}

QString KelCloudAsyncRestClient::httpDelete(QMap<QString, QString> params, QString path, QString host)
{
    return deleteResource(params, composeBase(host), path);
}
