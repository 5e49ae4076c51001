#include "platform.h"

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QtGlobal>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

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
    auto settings = std::make_unique<QSettings>(
        dir + QStringLiteral("/Ombrel/") + application + QStringLiteral(".conf"), QSettings::IniFormat);
    return settings;
}

LocalTime localTimeNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    return {QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
            QTime(local.tm_hour, local.tm_min, qMin(local.tm_sec, 59), static_cast<int>(now.tv_nsec / 1000000))};
}

void releaseUnreadFontConfiguration()
{
    if (FcConfig* empty = FcConfigCreate()) {
        FcConfigSetCurrent(empty);
        // The library holds its own reference now.
        FcConfigDestroy(empty);
    }
}

bool appendToFile(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        data += written;
        left -= written;
    }
    ::close(fd);
    return left == 0;
}

} // namespace Platform
