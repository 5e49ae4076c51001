/*
 * Keeps the two pointers from init and a map of named values in memory; looking up an unknown name
 * does not add an entry to the map.
 */
#include "kelscenarioapplication.h"

KelScenarioApplication::KelScenarioApplication() : QObject(nullptr) {}

KelScenarioApplication::~KelScenarioApplication() = default;

void KelScenarioApplication::init(QApplication* application, IKelScenarioManager* manager)
{
    m_pApplication = application;
    m_pScenarioManager = manager;
}

void KelScenarioApplication::setValue(QString name, QVariant value)
{
    m_mapValues.insert(name, value);
}

QVariant KelScenarioApplication::value(QString name)
{
    return m_mapValues.value(name);
}

IKelScenarioManager* KelScenarioApplication::scenarioManager()
{
    return m_pScenarioManager;
}
