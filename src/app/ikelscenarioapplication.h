#ifndef TAVIX_IKELSCENARIOAPPLICATION_H
#define TAVIX_IKELSCENARIOAPPLICATION_H

#include <QString>
#include <QVariant>
#include <QtPlugin>

class QApplication;
class IKelScenarioManager;

// The scenario host held by the application object: the application, the scenario manager and named values.
// The operations are declared in this order on purpose (it is the order of the virtual slots).
class IKelScenarioApplication
{
public:
    virtual ~IKelScenarioApplication() = default;
    // Stores the application object and the scenario manager (not owned).
    virtual void init(QApplication* application, IKelScenarioManager* manager) = 0;
    // Stores a value under a name, replacing an earlier one.
    virtual void setValue(QString name, QVariant value) = 0;
    // The value stored under the name; an invalid QVariant when there is none.
    virtual QVariant value(QString name) = 0;
    // The manager given to init; null before.
    virtual IKelScenarioManager* scenarioManager() = 0;
};

#define IKelScenarioApplication_iid "com.zorn.folvo.IKelScenarioApplication/1.0"
Q_DECLARE_INTERFACE(IKelScenarioApplication, IKelScenarioApplication_iid)

#endif // TAVIX_IKELSCENARIOAPPLICATION_H
