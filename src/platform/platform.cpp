#include "platform.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_configPathMutex;
QString g_configPath;
} // namespace

namespace Platform {

QString updaterConfigPath()
{
    QMutexLocker locker(&g_configPathMutex);
    if (!g_configPath.isEmpty())
        return g_configPath;
    return updaterConfigPathIn(QCoreApplication::applicationDirPath());
}

QString updaterConfigPathIn(const QString& applicationDir)
{
    if (applicationDir.isEmpty())
        return QStringLiteral("version.ini");
    return applicationDir + QStringLiteral("/version.ini");
}

void setUpdaterConfigPath(const QString& path)
{
    QMutexLocker locker(&g_configPathMutex);
    g_configPath = path;
}

} // namespace Platform
