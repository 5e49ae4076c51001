#ifndef TAVIX_KELCLOUDPHPINSIDEINTERFACE_H
#define TAVIX_KELCLOUDPHPINSIDEINTERFACE_H

#include "cloud/kelcloudasyncrestclient.h"

// The "phpclient" member (restauth, base URL "cloudHost", secret TAVIX_SECRET_PHPCLIENT or Secrets/phpclient).
// Its explicit-host httpGet also logs, checks accessibility and starts the reply timer: the version query uses it.
class KelCloudPhpInsideInterface : public KelCloudAsyncRestClient
{
    Q_OBJECT
public:
    explicit KelCloudPhpInsideInterface(QObject* parent = nullptr);

    using KelCloudAsyncRestClient::httpGet;
    QString httpGet(QMap<QString, QString> params, QString path, QString host) override;

protected:
    void logFinished(const QJsonObject& jsonObj) const override;
};

#endif // TAVIX_KELCLOUDPHPINSIDEINTERFACE_H
