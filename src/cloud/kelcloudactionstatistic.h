#ifndef TAVIX_KELCLOUDACTIONSTATISTIC_H
#define TAVIX_KELCLOUDACTIONSTATISTIC_H

#include "cloud/kelcloudasyncrestclient.h"

// The statistics member (restauth with "appname"; base URL "cloudRest"; id appName or projectName, secret appKey).
class KelCloudActionStatistic : public KelCloudAsyncRestClient
{
    Q_OBJECT
public:
    explicit KelCloudActionStatistic(QObject* parent = nullptr);
};

#endif // TAVIX_KELCLOUDACTIONSTATISTIC_H
