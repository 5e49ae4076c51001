#ifndef TAVIX_TESTWORLD_H
#define TAVIX_TESTWORLD_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A fresh temporary world for one test: the common application-data folder ($ALLUSERSPROFILE),
// the system settings folder ($XDG_CONFIG_DIRS, where Qt's native settings in system scope live),
// the user's folders (Qt's test mode), and the updater's own version.ini all point inside it.
// The environment and the updater's config path are restored when the world goes away.
class TestWorld
{
public:
    TestWorld();
    ~TestWorld();
    TestWorld(const TestWorld&) = delete;
    TestWorld& operator=(const TestWorld&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }
    QString commonAppData() const;      // <root>/ProgramData
    QString systemConfigDir() const;    // <root>/xdg
    QString updaterConfigPath() const;  // <root>/updater/version.ini
    QString path(const QString& relative) const;

    // Writes a file below the root (folders created as needed) and returns its full path.
    QString writeFile(const QString& relative, const QByteArray& content) const;

    // The Qt native-settings file of organisation "Ombrel", application <application>, system scope.
    QString writeSystemSettings(const QString& application, const QByteArray& iniContent) const;

    // Installs a stand-in update service in the world's service folder: copies of a program that sleeps
    // at the web server's and the service's executables, and ServerVersion.ini with the version, so the
    // updater's supervision finds the service installed and starts it. Whatever runs from these two
    // files is killed when the world goes away. False when the stand-in is not available (POSIX tests).
    bool installServiceStandIn(const QString& version = QStringLiteral("1.0"));

private:
    QTemporaryDir m_dir;
    QByteArray m_oldAllUsers;
    QByteArray m_oldXdgConfigDirs;
    bool m_hadAllUsers = false;
    bool m_hadXdgConfigDirs = false;
    QStringList m_standIns;
};

#endif // TAVIX_TESTWORLD_H
