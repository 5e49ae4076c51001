#ifndef TAVIX_PROCESSES_H
#define TAVIX_PROCESSES_H

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The process part of the platform seam: where the update service lives, which processes run, and how
// the updater stops, starts and installs the service's programs.
//
// Pure compositions and matching live in processes.cpp (shared by every system); processes_posix.cpp
// and processes_win.cpp hold only what touches the system: taking the task list, terminating, shell
// open and running elevated.
namespace Platform {

// ---- Fixed locations -------------------------------------------------------------------------------
// All below commonAppDataDir(); the executables carry executableSuffix(). Separators are "/" (Qt and
// Windows both accept them).

QString serviceDir();                 // <common>/Ombrel/TavixUpdateService
QString webServerWorkingDir();        // <service>/nginx-1.16.0
QString webServerExecutable();        // <service>/nginx-1.16.0/nginx<suffix>
QString serviceExecutable();          // <service>/TavixUpdateService<suffix>
QString serviceStartDir();            // <common>
QString installedServerVersionFile(); // <service>/ServerVersion.ini

// The install path (with its trailing separator, as the configuration keeps it) followed by the name.
// Outside Windows every backslash of the install path is read as "/" (the configuration appends one).
QString shippedServerVersionFile(const QString& installPath); // <install>ServerVersion.ini
QString serviceInstaller(const QString& installPath);         // <install>索维软件更新服务程序<suffix>

// The installer's command-line parameters: "/SILENT", "/VERYSILENT".
QStringList installerArguments();

// The arguments the web server is started with. Windows: none (nginx.exe finds its folder by itself).
// POSIX: "-p" "<working folder>/" "-c" "conf/nginx.conf", which tells nginx to use its own folder.
QStringList webServerArguments();

// ---- Process names ---------------------------------------------------------------------------------
// The names looked for in the task list and terminated.
// Windows: the executable names "nginx.exe" and "TavixUpdateService.exe".
// POSIX: the full paths webServerExecutable() and serviceExecutable(), so that another program that
// happens to be called nginx is never taken for ours, never left unstarted and never terminated.
QString webServerProcessName();
QString serviceProcessName();
// The updater's own name. Windows: the application name followed by ".exe". POSIX: the base name of
// the running executable.
QString updaterProcessName();

// ---- Task list -------------------------------------------------------------------------------------

// How a name is looked for in a task-list snapshot.
enum class NameMatch
{
    // Windows: the name occurs anywhere in an entry (case-sensitive); every occurrence counts.
    Substring,
    // POSIX: an entry equals the name when the name is a full path (contains "/"), or the entry's base
    // name (after the last "/") equals the name when it is not. Each matching entry counts once.
    // (A substring search over full paths would count an updater installed in a folder named after
    // itself twice.)
    WholeEntry,
};

// The matching this system uses: Substring on Windows, WholeEntry elsewhere.
NameMatch nativeNameMatch();

// How the Windows task-list output is decoded; ignored elsewhere. GBK decodes to the empty text when
// the codec is not available.
enum class TaskListCodec
{
    Gbk,
    Utf8
};

// A snapshot of the running processes, one entry per line/process.
// Windows: the output of `tasklist` run without arguments (waited for up to 30000 ms; what was read so
// far is used when it fails or does not end), decoded with the codec and split into lines.
// POSIX: no child process; /proc is read and each process is listed by its executable's full path
// (/proc/<pid>/exe), or where that cannot be read its argv[0] (/proc/<pid>/cmdline), or else its
// comm. Processes that vanish while reading are left out.
QStringList taskList(TaskListCodec codec = TaskListCodec::Utf8);

// Pure: how often the name occurs in the snapshot under the given matching. An empty name occurs
// nowhere.
int countInTaskList(const QStringList& tasks, const QString& name, NameMatch match);

// Pure: the name occurs at least once, or at least twice when `multiple`, under the native matching.
bool taskListHas(const QStringList& tasks, const QString& name, bool multiple);

// Pure (POSIX): the entry a process is listed under, from what could be read of it. `exeTarget` is the
// link target of /proc/<pid>/exe (empty when unreadable), `cmdline` the raw content of
// /proc/<pid>/cmdline (NUL-separated), `comm` the content of /proc/<pid>/comm (trailing newline
// allowed). Empty when none gives a name. A program running from a file that has since been replaced
// or removed is listed under that file's path (the kernel's " (deleted)" mark is dropped).
QString taskEntry(const QString& exeTarget, const QByteArray& cmdline, const QByteArray& comm);

// Pure (POSIX): what the task list needs of a /proc/<pid>/stat line, read in place: the state letter after
// the name, the flags field, and the name between the first "(" and the last ")" (a name may itself hold
// spaces and parentheses). Not valid when the line ends before the state letter.
struct ProcStat
{
    bool valid = false;
    char state = 0;
    unsigned long flags = 0;
    QByteArray name;

