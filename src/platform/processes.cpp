/*
 * Builds the paths, names, arguments and environments used to find and start the update service's
 * programs, and interprets process data that the system-specific code has collected. Paths grow
 * from commonAppDataDir() through serviceDir(), so a change there moves all that is derived from
 * them. Task entries made by taskEntry() are later matched by countInTaskList(), whose rule
 * depends on the system. Programs started here get their environment from childEnvironment().
 */
#include "processes.h"

#include <cstring>

#include "platform.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace Platform {

QString serviceDir()
{
    return commonAppDataDir() + QStringLiteral("/Ombrel/TavixUpdateService");
}

QString webServerWorkingDir()
{
    return serviceDir() + QStringLiteral("/nginx-1.16.0");
}

QString webServerExecutable()
{
    return webServerWorkingDir() + QStringLiteral("/nginx") + executableSuffix();
}

QString serviceExecutable()
{
    return serviceDir() + QStringLiteral("/TavixUpdateService") + executableSuffix();
}

QString serviceStartDir()
{
    return commonAppDataDir();
}

QString installedServerVersionFile()
{
    return serviceDir() + QStringLiteral("/ServerVersion.ini");
}

// The configuration keeps the install path with a trailing backslash, the Windows separator. Elsewhere
// a backslash is an ordinary file-name character, so it is read as the separator it stands for.
static QString installFolder(const QString& installPath)
{
#ifdef Q_OS_WIN
    return installPath;
#else
    QString folder = installPath;
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return folder;
#endif
}

QString shippedServerVersionFile(const QString& installPath)
{
    // No separator is added, so the install path must end with one: "/opt/app/" gives
    // "/opt/app/ServerVersion.ini", but "/opt/app" would give "/opt/appServerVersion.ini".
    return installFolder(installPath) + QStringLiteral("ServerVersion.ini");
}

QString serviceInstaller(const QString& installPath)
{
    return installFolder(installPath) + QStringLiteral("索维软件更新服务程序") + executableSuffix();
}

QStringList installerArguments()
{
    return {QStringLiteral("/SILENT"), QStringLiteral("/VERYSILENT")};
}

QStringList webServerArguments()
{
#ifdef Q_OS_WIN
    return {};
#else
    // nginx resolves the relative configuration path against the -p prefix, so the two options
    // belong together.
    return {QStringLiteral("-p"), webServerWorkingDir() + QLatin1Char('/'), QStringLiteral("-c"),
            QStringLiteral("conf/nginx.conf")};
#endif
}

QString webServerProcessName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("nginx.exe");
#else
    return webServerExecutable();
#endif
}

QString serviceProcessName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("TavixUpdateService.exe");
#else
    return serviceExecutable();
#endif
}

QString updaterProcessName()
{
#ifdef Q_OS_WIN
    return QCoreApplication::applicationName() + QStringLiteral(".exe");
#else
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
#endif
}

NameMatch nativeNameMatch()
{
#ifdef Q_OS_WIN
    // A tasklist line holds the process id and other columns beside the name, so comparing whole
    // entries would never match.
    return NameMatch::Substring;
#else
    return NameMatch::WholeEntry;
#endif
}

int countInTaskList(const QStringList& tasks, const QString& name, NameMatch match)
{
    if (name.isEmpty())
        return 0;
    int count = 0;
    // A slash in the name selects the comparison: a full path must equal the entire entry, a bare
    // name only its last component.
    const bool fullPath = name.contains(QLatin1Char('/'));
    for (const QString& entry : tasks) {
        if (match == NameMatch::Substring) {
            count += entry.count(name, Qt::CaseSensitive);
        } else if (fullPath) {
            if (entry == name)
                ++count;
        } else if (entry.mid(entry.lastIndexOf(QLatin1Char('/')) + 1) == name) {
            ++count;
        }
    }
    return count;
}

bool taskListHas(const QStringList& tasks, const QString& name, bool multiple)
{
    // A program that looks for its own name already finds itself once, so a second instance shows
    // only from a count of 2.
    return countInTaskList(tasks, name, nativeNameMatch()) >= (multiple ? 2 : 1);
}

