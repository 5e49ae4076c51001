#ifndef TAVIX_KELCLOUDCOMMON_H
#define TAVIX_KELCLOUDCOMMON_H

#include "cloud/ikelcloudcommon.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>

class KelCloudActionStatistic;
class KelCloudAsyncRestClient;
class KelCloudCommmonInterface;
class KelCloudCommmonSyncInterface;
class KelCloudDorixInterface;
class KelCloudPhpInsideInterface;

// One entry point to the REST client family. interfaceType selects the client:
//   0 KelCloudCommmonInterface (httpGetSync: KelCloudCommmonSyncInterface), 1 KelCloudActionStatistic,
//   2 KelCloudDorixInterface, 3 KelCloudPhpInsideInterface; any other value does nothing.
// An empty host sends to the client's base URL, any other host to that host. Every result of every client is
// re-emitted unchanged as the facade's own signal. The facade and its clients belong to the creating thread.
class KelCloudCommon : public QObject, public IKelCloudCommon
{
    Q_OBJECT
public:
    explicit KelCloudCommon(QObject* parent = nullptr);

    QObject* getObject() override;
    void httpPost(QMap<QString, QString> params, QString path, QString host, int interfaceType) override;
    void httpGet(QMap<QString, QString> params, QString path, QString host, int interfaceType) override;
    void httpDelete(QMap<QString, QString> params, QString path, QString host, int interfaceType) override;
    void httpPut(QMap<QString, QString> params, QString path, QString id, QString host, int interfaceType) override;

    // interfaceType 0: blocks up to 3000 ms and returns the answer, or an empty object. 1 to 3: an
    // asynchronous GET as httpGet, returning an empty object at once. Other values: an empty object.
    virtual QJsonObject httpGetSync(QMap<QString, QString> params, QString path, QString host, int interfaceType);

signals:
    void sglHttpRequestFinish(QString mark, QJsonObject jsonObj, QString requestUrl);
    void sglHttpAuthenticateError();
    void sglHttpRequestError(QString mark, int code, QString requestUrl);
    void sglHttpConnectError();
    void sglhttptimeout();

private:
    template <typename Client> Client* createClient();
    KelCloudAsyncRestClient* clientFor(int interfaceType) const;

    KelCloudCommmonInterface* m_pCommonInterface = nullptr;
    KelCloudActionStatistic* m_pActionStatistic = nullptr;
    KelCloudDorixInterface* m_pDorixInterface = nullptr;
    KelCloudCommmonSyncInterface* m_pCommonSyncInterface = nullptr;
    KelCloudPhpInsideInterface* m_pPhpInsideInterface = nullptr;
};

#endif // TAVIX_KELCLOUDCOMMON_H