    // Ended but not reaped yet, or being reaped: no longer running.
    bool isDead() const { return state == 'Z' || state == 'X' || state == 'x'; }
    // A kernel thread (PF_KTHREAD) has neither an executable nor a command line; it is listed by its name.
    bool isKernelThread() const { return (flags & 0x00200000UL) != 0; }
};
ProcStat parseProcStat(const char* line, int size);

// ---- Environment of started programs ---------------------------------------------------------------

// The variables that may hand the updater its cloud client secrets: "TAVIX_SECRET_PHPCLIENT",
// "TAVIX_SECRET_PCCLIENT", "TAVIX_SECRET_DORIX". No program the updater starts inherits them.
QStringList secretEnvironmentVariables();

// Pure: the environment without the secret variables.
QProcessEnvironment withoutSecrets(const QProcessEnvironment& environment);

// The environment a started program gets from this one: without the secret variables, and with a relative
// $ALLUSERSPROFILE made absolute as commonAppDataDir() has it (the programs start in folders of their own
// and would otherwise read it against those).
QProcessEnvironment childEnvironment(const QProcessEnvironment& environment);

// ---- Acting on processes ---------------------------------------------------------------------------
// Every start below (startDetached, shellOpen, runElevatedAndWait) gives the program childEnvironment() of
// this process's environment.

// Terminates every process whose executable name equals `name`, as the task list matches names on
// this system but whole names only (Windows: the Toolhelp snapshot's executable file name, converted to
// UTF-8 and compared byte for byte; POSIX: the whole-entry match above). The matches are walked from
// the last to the first; for each one that may be terminated a line is logged, as
// qDebug() << "dwPidList[" << index << "]:" << pid, and the process is ended (Windows: OpenProcess with full access +
// TerminateProcess with exit code 0; POSIX: SIGKILL). A process that may not be opened or signalled is skipped
// silently. Termination is not awaited. A failed snapshot does nothing.
void terminateProcesses(const QString& name);

// Starts the program as a detached process in the working folder; not awaited. False when it could
// not be started.
bool startDetached(const QString& program, const QStringList& arguments, const QString& workingDir);

// Opens a file through the shell in the given folder, not awaited. Windows: ShellExecuteW "open",
// empty parameters, SW_SHOWNORMAL, no owner window. POSIX: the file is an executable and is started
// detached with no arguments in that folder. False when nothing was started.
bool shellOpen(const QString& file, const QString& workingDir);

// Runs the program with the arguments elevated and waits for it to end, without a time limit; the exit
// code is not reported. Windows: ShellExecuteExW with the verb "runas", the arguments joined by
// spaces, hidden (SW_HIDE), then GetExitCodeProcess polled in Sleep(5) steps while STILL_ACTIVE.
// POSIX: see elevatedCommand(). A program that cannot be started (elevation refused, missing file) is
// not waited for. True when it was started.
bool runElevatedAndWait(const QString& program, const QStringList& arguments);

// Pure (POSIX): the command line runElevatedAndWait() uses: the program and its arguments directly
// when running as root, otherwise through `pkexec` (its path given, empty when not on PATH), otherwise
// directly. The first element is the program to start.
QStringList elevatedCommand(const QString& program, const QStringList& arguments, bool isRoot,
                            const QString& pkexecPath);

} // namespace Platform

#endif // TAVIX_PROCESSES_H
