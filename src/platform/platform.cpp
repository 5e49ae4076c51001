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
    return QCoreApplication::applicationDirPath() + QStringLiteral("/version.ini");
}

void setUpdaterConfigPath(const QString& path)
{
    QMutexLocker locker(&g_configPathMutex);
    g_configPath = path;
}

} // namespace Platform
