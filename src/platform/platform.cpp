/*
 * Holds the path and name helpers that need no system-specific code. Two globals, each with its
 * own mutex, keep the configuration path override and the folders already made absolute, so
 * threads may call these functions at the same time.
 */
#include "platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_configPathMutex;
QString g_configPath;

QMutex g_absoluteFoldersMutex;
QHash<QString, QString> g_absoluteFolders;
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

QString absoluteFolderOnce(const QString& folder)
{
    if (folder.isEmpty() || QDir::isAbsolutePath(folder))
        return folder;
    QMutexLocker locker(&g_absoluteFoldersMutex);
    // The first answer for a text is kept: "data" first asked for in /srv/a stays /srv/a/data even
    // after the process changes to /srv/b.
    auto found = g_absoluteFolders.constFind(folder);
    if (found == g_absoluteFolders.constEnd())
        found = g_absoluteFolders.insert(folder, QDir::cleanPath(QDir::current().absoluteFilePath(folder)));
    return found.value();
}

bool isPlainSettingsName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Both separators are refused on every system, so a name cannot lead into another folder.
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

void setUpdaterConfigPath(const QString& path)
{
    QMutexLocker locker(&g_configPathMutex);
    g_configPath = path;
}

} // namespace Platform
