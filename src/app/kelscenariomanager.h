#ifndef TAVIX_KELSCENARIOMANAGER_H
#define TAVIX_KELSCENARIOMANAGER_H

#include "app/ikelscenariomanager.h"

#include <QJsonObject>
#include <QObject>

class KelUpdateMainPage;

// Owns the update main page and turns launch objects into calls on it: the program's first launch hands
// the page its parameters, a launch forwarded by a second start brings the window up.
class KelScenarioManager : public QObject, public IKelScenarioManager
{
    Q_OBJECT
    Q_INTERFACES(IKelScenarioManager)
public:
    explicit KelScenarioManager(QObject* parent = nullptr);

    QObject* getObject() override;
    void reserved(void* pointer) override;
    void start(QJsonObject launch) override;
    void showUI(QJsonObject launch) override;
    void setParam(QJsonObject launch) override;
    void setNetWorkManager(IKelNetWorkManager* manager) override;
    void startToQuit() override;

    // The page the manager created; never null after construction.
    KelUpdateMainPage* page() const { return m_pUpdateMainPage; }

    static bool isMainScenario(const QJsonObject& launch);

private:
    void createPage();
    void handleScenario(bool isMain, const QJsonObject& launch);
    void applyAutoUpdate(const QJsonObject& launch);

    IKelNetWorkManager* m_pNetWorkManager = nullptr;
    KelUpdateMainPage* m_pUpdateMainPage = nullptr;
};

#endif // TAVIX_KELSCENARIOMANAGER_H
