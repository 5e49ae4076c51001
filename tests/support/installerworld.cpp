/*
 * Builds a throw-away folder tree in which the service installer runs against paths of its own.
 * The constructor makes the folders and points two environment variables at them, ship() fills the
 * install folder, run() executes the installer as a child process, and serviceTree() takes a
 * snapshot that can be compared with another. The variables change for the whole test process, so
 * worlds that overlap must be destroyed in reverse order of creation for the earlier values to
 * return.
 */
#include "installerworld.h"

#include "platform/processes.h"
#include "testfiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <unistd.h>

namespace {

const QString installerName = QStringLiteral("索维软件更新服务程序");

bool copyFile(const QString& from, const QString& to)
{
    // QFile::copy() refuses to overwrite, so shipping a second version would fail without the
    // removal.
    QFile::remove(to);
    return QFile::copy(from, to);
}

} // namespace

InstallerWorld::InstallerWorld(const QString& sourceDir)
    : m_sourceDir(sourceDir), m_oldAllUsers(qgetenv("ALLUSERSPROFILE")), m_oldXdg(qgetenv("XDG_CONFIG_DIRS"))
{
    // An unusable temporary folder leaves m_valid false and the environment untouched.
    if (!m_dir.isValid())
        return;
    // QTemporaryDir creates its folder for the owner alone, which would stop other users at the
    // top. This is mode 0755, and it is also set on the folders below because mkpath() leaves
    // their mode to the umask.
    const QFile::Permissions everyoneReads = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                             QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    QFile::setPermissions(root(), everyoneReads);
    for (const char* folder : {"ProgramData", "xdg/Ombrel", "install"}) {
        QDir().mkpath(path(QString::fromLatin1(folder)));
        QFile::setPermissions(path(QString::fromLatin1(folder)), everyoneReads);
    }
    qputenv("ALLUSERSPROFILE", path(QStringLiteral("ProgramData")).toUtf8());
    qputenv("XDG_CONFIG_DIRS", path(QStringLiteral("xdg")).toUtf8());
    m_valid = true;
}

InstallerWorld::~InstallerWorld()
{
    // m_dir deletes the tree only after this body, as members are destroyed last. By then the
    // programs should have ended and the folders must be writable.
    stopPrograms();
    // Folders a test made read-only are made writable again, so the world can be removed.
    QDirIterator folders(root(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (folders.hasNext())
        QFile::setPermissions(folders.next(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("ALLUSERSPROFILE", m_oldAllUsers);
    qputenv("XDG_CONFIG_DIRS", m_oldXdg);
}

QString InstallerWorld::installer() const
{
    return installDir() + QLatin1Char('/') + installerName;
}

bool InstallerWorld::ship(const QString& version, const QByteArray& mark)
{
#ifdef TAVIX_SLEEPER
    QByteArray program = readFile(QStringLiteral(TAVIX_SLEEPER));
    if (program.isEmpty())
        return false;
    // The mark becomes part of the file, so shippedProgram() returns it too and the result can be
    // compared with an installed copy.
    program += mark;
    const QString service = installDir() + QStringLiteral("/TavixUpdateService");
    // The chain stops at the first step that fails, so true means the whole set is in place; files
    // from earlier steps remain after a failure. Execute bits are added to the existing mode,
    // since a newly written file has none.
    return copyFile(m_sourceDir + QStringLiteral("/packaging/installer/serviceinstaller.sh"), installer()) &&
           QFile::setPermissions(installer(), QFile::permissions(installer()) | QFile::ExeOwner | QFile::ExeGroup |
                                                  QFile::ExeOther | QFile::ReadOther) &&
           writeFile(service, program) &&
           QFile::setPermissions(service, QFile::permissions(service) | QFile::ExeOwner | QFile::ExeOther) &&
           writeFile(installDir() + QStringLiteral("/ServerVersion.ini"),
                     "[versionInformation]\nversion=" + version.toUtf8() + '\n') &&
           copyFile(m_sourceDir + QStringLiteral("/packaging/nginx.conf.in"),
                    installDir() + QStringLiteral("/nginx.conf.in"));
#else
    // Without TAVIX_SLEEPER there is no program to ship, so the call reports failure.
    Q_UNUSED(version)
    Q_UNUSED(mark)
    return false;
#endif
}

QByteArray InstallerWorld::shippedProgram() const
{
    return readFile(installDir() + QStringLiteral("/TavixUpdateService"));
}

bool InstallerWorld::writeListen(const QString& listen)
{
    // Null and empty differ: null removes the file, and an already missing one counts as success,
    // while an empty text writes "listen=" with no value.
    if (listen.isNull())
        return !QFile::exists(settingsFile()) || QFile::remove(settingsFile());
    return writeFile(settingsFile(), "[Upstream]\nmirrors=\n\n[Mirror]\nlisten=" + listen.toUtf8() + '\n');
}

bool InstallerWorld::writeFile(const QString& file, const QByteArray& content) const
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(content) == content.size();
}

QProcessEnvironment InstallerWorld::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ALLUSERSPROFILE"), path(QStringLiteral("ProgramData")));
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), path(QStringLiteral("xdg")));
    // Values inherited from the caller's shell are taken out, so the installer sees the override
    // only when run() adds it.
    environment.remove(QStringLiteral("TAVIX_SERVICE_PAYLOAD"));
    environment.remove(QStringLiteral("TAVIX_INSTALLER_ALLOW_NON_ROOT"));
    return environment;
}

