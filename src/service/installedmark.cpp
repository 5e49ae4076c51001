/*
 * Records an installed version as a group with a date in the package's system settings.
 */
#include "service/installedmark.h"

#include "platform/platform.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace InstalledMark {

bool write(const QString& package, const QString& version)
{
    // QSettings treats a slash as a group separator: version "1/2" would become group "V1" with a
    // child "2", not one group "V1/2".
    if (!Platform::isPlainSettingsName(package) || version.contains(QLatin1Char('/')) ||
        version.contains(QLatin1Char('\\')))
        return false;
    const std::unique_ptr<QSettings> settings = Platform::openSystemSettings(package);
    if (!settings)
        return false;
    QDir().mkpath(QFileInfo(settings->fileName()).path());
    // A group exists for the reader once it holds a key.
    settings->beginGroup(QStringLiteral("V") + version);
    settings->setValue(QStringLiteral("InstalledDate"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    settings->endGroup();
    // Forces the write now, so that the status below covers it and not just the change in memory.
    settings->sync();
    return settings->status() == QSettings::NoError;
}

} // namespace InstalledMark
