#ifndef TAVIX_PLATFORM_H
#define TAVIX_PLATFORM_H

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>

#include <memory>

class QSettings;

// The seam to the operating system. Each function has one implementation per system
// (platform_posix.cpp, platform_win.cpp); the Windows side keeps its Win32 work in the
// Qt-free core under win32/.
namespace Platform {

// The machine-wide application-data folder (C:\ProgramData on Windows): $ALLUSERSPROFILE when set
// and not empty, otherwise the system's common application-data folder (/var/lib elsewhere). Always
// absolute: a relative value is taken against the working folder at its first use and kept so, since the
// service's programs are started after changing into their own folders.
QString commonAppDataDir();

// Who runs this process, as the system records it (not as the environment says): the effective user id on
// POSIX, the user's name (GetUserNameW) on Windows.
QString currentUserIdentity();

// A short folder for this user's own run-time files (single-instance lock and socket) that no other user
// may enter: /tmp/tavix-<effective user id> elsewhere (created with mode 0700; refused unless it is a real
// folder of this user that nobody else may read or write), whatever $TMPDIR says, so that a socket path
// inside stays far below the system's limit; the user's temporary folder on Windows. Empty when no such
// folder can be had.
QString userRuntimeDir();

// The folder made absolute against the working folder of the first call for that text; later calls with
// the same text give the same answer, wherever the process is then.
QString absoluteFolderOnce(const QString& folder);

// A name that may be used as the last part of a settings location (a product model, a package name): not
// empty, no "/" or backslash, not "." or "..", no control characters. Anything else reads no settings.
bool isPlainSettingsName(const QString& name);

// The whole content of a regular file, when it is one and holds at most maxBytes. Never waits on a FIFO,
// a device or a socket at that path: those, a missing file and a larger one give false.
bool readRegularFile(const QString& path, qint64 maxBytes, QByteArray* content);

// ".exe" on Windows, empty elsewhere.
QString executableSuffix();

// The updater's own version.ini: the file "version.ini" beside the running executable.
// Tests point it elsewhere with setUpdaterConfigPath(); an empty path restores the default.
QString updaterConfigPath();
void setUpdaterConfigPath(const QString& path);
// Pure: "<applicationDir>/version.ini", or the bare name "version.ini" when the folder is not known.
QString updaterConfigPathIn(const QString& applicationDir);

// Qt's native settings in system scope for organisation "Ombrel" and the given application: the
// registry (32-bit view) on Windows; elsewhere the INI file <dir>/Ombrel/<application>.conf, with <dir>
// the first entry of $XDG_CONFIG_DIRS, else /etc/xdg. Read-only use. Null when the application is not a
// plain settings name (isPlainSettingsName).
std::unique_ptr<QSettings> openSystemSettings(const QString& application);

// The local date and time now, from one reading of the clock and one conversion. POSIX: clock_gettime and
// localtime_r, which look at the system's time zone once per process (QDateTime::currentDateTime() looks at
// it three times per call); Windows: QDateTime::currentDateTime().
struct LocalTime
{
    QDate date;
    QTime time;
};
LocalTime localTimeNow();

// For a process that ends without having drawn or measured any text: Qt's font database ends by freeing the
// system's font configuration, which first reads and parses it whole when nothing has read it yet. This puts
// an empty configuration in its place, so the end costs nothing. POSIX (fontconfig) only; nothing on Windows.
// Only at the very end, once no more text is drawn.
void releaseUnreadFontConfiguration();

// Appends the bytes to the file, creating it when missing, and closes it again; false when the file cannot be
// opened or written. POSIX: one open(O_APPEND | O_CREAT), write and close; Windows: QFile in append mode.
bool appendToFile(const QString& path, const QByteArray& bytes);

} // namespace Platform

#endif // TAVIX_PLATFORM_H