InstallerRun InstallerWorld::run(const QStringList& arguments, bool allowNonRoot, bool asNobody) const
{
    // The local variable hides the method of the same name, hence the explicit this.
    QProcessEnvironment environment = this->environment();
    if (allowNonRoot)
        environment.insert(QStringLiteral("TAVIX_INSTALLER_ALLOW_NON_ROOT"), QStringLiteral("1"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(root());
    // setpriv switches user and group and then executes the installer in its own place, so output
    // and exit code come from the installer once it has started.
    if (asNobody)
        process.start(QStringLiteral("setpriv"),
                      QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                  QStringLiteral("--clear-groups"), installer()} +
                          arguments);
    else
        process.start(installer(), arguments);
    InstallerRun result;
    // This is false on a time-out and also when the program could not be started.
    result.finished = process.waitForFinished(60000);
    if (!result.finished)
        process.kill();
    // A crash or a signal gives -1, which no normal exit code (0 to 255) can equal. For a
    // time-out, check finished.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

bool InstallerWorld::startService() const
{
    return Platform::shellOpen(Platform::serviceExecutable(), Platform::serviceStartDir());
}

bool InstallerWorld::startWebServer() const
{
    return Platform::startDetached(Platform::webServerExecutable(), Platform::webServerArguments(),
                                   Platform::webServerWorkingDir());
}

bool InstallerWorld::isRunning(const QString& program)
{
    return Platform::taskListHas(Platform::taskList(), program, false);
}

void InstallerWorld::stopPrograms() const
{
    // At most 100 rounds with 20 ms pauses, so about two seconds of waiting plus the calls
    // themselves. After that it gives up without a report. The task list is read anew in each
    // round, as a terminated program may take a while to go.
    for (int round = 0; round < 100; ++round) {
        const QStringList tasks = Platform::taskList();
        if (!Platform::taskListHas(tasks, Platform::serviceProcessName(), false) &&
            !Platform::taskListHas(tasks, Platform::webServerProcessName(), false))
            return;
        Platform::terminateProcesses(Platform::serviceProcessName());
        Platform::terminateProcesses(Platform::webServerProcessName());
        QThread::msleep(20);
    }
}

QMap<QString, QString> InstallerWorld::serviceTree() const
{
    QMap<QString, QString> tree;
    const QString top = Platform::serviceDir();
    QDirIterator it(top, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // With top "/tmp/w/service" (14 characters), "/tmp/w/service/a/b" is cut at 15 and gives
        // "a/b".
        const QString relative = file.mid(top.size() + 1);
        // Log content changes while the server runs and would make two snapshots differ. The
        // prefix ends in a slash, so the logs folder itself stays in the tree.
        if (relative.startsWith(QLatin1String("nginx-1.16.0/logs/")))
            continue;
        const QFileInfo info(file);
        // Qt's permission flags read well in hexadecimal: a 0644 file seen by its owner gives
        // "6644", the digits standing for owner, current user, group and others. Folders get the
        // mode alone, without a digest.
        QString entry = QString::number(static_cast<int>(info.permissions()), 16);
        if (info.isFile())
            entry += QLatin1Char(' ') +
                     QString::fromLatin1(QCryptographicHash::hash(readFile(file), QCryptographicHash::Md5).toHex());
        tree.insert(relative, entry);
    }
    return tree;
}

QByteArray InstallerWorld::readFile(const QString& file)
{
    return TestFiles::readAll(file);
}

quint16 InstallerWorld::freePort()
{
    return TestFiles::freePort();
}
