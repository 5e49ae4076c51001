#ifndef TAVIX_KELSCENARIOSINGLEAPP_H
#define TAVIX_KELSCENARIOSINGLEAPP_H

#include "kelscenariobaseapp.h"
#include "singleinstanceapplication.h"

// The program's application object: the single-instance widget application with the scenario host.
// Its meta-object cast answers "KelScenarioSingleApp" and "KelScenarioBaseApp" (its scenario part).
class KelScenarioSingleApp : public SingleInstanceApplication, public KelScenarioBaseApp
{
    Q_OBJECT

public:
    KelScenarioSingleApp(int& argc, char** argv);
    KelScenarioSingleApp(int& argc, char** argv, const QString& key);
    ~KelScenarioSingleApp() override;

    // Hands the application object and the manager to the scenario application.
    void setScenarioManager(IKelScenarioManager* manager) override;
};

#endif // TAVIX_KELSCENARIOSINGLEAPP_H
