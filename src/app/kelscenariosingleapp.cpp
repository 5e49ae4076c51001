#include "kelscenariosingleapp.h"

#include "ikelscenarioapplication.h"

KelScenarioSingleApp::KelScenarioSingleApp(int& argc, char** argv)
    : SingleInstanceApplication(argc, argv), KelScenarioBaseApp()
{}

KelScenarioSingleApp::KelScenarioSingleApp(int& argc, char** argv, const QString& key)
    : SingleInstanceApplication(argc, argv, key), KelScenarioBaseApp()
{}

KelScenarioSingleApp::~KelScenarioSingleApp() = default;

void KelScenarioSingleApp::setScenarioManager(IKelScenarioManager* manager)
{
    scenarioApplication()->init(this, manager);
}
