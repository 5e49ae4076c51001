/*
 * Sets up the data folder and then serves as the single access point to the network services. Each
 * getter creates its service on the first call and returns the same object afterwards. The
 * services are children of the manager, so pointers handed out are valid only while it lives.
 * Translations go through one translator object that is reused for every language.
 */
#include "kelnetworkmanager.h"

#include "cloud/kelcloudcommon.h"
#include "cloud/kelsoftwareupdate.h"
#include "network/kelwideareanetmanager.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QTranslator>

KelNetWorkManager::KelNetWorkManager(QObject* parent) : QObject(parent), m_pTranslator(new QTranslator(this))
{
    const QString dataDir = dataDirectory();
    if (!QDir(dataDir).exists())
        QDir().mkpath(dataDir);
    // Publishes the folder as an application property, readable without access to this class.
    // Without an application object this is skipped.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->setProperty("netWorkCenterDir", dataDir);
}

KelNetWorkManager::~KelNetWorkManager()
{
    // The services are children; the translator must not stay installed once it is gone.
    if (QCoreApplication::instance())
        QCoreApplication::removeTranslator(m_pTranslator);
}

QString KelNetWorkManager::dataDirectory()
{
    return Platform::commonAppDataDir() + QStringLiteral("/Ombrel/NetWorkCenter");
}

QObject* KelNetWorkManager::getObject()
{
    return this;
}

IKelSoftWareUpdate* KelNetWorkManager::softWareUpdate()
{
    if (!m_pSoftWareUpdate)
        m_pSoftWareUpdate = new KelSoftWareUpdate(this);
    return m_pSoftWareUpdate;
}

IKelWideAreaNetManager* KelNetWorkManager::wideAreaNetManager()
{
    if (!m_pWideAreaNetManager)
        m_pWideAreaNetManager = new KelWideAreaNetManager(this);
    return m_pWideAreaNetManager;
}

IKelCloudCommon* KelNetWorkManager::cloudCommon()
{
    if (!m_pCloudCommon)
        m_pCloudCommon = new KelCloudCommon(this);
    return m_pCloudCommon;
}

// The whole name must match apart from letter case: "EN_us" selects the English file, but plain
// "en" falls through to the zh_CN default.
QString KelNetWorkManager::translationFile(const QString& language)
{
    if (language.compare(QLatin1String("en_US"), Qt::CaseInsensitive) == 0)
        return QStringLiteral(":/translations/NetWorkCenter_en_US.qm");
    if (language.compare(QLatin1String("zh_CN"), Qt::CaseInsensitive) == 0)
        return QStringLiteral(":/translations/NetWorkCenter_zh_CN.qm");
    if (language.compare(QLatin1String("mn"), Qt::CaseInsensitive) == 0)
        return QStringLiteral(":/translations/NetWorkCenter_mn.qm");
    return QStringLiteral(":/translations/NetWorkCenter_zh_CN.qm");
}

void KelNetWorkManager::loadTranslator(QString language)
{
    // Loading replaces the translator's former contents, so texts of two languages are not mixed.
    if (m_pTranslator->load(translationFile(language)))
        QCoreApplication::installTranslator(m_pTranslator);
}

IKelNetWorkManager* createNetWorkManager(QObject* parent)
{
    // The parent deletes the manager; with a null parent that falls to the caller.
    return new KelNetWorkManager(parent);
}
