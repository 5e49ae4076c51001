/*
 * Redirects process-wide settings into one temporary folder for the lifetime of an object. The
 * constructor saves the old environment before overwriting it, and the destructor works from those
 * saved values. The getters, the file writers and the exported variables all build on the same
 * folder, so a file written through the object lies where the redirected settings point.
 */
#include "testworld.h"

#include "platform/platform.h"
#include "platform/processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

TestWorld::TestWorld()
{
    QStandardPaths::setTestModeEnabled(true);
    // The flag tells an unset variable from an empty one, so that the destructor can unset it
    // again instead of leaving it empty.
    m_hadAllUsers = qEnvironmentVariableIsSet("ALLUSERSPROFILE");
    m_oldAllUsers = qgetenv("ALLUSERSPROFILE");
    m_hadXdgConfigDirs = qEnvironmentVariableIsSet("XDG_CONFIG_DIRS");
    m_oldXdgConfigDirs = qgetenv("XDG_CONFIG_DIRS");

    QDir().mkpath(commonAppData());
    QDir().mkpath(systemConfigDir());
    qputenv("ALLUSERSPROFILE", QFile::encodeName(commonAppData()));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(systemConfigDir()));
    Platform::setUpdaterConfigPath(updaterConfigPath());
}

TestWorld::~TestWorld()
{
    for (const QString& standIn : qAsConst(m_standIns))
        Platform::terminateProcesses(standIn);
    Platform::setUpdaterConfigPath(QString());
    if (m_hadAllUsers)
        qputenv("ALLUSERSPROFILE", m_oldAllUsers);
    else
        qunsetenv("ALLUSERSPROFILE");
    if (m_hadXdgConfigDirs)
        qputenv("XDG_CONFIG_DIRS", m_oldXdgConfigDirs);
    else
        qunsetenv("XDG_CONFIG_DIRS");
}

QString TestWorld::commonAppData() const
{
    return path(QStringLiteral("ProgramData"));
}

QString TestWorld::systemConfigDir() const
{
    return path(QStringLiteral("xdg"));
}

QString TestWorld::updaterConfigPath() const
{
    return path(QStringLiteral("updater/version.ini"));
}

QString TestWorld::path(const QString& relative) const
{
    return m_dir.path() + QLatin1Char('/') + relative;
}

QString TestWorld::writeFile(const QString& relative, const QByteArray& content) const
{
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return full;
}

QString TestWorld::writeSystemSettings(const QString& application, const QByteArray& iniContent) const
{
    return writeFile(QStringLiteral("xdg/Ombrel/%1.conf").arg(application), iniContent);
}

bool TestWorld::installServiceStandIn(const QString& version)
{
#ifdef TAVIX_SLEEPER
    for (const QString& target : {Platform::webServerExecutable(), Platform::serviceExecutable()}) {
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::remove(target);
        if (!QFile::copy(QStringLiteral(TAVIX_SLEEPER), target) ||
            !QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeOwner))
            return false;
        // Noted right after each copy, so that a failure at the second target still leaves the
        // first one to the destructor.
        m_standIns << target;
    }
    QFile file(Platform::installedServerVersionFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write("[versionInformation]\nversion=" + version.toUtf8() + "\n");
    return true;
#else
    Q_UNUSED(version)
    return false;
#endif
}
