/*
 * Implements the scenario host as a QObject, so that qobject_cast can reach the interface through
 * Q_INTERFACES. QObject has to stay the first base, as moc requires.
 */
#ifndef TAVIX_KELSCENARIOAPPLICATION_H
#define TAVIX_KELSCENARIOAPPLICATION_H

#include "ikelscenarioapplication.h"

#include <QMap>
#include <QObject>

class KelScenarioApplication : public QObject, public IKelScenarioApplication
{
    Q_OBJECT
    Q_INTERFACES(IKelScenarioApplication)

public:
    KelScenarioApplication();
    ~KelScenarioApplication() override;

    void init(QApplication* application, IKelScenarioManager* manager) override;
    void setValue(QString name, QVariant value) override;
    QVariant value(QString name) override;
    IKelScenarioManager* scenarioManager() override;

    QApplication* application() const { return m_pApplication; }

private:
    // Both pointers are borrowed and stay null until init; the destructor deletes neither.
    QApplication* m_pApplication = nullptr;
    IKelScenarioManager* m_pScenarioManager = nullptr;
    QMap<QString, QVariant> m_mapValues;
};

#endif // TAVIX_KELSCENARIOAPPLICATION_H
