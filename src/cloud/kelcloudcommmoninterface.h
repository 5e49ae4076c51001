#ifndef TAVIX_KELCLOUDCOMMMONINTERFACE_H
#define TAVIX_KELCLOUDCOMMMONINTERFACE_H

#include "cloud/kelcloudasyncrestclient.h"

// The "pcclient" member (restauth, base URL "cloudHost", secret TAVIX_SECRET_PCCLIENT or Secrets/pcclient).
class KelCloudCommmonInterface : public KelCloudAsyncRestClient
{
    Q_OBJECT
public:
    explicit KelCloudCommmonInterface(QObject* parent = nullptr);

protected:
    void logFinished(const QJsonObject& jsonObj) const override;
};

#endif // TAVIX_KELCLOUDCOMMMONINTERFACE_H
