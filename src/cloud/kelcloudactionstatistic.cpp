/*
 * Fixes the identity its base class signs with; id and secret stay empty here.
 */
#include "cloud/kelcloudactionstatistic.h"

KelCloudActionStatistic::KelCloudActionStatistic(QObject* parent)
    : KelCloudAsyncRestClient(
          parent, {Scheme::RestAuth, QStringLiteral("appname"), QString(), QString(), QStringLiteral("cloudRest")})
{}
