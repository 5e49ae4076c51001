#ifndef TAVIX_IKELNETWORKMANAGER_H
#define TAVIX_IKELNETWORKMANAGER_H

#include <QString>

class QObject;
class IKelSoftWareUpdate;
class IKelWideAreaNetManager;
class IKelCloudCommon;

// The network center: hands out the version-check service, the reachability manager and the cloud facade,
// each created on first request and owned by the center.
class IKelNetWorkManager
{
public:
    virtual ~IKelNetWorkManager() = default;
    virtual QObject* getObject() = 0;
    virtual IKelSoftWareUpdate* softWareUpdate() = 0;
    virtual IKelWideAreaNetManager* wideAreaNetManager() = 0;
    virtual IKelCloudCommon* cloudCommon() = 0;
    virtual void loadTranslator(QString language) = 0;
};

#endif // TAVIX_IKELNETWORKMANAGER_H
