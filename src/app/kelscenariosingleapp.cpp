#include "kelscenariosingleapp.h"

#include "ui/kelsystemfont.h"

#include "ikelscenarioapplication.h"

KelScenarioSingleApp::KelScenarioSingleApp(int& argc, char** argv)
    : SingleInstanceApplication(argc, argv), KelScenarioBaseApp()
{}

KelScenarioSingleApp::KelScenarioSingleApp(int& argc, char** argv, const QString& key)
    : SingleInstanceApplication(argc, argv, key), KelScenarioBaseApp()
{
    // A silent run shows no window: the system's fonts are read only for the first window shown.
    KelSystemFont::defer();
}

KelScenarioSingleApp::~KelScenarioSingleApp()
{
    KelSystemFont::releaseUnread();
}

void KelScenarioSingleApp::setScenarioManager(IKelScenarioManager* manager)
{
    scenarioApplication()->init(this, manager);
}
