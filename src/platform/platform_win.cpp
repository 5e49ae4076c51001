#include "platform.h"

#include "win32/win32instancelock.h"
#include "win32/win32paths.h"

#include <QDir>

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
    return fromWide(win32::commonAppDataDir());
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

std::unique_ptr<QSettings> openSystemSettings(const QString& application)
{
    // The updater is a 32-bit program: it sees the 32-bit view of HKEY_LOCAL_MACHINE\SOFTWARE.
    return std::make_unique<QSettings>(QSettings::Registry32Format, QSettings::SystemScope, QStringLiteral("Ombrel"),
                                       application);
}

} // namespace Platform
