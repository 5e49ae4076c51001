#ifndef TAVIX_INSTALLERWORLD_H
#define TAVIX_INSTALLERWORLD_H

#include <QByteArray>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// One finished run of the service installer.
struct InstallerRun
{
    int exitCode = -1;
    bool finished = false;
    QByteArray standardOutput;
    QByteArray standardError;
};

// A temporary world for the update service's installer, readable by every user (the mirror's nginx workers
// read it as www-data when the test runs as root):
//   ProgramData/       $ALLUSERSPROFILE: the service folder is laid out below it
//   xdg/               $XDG_CONFIG_DIRS: the service's settings (Ombrel/TavixUpdateService.conf)
//   install/           a product's install path: the installer with what it installs beside it
// $ALLUSERSPROFILE and $XDG_CONFIG_DIRS of the test process point into the world while it lives, so the
// platform layer's paths (Platform::serviceDir() …) are the world's. Programs still running from the
// service folder are killed when the world goes away.
class InstallerWorld
{
public:
    // `sourceDir`: the source tree, where the installer and the mirror's template come from.
    explicit InstallerWorld(const QString& sourceDir);
    ~InstallerWorld();
    InstallerWorld(const InstallerWorld&) = delete;
    InstallerWorld& operator=(const InstallerWorld&) = delete;

    bool isValid() const { return m_valid; }
    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const { return root() + QLatin1Char('/') + relative; }
    QString installDir() const { return path(QStringLiteral("install")); }
    QString installer() const;
    QString settingsFile() const { return path(QStringLiteral("xdg/Ombrel/TavixUpdateService.conf")); }

    // Puts the installer into the install path with the service it installs: a copy of the test's sleeping
    // program with `mark` appended (so two versions differ in content), ServerVersion.ini with the version,
    // and the mirror's configuration template.
    bool ship(const QString& version, const QByteArray& mark);
    QByteArray shippedProgram() const;
    // The service's settings file with [Mirror] listen= (no settings file when `listen` is null).
    bool writeListen(const QString& listen);
    bool writeFile(const QString& file, const QByteArray& content) const;

    QProcessEnvironment environment() const;
    // Runs the installer with the arguments and waits (60 s at most). `allowNonRoot` sets the tests'
    // override; `asNobody` runs it as the user nobody (the caller must be root).
    InstallerRun run(const QStringList& arguments, bool allowNonRoot = true, bool asNobody = false) const;

    // Starts the service folder's programs as the updater's supervision does.
    bool startService() const;
    bool startWebServer() const;
    static bool isRunning(const QString& program);
    // Stops whatever runs from the service folder.
    void stopPrograms() const;

    // Every file below the service folder (relative path -> mode and content digest), the web server's logs
    // and pid file left out.
    QMap<QString, QString> serviceTree() const;

    static QByteArray readFile(const QString& file);
    static quint16 freePort();

private:
    QTemporaryDir m_dir;
    QString m_sourceDir;
    bool m_valid = false;
    QByteArray m_oldAllUsers;
    QByteArray m_oldXdg;
};

#endif // TAVIX_INSTALLERWORLD_H
