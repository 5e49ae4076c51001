#ifndef TAVIX_KELCLOUDCOMMMONSYNCINTERFACE_H
#define TAVIX_KELCLOUDCOMMMONSYNCINTERFACE_H

#include "cloud/kelcloudrestclient.h"

// The blocking "pcclient" member: a GET that waits at most 3000 ms in a local event loop (user input
// excluded) and returns the reply's JSON object, or an empty object for every failure. Of the result
// signals only sglHttpConnectError comes from its requests (network reported not accessible).
class KelCloudCommmonSyncInterface : public KelCloudRestClient
{
    Q_OBJECT
public:
    static constexpr int kWaitMs = 3000;

    explicit KelCloudCommmonSyncInterface(QObject* parent = nullptr);

    QJsonObject httpGet(QMap<QString, QString> params, QString path);
    QJsonObject httpGet(QMap<QString, QString> params, QString path, QString host);

protected:
    void logFinished(const QJsonObject& jsonObj) const override;

private:
    QJsonObject getAndWait(const QString& url);
};

#endif // TAVIX_KELCLOUDCOMMMONSYNCINTERFACE_H
