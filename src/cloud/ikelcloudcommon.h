#ifndef TAVIX_IKELCLOUDCOMMON_H
#define TAVIX_IKELCLOUDCOMMON_H

#include <QMap>
#include <QString>

class QObject;

// One entry point to the REST client family; interfaceType selects the client (0 to 3).
// Results arrive as the facade's signals sglHttpRequestFinish, sglHttpAuthenticateError, sglHttpRequestError,
// sglHttpConnectError and sglhttptimeout.
class IKelCloudCommon
{
public:
    virtual ~IKelCloudCommon() = default;
    virtual QObject* getObject() = 0;
    virtual void httpPost(QMap<QString, QString> params, QString path, QString host, int interfaceType) = 0;
    virtual void httpGet(QMap<QString, QString> params, QString path, QString host, int interfaceType) = 0;
    virtual void httpDelete(QMap<QString, QString> params, QString path, QString host, int interfaceType) = 0;
    virtual void httpPut(QMap<QString, QString> params, QString path, QString id, QString host, int interfaceType) = 0;
};

#endif // TAVIX_IKELCLOUDCOMMON_H
