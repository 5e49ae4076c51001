#include "platform.h"

#include <QSettings>
#include <QStringList>
#include <QtGlobal>

namespace Platform {

QString commonAppDataDir()
{
    const QString fromEnvironment = qEnvironmentVariable("ALLUSERSPROFILE");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStringLiteral("/var/lib");
}

QString executableSuffix()
{
    return QString();
}

std::unique_ptr<QSettings> openSystemSettings(const QString& application)
{
    QString dir = qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts).value(0);
    if (dir.isEmpty())
        dir = QStringLiteral("/etc/xdg");
    auto settings = std::make_unique<QSettings>(dir + QStringLiteral("/Ombrel/") + application + QStringLiteral(".conf"),
                                                QSettings::IniFormat);
    return settings;
}

} // namespace Platform
