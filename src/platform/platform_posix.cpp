/*
 * Answers the program's questions about folders, user, files, settings, clock and font setup on
 * POSIX systems, mostly with direct system calls. The functions share no state and can be called
 * in any order. Failure comes back as an empty string, a null pointer or false, so callers must
 * test the result before using it.
 */
#include "platform.h"

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QtGlobal>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

QString commonAppDataDir()
{
    // An unset and an empty variable are treated alike, and both lead to /var/lib.
    const QString fromEnvironment = qEnvironmentVariable("ALLUSERSPROFILE");
    if (!fromEnvironment.isEmpty())
        return absoluteFolderOnce(fromEnvironment);
    return QStringLiteral("/var/lib");
}

QString currentUserIdentity()
{
    return QString::number(static_cast<qulonglong>(::geteuid()));
}

QString userRuntimeDir()
{
    // The effective user owns what mkdir creates, so the ownership check below must compare with
    // the same id.
    const uid_t uid = ::geteuid();
    const QString folder = QStringLiteral("/tmp/tavix-%1").arg(static_cast<qulonglong>(uid));
    const QByteArray encoded = QFile::encodeName(folder);
    (void)::mkdir(encoded.constData(), 0700);
    // The mkdir result is ignored because the folder may already exist; this check decides
    // instead. lstat does not follow a symbolic link, so a link fails the directory test. Mode
    // 0755 & 077 leaves 055 and is refused, while 0700 leaves 0.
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

bool readRegularFile(const QString& path, qint64 maxBytes, QByteArray* content)
{
    if (path.isEmpty())
        return false;
    // Opening without waiting: a FIFO would otherwise block until a writer comes.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info;
    // The checks use the open descriptor, so they describe the very file that is read even if the
    // path is replaced meanwhile.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxBytes;
    QByteArray bytes;
    while (ok) {
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        // The limit is tested again because the file can grow after fstat. With maxBytes 10, ten
        // bytes pass and an eleventh fails the read.
        if (got < 0 || bytes.size() + got > maxBytes)
            ok = false;
        else if (got == 0)
            break;
        else
            bytes.append(buffer, static_cast<int>(got));
    }
    ::close(fd);
    // The caller's buffer is left untouched on failure.
    if (ok && content)
        *content = bytes;
    return ok;
}

std::unique_ptr<QSettings> openSystemSettings(const QString& application)
{
    if (!isPlainSettingsName(application))
        return nullptr;
    // Only the first non-empty folder of the colon-separated list is used; value(0) gives an empty
    // string when there is none.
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
    // tm counts years from 1900 and months from 0, so 124 and 0 mean January 2024. A leap second,
    // 60, is lowered to 59 because QTime rejects it.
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
    // O_APPEND puts each write at the current end of the file, even when other processes append
    // too.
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
        // write may accept only part of the data, so the loop goes on with the rest. A false
        // result can therefore leave some bytes appended.
        data += written;
        left -= written;
    }
    ::close(fd);
    return left == 0;
}

} // namespace Platform
