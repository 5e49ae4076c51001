/*
 * Routes launch objects to the update main page, which is created together with the manager.
 * start, showUI and setParam all end in handleScenario, where the "scenario" and "from" values
 * decide between ignoring the launch, showing the window and handing over parameters.
 */
#include "app/kelscenariomanager.h"

#include "update/kelupdatemainpage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonValue>

namespace {

const char* const kMainScenario = "ID_SCENARIO_MAIN";
const char* const kForwardedLaunch = "ID_TAVIXSOFTWAREUPDATE_COMPANION";

} // namespace

KelScenarioManager::KelScenarioManager(QObject* parent) : QObject(parent)
{
    createPage();
}

QObject* KelScenarioManager::getObject()
{
    return this;
}

void KelScenarioManager::reserved(void* pointer)
{
    Q_UNUSED(pointer)
}

void KelScenarioManager::start(QJsonObject launch)
{
    const QJsonObject copy = launch;
    showUI(copy);
}

void KelScenarioManager::showUI(QJsonObject launch)
{
    handleScenario(isMainScenario(launch), launch);
}

void KelScenarioManager::setParam(QJsonObject launch)
{
    handleScenario(isMainScenario(launch), launch);
}

void KelScenarioManager::setNetWorkManager(IKelNetWorkManager* manager)
{
    m_pNetWorkManager = manager;
}

void KelScenarioManager::startToQuit()
{
    qDebug() << "startToQuit start";
}

bool KelScenarioManager::isMainScenario(const QJsonObject& launch)
{
    return launch.value(QStringLiteral("scenario")).toString() == QLatin1String(kMainScenario);
}

void KelScenarioManager::createPage()
{
    if (m_pUpdateMainPage) {
        return;
    }
    // Read once, so the "scalefactor" property must be set on the application before the manager
    // is constructed; an unset property gives 0.
    const double scaleFactor = qApp->property("scalefactor").toDouble();
    m_pUpdateMainPage = new KelUpdateMainPage(scaleFactor, nullptr);
}

void KelScenarioManager::handleScenario(bool isMain, const QJsonObject& launch)
{
    if (isMain) {
        return;
    }
    const QString from = launch.value(QStringLiteral("from")).toString();
    // A forwarded launch changes only the "autoupdate" property before the window is shown; its
    // other values do not reach the page.
    if (from == QLatin1String(kForwardedLaunch)) {
        qDebug() << "KelScenarioManager showUI";
        if (m_pUpdateMainPage) {
            applyAutoUpdate(launch);
            m_pUpdateMainPage->showWindow();
        }
        return;
    }
    qDebug() << "KelScenarioManager setParam";
    if (m_pUpdateMainPage) {
        // The page gets the network manager only here, ahead of the parameters. setNetWorkManager
        // must therefore be called before start, or the page is handed null.
        m_pUpdateMainPage->setNetWorkManager(m_pNetWorkManager);
        m_pUpdateMainPage->setParam(launch);
    }
}

void KelScenarioManager::applyAutoUpdate(const QJsonObject& launch)
{
    // A missing "property" or "autoupdate", or one that is not a JSON boolean, such as the text
    // "true", counts as false.
    const bool autoUpdate =
        launch.value(QStringLiteral("property")).toObject().value(QStringLiteral("autoupdate")).toBool();
    qApp->setProperty("autoupdate", autoUpdate);
}
