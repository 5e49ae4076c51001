#ifndef TAVIX_KELSCENARIOBASEAPP_H
#define TAVIX_KELSCENARIOBASEAPP_H

#include <QString>

class IKelScenarioApplication;
class IKelScenarioManager;

// The scenario part of the application object: owns the scenario application and, when constructed,
// probes the device library for board information (nothing depends on the answer).
class KelScenarioBaseApp
{
public:
    KelScenarioBaseApp();
    virtual ~KelScenarioBaseApp();
    KelScenarioBaseApp(const KelScenarioBaseApp&) = delete;
    KelScenarioBaseApp& operator=(const KelScenarioBaseApp&) = delete;

    // No effect here; the application object passes the manager on to the scenario application.
    virtual void setScenarioManager(IKelScenarioManager* manager);

    // Owned; lives as long as this object.
    IKelScenarioApplication* scenarioApplication() const { return m_pScenarioApplication; }

    // Loads the library, resolves "APPAPI_GetBoardInfo" and calls it, once more when the first call fails;
    // true when a call returned 0. Silent when the library or the function is missing.
    static bool probeBoardInfo(const QString& library);
    // "HidDev/app_api" in the program's own folder.
    static QString boardInfoLibrary();

private:
    IKelScenarioApplication* m_pScenarioApplication = nullptr;
};

#endif // TAVIX_KELSCENARIOBASEAPP_H
