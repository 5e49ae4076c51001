#include "platform.h"

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QtGlobal>

#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

QString commonAppDataDir()
{
    const QString fromEnvironment = qEnvironmentVariable("ALLUSERSPROFILE");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStringLiteral("/var/lib");
}

QString currentUserIdentity()
{
    return QString::number(static_cast<qulonglong>(::geteuid()));
}

QString userRuntimeDir()
{
    const uid_t uid = ::geteuid();
    const QString folder = QStringLiteral("/tmp/tavix-%1").arg(static_cast<qulonglong>(uid));
    const QByteArray encoded = QFile::encodeName(folder);
    (void)::mkdir(encoded.constData(), 0700);
    struct stat info = {};
    if (::lstat(encoded.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid ||
        (info.st_mode & 077) != 0)
        return QString();
    return folder;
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
    auto settings = std::make_unique<QSettings>(
        dir + QStringLiteral("/Ombrel/") + application + QStringLiteral(".conf"), QSettings::IniFormat);
    return settings;
}

} // namespace Platform
