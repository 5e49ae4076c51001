#ifndef TAVIX_KELCLOUDDORIXINTERFACE_H
#define TAVIX_KELCLOUDDORIXINTERFACE_H

#include "cloud/kelcloudasyncrestclient.h"

// The authcode member (base URL "cloudHost", secret TAVIX_SECRET_DORIX or Secrets/dorix).
class KelCloudDorixInterface : public KelCloudAsyncRestClient
{
    Q_OBJECT
public:
    explicit KelCloudDorixInterface(QObject* parent = nullptr);
};

#endif // TAVIX_KELCLOUDDORIXINTERFACE_H
