/*
 * Gives the Windows answers to the same platform questions, taking folder and user name from the
 * win32 helpers and files, settings and time from Qt. Wide strings from the helpers are converted
 * to QString before use. The functions keep no state between calls.
 */
#include "platform.h"

#include "win32/win32instancelock.h"
#include "win32/win32paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {
QString fromWide(const std::wstring& text)
{
    return QString::fromStdWString(text);
}
} // namespace

namespace Platform {

QString commonAppDataDir()
{
    return absoluteFolderOnce(fromWide(win32::commonAppDataDir()));
}

QString currentUserIdentity()
{
    return fromWide(win32::currentUserName());
}

QString userRuntimeDir()
{
    return QDir::tempPath();
}

QString executableSuffix()
{
    return QStringLiteral(".exe");
}

bool readRegularFile(const QString& path, qint64 maxBytes, QByteArray* content)
{
    // isFile() is false for folders and missing paths, so both are refused before anything is
    // opened.
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || info.size() > maxBytes)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // One byte more than allowed is requested, so a file that grew after the size check shows
    // itself: with maxBytes 10, getting 11 bytes means failure.
    const QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes)
        return false;
    if (content)
        *content = bytes;
    return true;
}

std::unique_ptr<QSettings> openSystemSettings(const QString& application)
{
    if (!isPlainSettingsName(application))
        return nullptr;
    // The updater is a 32-bit program: it sees the 32-bit view of HKEY_LOCAL_MACHINE\SOFTWARE.
    return std::make_unique<QSettings>(QSettings::Registry32Format, QSettings::SystemScope, QStringLiteral("Ombrel"),
                                       application);
}

LocalTime localTimeNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    return {now.date(), now.time()};
}

// Does nothing here; the function exists so that shared callers need no system check.
void releaseUnreadFontConfiguration() {}

bool appendToFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // A short write counts as failure, although part of the bytes may already be in the file.
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    return written;
}

} // namespace Platform