QString taskEntry(const QString& exeTarget, const QByteArray& cmdline, const QByteArray& comm)
{
    if (!exeTarget.isEmpty()) {
        // A program whose file was replaced or removed while it runs keeps running from the old file; the
        // kernel then marks the link target. It is still the program at that path.
        static const QString replacedMark = QStringLiteral(" (deleted)");
        // The size test keeps a target that consists of nothing but the mark from becoming an
        // empty entry. "/opt/x (deleted)" becomes "/opt/x".
        if (exeTarget.endsWith(replacedMark) && exeTarget.size() > replacedMark.size())
            return exeTarget.left(exeTarget.size() - replacedMark.size());
        return exeTarget;
    }
    // Arguments are separated by NUL, so the text before the first one is argv[0]; without a NUL
    // the whole content is taken.
    const int end = cmdline.indexOf('\0');
    const QByteArray argv0 = end < 0 ? cmdline : cmdline.left(end);
    if (!argv0.isEmpty())
        return QString::fromLocal8Bit(argv0);
    QByteArray name = comm;
    while (name.endsWith('\n'))
        name.chop(1);
    return QString::fromLocal8Bit(name);
}

// Works on the caller's buffer, which needs no terminating NUL because each step is bounded by
// size. In "7 (a b) S 1 7 7 0 -1 64" the name is "a b", the state 'S' and the flags 64.
ProcStat parseProcStat(const char* line, int size)
{
    ProcStat stat;
    const char* const end = line + size;
    const char* open = static_cast<const char*>(std::memchr(line, '(', static_cast<size_t>(size)));
    // The search runs backwards because the name may itself contain ")". It stops one past the
    // last one, or at the start of the line if there is none.
    const char* close = end;
    while (close > line && *(close - 1) != ')')
        --close;
    if (!open || close == line || close - 1 < open)
        return stat;
    --close; // at the last ')'
    // ") S ppid pgrp session tty tpgid flags ..."
    const char* field = close + 2;
    if (field >= end)
        return stat;
    // Validity covers name and state only; a line cut off before the flags still counts as valid,
    // with flags 0.
    stat.valid = true;
    stat.state = *field;
    stat.name = QByteArray(open + 1, static_cast<int>(close - open - 1));
    // The flags are the sixth field after the state.
    for (int skipped = 0; skipped < 6 && field < end; ++field) {
        if (*field == ' ')
            ++skipped;
    }
    // The loop above stops just after the sixth space, on the first digit of the flags. They are
    // read by hand up to the first non-digit or the end of the buffer.
    unsigned long flags = 0;
    for (; field < end && *field >= '0' && *field <= '9'; ++field)
        flags = flags * 10 + static_cast<unsigned long>(*field - '0');
    stat.flags = flags;
    return stat;
}

QStringList secretEnvironmentVariables()
{
    return {QStringLiteral("TAVIX_SECRET_PHPCLIENT"), QStringLiteral("TAVIX_SECRET_PCCLIENT"),
            QStringLiteral("TAVIX_SECRET_DORIX")};
}

QProcessEnvironment withoutSecrets(const QProcessEnvironment& environment)
{
    // Works on a copy, so the caller's environment keeps its variables.
    QProcessEnvironment cleaned = environment;
    for (const QString& name : secretEnvironmentVariables())
        cleaned.remove(name);
    return cleaned;
}

QProcessEnvironment childEnvironment(const QProcessEnvironment& environment)
{
    QProcessEnvironment child = withoutSecrets(environment);
    const QString commonName = QStringLiteral("ALLUSERSPROFILE");
    const QString common = child.value(commonName);
    // An empty or missing variable is left as it is, so the child falls back to its own default.
    if (!common.isEmpty())
        child.insert(commonName, absoluteFolderOnce(common));
    return child;
}

bool startDetached(const QString& program, const QStringList& arguments, const QString& workingDir)
{
    // The local QProcess only describes the start; the detached program goes on running after this
    // object is destroyed.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDir);
    process.setProcessEnvironment(childEnvironment(QProcessEnvironment::systemEnvironment()));
    return process.startDetached();
}

QStringList elevatedCommand(const QString& program, const QStringList& arguments, bool isRoot,
                            const QString& pkexecPath)
{
    QStringList command;
    // With pkexec in front, the program becomes its first argument and the remaining arguments
    // keep their order. As root, or with an empty pkexec path, the program itself comes first.
    if (!isRoot && !pkexecPath.isEmpty())
        command << pkexecPath;
    command << program << arguments;
    return command;
}

} // namespace Platform
