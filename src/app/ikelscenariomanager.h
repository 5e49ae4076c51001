#ifndef TAVIX_IKELSCENARIOMANAGER_H
#define TAVIX_IKELSCENARIOMANAGER_H

#include <QJsonObject>
#include <QtPlugin>

class QObject;
class IKelNetWorkManager;

// The scenario manager: owns the update main page and turns launch objects into calls on it.
// The operations are declared in this order on purpose (it is the order of the virtual slots).
class IKelScenarioManager
{
public:
    virtual ~IKelScenarioManager() = default;

    // The implementing object, through which signals and slots are reached.
    virtual QObject* getObject() = 0;
    // Kept for the slot order; has no effect and nothing calls it.
    virtual void reserved(void* pointer) = 0;
    // The first launch object of the start-up sequence; passes a copy on to showUI.
    virtual void start(QJsonObject launch) = 0;
    // A launch object (first or forwarded): hands parameters to the page or brings its window up.
    virtual void showUI(QJsonObject launch) = 0;
    // Same as showUI.
    virtual void setParam(QJsonObject launch) = 0;
    // The network-center manager for the page; not owned.
    virtual void setNetWorkManager(IKelNetWorkManager* manager) = 0;
    // Logs "startToQuit start" only.
    virtual void startToQuit() = 0;
};

#define IKelScenarioManager_iid "com.zorn.folvo.IKelScenarioManager/1.0"
Q_DECLARE_INTERFACE(IKelScenarioManager, IKelScenarioManager_iid)

#endif // TAVIX_IKELSCENARIOMANAGER_H
