/*
 * Asks the platform layer for a package's settings and returns their top-level groups, treating a
 * null store and an error status alike.
 */
#include "update/installedversions.h"

#include "platform/platform.h"

#include <QSettings>

QStringList installedVersions(const QString& package)
{
    const std::unique_ptr<QSettings> settings = Platform::openSystemSettings(package);
    if (!settings || settings->status() != QSettings::NoError)
        return QStringList();
    return settings->childGroups();
}
