#include "platform.h"

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QtGlobal>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

QString commonAppDataDir()
{
    const QString fromEnvironment = qEnvironmentVariable("ALLUSERSPROFILE");
    if (!fromEnvironment.isEmpty())
        return absoluteFolderOnce(fromEnvironment);
    return QStringLiteral("/var/lib");
}

QString executableSuffix()
{
    return QString();
}

bool readRegularFile(const QString& path, qint64 maxBytes, QByteArray* content)
{
    if (path.isEmpty())
        return false;
    // Opening without waiting: a FIFO would otherwise block until a writer comes.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxBytes;
    QByteArray bytes;
    while (ok) {
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || bytes.size() + got > maxBytes)
            ok = false;
        else if (got == 0)
            break;
        else
            bytes.append(buffer, static_cast<int>(got));
    }
    ::close(fd);
    if (ok && content)
        *content = bytes;
    return ok;
}

std::unique_ptr<QSettings> openSystemSettings(const QString& application)
{
    if (!isPlainSettingsName(application))
        return nullptr;
    QString dir = qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts).value(0);
    if (dir.isEmpty())
        dir = QStringLiteral("/etc/xdg");
    auto settings = std::make_unique<QSettings>(
        dir + QStringLiteral("/Ombrel/") + application + QStringLiteral(".conf"), QSettings::IniFormat);
    return settings;
}

} // namespace Platform
