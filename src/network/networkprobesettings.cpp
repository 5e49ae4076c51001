/*
 * Builds the probe targets by starting from the built-in defaults and replacing each one that the
 * updater's configuration file sets.
 */
#include "networkprobesettings.h"

#include "platform/platform.h"

#include <QFileInfo>
#include <QSettings>

NetworkProbeSettings NetworkProbeSettings::defaults()
{
    return {QStringLiteral("http://www.baidu.com/"), QStringLiteral("http://www.qq.com/"),
            QStringLiteral("www.baidu.com")};
}

NetworkProbeSettings NetworkProbeSettings::read()
{
    NetworkProbeSettings settings = defaults();
    const QString path = Platform::updaterConfigPath();
    if (!QFileInfo::exists(path))
        return settings;
    QSettings ini(path, QSettings::IniFormat);
    // The codec must be set before the first value is read, or non-ASCII text is decoded
    // differently.
    ini.setIniCodec("UTF-8");
    ini.beginGroup(QStringLiteral("Network"));
    // The default doubles as the fallback, so a missing key changes nothing.
    settings.firstSite = ini.value(QStringLiteral("probeUrl1"), settings.firstSite).toString();
    settings.secondSite = ini.value(QStringLiteral("probeUrl2"), settings.secondSite).toString();
    settings.pingHost = ini.value(QStringLiteral("pingHost"), settings.pingHost).toString();
    return settings;
}
