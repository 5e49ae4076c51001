/*
 * Tests the process layer on two levels. The table-driven slots feed hand-written task lists,
 * /proc contents and argument lists to functions that only compute a result. The other slots start
 * real programs, look for them in a fresh task list, terminate them by path or name, and poll
 * until the change shows. Children started through startChild() are held in m_children and killed
 * by cleanup() after each test, whereas detached programs are outside its reach and must be ended
 * by the slot that started them. All copies live in one temporary folder, so slots keep apart by
 * using different subfolders.
 */
#include "platform/platform.h"
#include "platform/processes.h"

#include "testworld.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The POSIX process layer against real processes: copies of a sleeping stand-in program under chosen
// names and folders.
class TestProcesses : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Holding the processes by pointer keeps the addresses handed out by startChild() valid while
    // the vector grows. They stay valid until cleanup() clears it.
    std::vector<std::unique_ptr<QProcess>> m_children;

    // A copy of the stand-in program at <tmp>/<relative>.
    QString standIn(const QString& relative)
    {
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        // QFile::copy does not overwrite, so an earlier copy has to go first. Removing it only
        // takes away the name: a process still running from the old file keeps running, which
        // replacedProgramKeepsItsPath relies on.
        QFile::remove(path);
        if (!QFile::copy(QStringLiteral(TAVIX_SLEEPER), path))
            return QString();
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
        // On failure the result is an empty path instead; startChild() then cannot start anything
        // and returns null, so the caller's QVERIFY reports it.
        return path;
    }

    // Starts a stand-in as our child; the test keeps it to watch how it ends.
    QProcess* startChild(const QString& path)
    {
        m_children.push_back(std::make_unique<QProcess>());
        QProcess* child = m_children.back().get();
        child->start(path, QStringList());
        if (!child->waitForStarted())
            return nullptr;
        return child;
    }

    // A log that does not exist yet counts as no lines, which lets callers poll while the program
    // is still starting. Skipping empty parts drops the piece after the final line feed.
    static QStringList logLines(const QString& log)
    {
        QFile file(log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Qt Test calls this after every test function and every data row, also after a failed one.
    // Waiting after the kill reaps the child, so it is gone from the process table before the next
    // row starts. A slot may also call it early; the second call then finds an empty vector.
    void cleanup()
    {
        for (auto& child : m_children) {
            child->kill();
            child->waitForFinished();
        }
        m_children.clear();
    }

    void countInTaskList_data()
    {
        QTest::addColumn<QStringList>("tasks");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("match");
        QTest::addColumn<int>("expected");

        // The enum travels through the table as int, since a column type has to be known to Qt's
        // meta-type system; countInTaskList() casts it back.
        const int substring = int(Platform::NameMatch::Substring);
        const int whole = int(Platform::NameMatch::WholeEntry);
        const QStringList windows{QStringLiteral("System Idle Process    0 Services  0  8 K"),
                                  QStringLiteral("nginx.exe           1204 Console   1  9 K"),
                                  QStringLiteral("nginx.exe           1208 Console   1  9 K"),
                                  QStringLiteral("TavixUpdateService.exe 990 Console 1 20 K")};
        QTest::newRow("substring: two lines") << windows << "nginx.exe" << substring << 2;
        // The two hits are "Services" in the first line and "TavixUpdateService.exe" in the last.
        QTest::newRow("substring: part of a name") << windows << "Service" << substring << 2;
        QTest::newRow("substring: case-sensitive") << windows << "NGINX.EXE" << substring << 0;
        // Substring matching counts occurrences, not lines, so a single entry can yield 2.
        QTest::newRow("substring: twice on one line") << QStringList{"a.exe a.exe"} << "a.exe" << substring << 2;

        const QStringList posix{QStringLiteral("/usr/sbin/nginx"),
                                QStringLiteral("/var/lib/Ombrel/TavixUpdateService/nginx-1.16.0/nginx"),
                                QStringLiteral("/opt/TavixSoftwareUpdate/TavixSoftwareUpdate"),
                                QStringLiteral("/usr/sbin/nginx-debug"),
                                QStringLiteral("kworker/0:1"),
                                QStringLiteral("bash")};
        QTest::newRow("full path: only that file")
            << posix << "/var/lib/Ombrel/TavixUpdateService/nginx-1.16.0/nginx" << whole << 1;
        // The folder is a prefix of the nginx entry but no entry by itself, so nothing counts.
        QTest::newRow("full path: no prefix match") << posix << "/var/lib/Ombrel/TavixUpdateService" << whole << 0;
        // A name without a slash is compared with the last path component: /usr/sbin/nginx and the
        // nginx in the service's folder match, nginx-debug does not.
        QTest::newRow("base name: every folder") << posix << "nginx" << whole << 2;
        // The name appears twice in this entry, as folder and as program, but an entry counts at
        // most once here.
        QTest::newRow("base name: folder named after the program") << posix << "TavixSoftwareUpdate" << whole << 1;
        QTest::newRow("base name: not a prefix") << posix << "nginx-" << whole << 0;
        QTest::newRow("base name: plain comm entry") << posix << "bash" << whole << 1;
        QTest::newRow("base name: case-sensitive") << posix << "Bash" << whole << 0;
        QTest::newRow("empty name, whole") << posix << "" << whole << 0;
        // An empty string is contained in every line, so without a rule of its own this case would
        // report matches everywhere.
        QTest::newRow("empty name, substring") << windows << "" << substring << 0;
    }

    void countInTaskList()
    {
        QFETCH(QStringList, tasks);
        QFETCH(QString, name);
        QFETCH(int, match);
        QFETCH(int, expected);
        QCOMPARE(Platform::countInTaskList(tasks, name, Platform::NameMatch(match)), expected);
    }

    // The rows fix the order of the sources: the executable's path, then argv[0] from the command
    // line, then comm, and an empty entry when none can be read. Lengths are written out because
    // the command line separates its arguments with zero bytes; "/opt/x/prog" and "--flag" take 11
    // + 1 + 6 + 1 = 19 bytes.
    void taskEntry_data()
    {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QByteArray>("cmdline");
        QTest::addColumn<QByteArray>("comm");
        QTest::addColumn<QString>("expected");

        QTest::newRow("executable path first")
            << "/usr/bin/sleeper" << QByteArray("sleeper\0-x\0", 11) << QByteArray("sleeper\n") << "/usr/bin/sleeper";
        QTest::newRow("argv[0] when exe unreadable")
            << "" << QByteArray("/opt/x/prog\0--flag\0", 19) << QByteArray("prog\n") << "/opt/x/prog";
        QTest::newRow("argv[0] without terminator") << "" << QByteArray("prog") << QByteArray() << "prog";
        // Kernel threads have an empty command line, so comm is all that is left; its line feed is
        // not part of the name.
        QTest::newRow("comm when cmdline empty") << "" << QByteArray() << QByteArray("kthreadd\n") << "kthreadd";
        QTest::newRow("nothing readable") << "" << QByteArray() << QByteArray() << "";
        // Linux adds " (deleted)" to the link target once the file of a running program is
        // unlinked. The suffix has to be cut off, or the process would no longer match its own
        // path.
        QTest::newRow("file replaced while running")
            << "/srv/TavixUpdateService (deleted)" << QByteArray("TavixUpdateService\0", 19) << QByteArray()
            << "/srv/TavixUpdateService";
    }

    void taskEntry()
    {
        QFETCH(QString, exe);
        QFETCH(QByteArray, cmdline);
        QFETCH(QByteArray, comm);
        QFETCH(QString, expected);
        QCOMPARE(Platform::taskEntry(exe, cmdline, comm), expected);
    }

    // The flags are the sixth number after the state letter: in the first row 1, 4242, 4242, 34816
    // and 4242 are passed over before 4194560. The kernel-thread mark is the bit 2097152: 2129984
    // is 2097152 + 32832 and has it, 4194560 is 4194304 + 256 and does not. States Z and X both
    // count as dead.
    void parseProcStat_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("state");
        QTest::addColumn<qulonglong>("flags");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("dead");
        QTest::addColumn<bool>("kernelThread");

        QTest::newRow("a program") << QByteArray("4242 (bash) S 1 4242 4242 34816 4242 4194560 1795 0 0\n") << true
                                   << "S" << qulonglong(4194560) << QByteArray("bash") << false << false;
        QTest::newRow("kernel thread") << QByteArray("2 (kthreadd) S 0 0 0 0 -1 2129984 0 0 0 0 0 0") << true << "S"
                                       << qulonglong(2129984) << QByteArray("kthreadd") << false << true;
        QTest::newRow("zombie") << QByteArray("77 (sleeper) Z 1 77 77 0 -1 4227084 0 0") << true << "Z"
                                << qulonglong(4227084) << QByteArray("sleeper") << true << false;
        QTest::newRow("being reaped") << QByteArray("78 (x) X 1 78 78 0 -1 4227084") << true << "X"
                                      << qulonglong(4227084) << QByteArray("x") << true << false;
        // A name may hold spaces and parentheses: the fields start after the last ")".
        QTest::newRow("name with spaces and parentheses")
            << QByteArray("9 (a) b (c) R 1 2 3 4 5 2097152 7") << true << "R" << qulonglong(2097152)
            << QByteArray("a) b (c") << false << true;
        // A line that stops after the state is still valid, with flags 0. One that stops at the
        // name is not, because the state is unknown.
        QTest::newRow("ends after the state")
            << QByteArray("9 (n) D") << true << "D" << qulonglong(0) << QByteArray("n") << false << false;
        QTest::newRow("ends at the name")
            << QByteArray("9 (n)") << false << "" << qulonglong(0) << QByteArray() << false << false;
        QTest::newRow("no name") << QByteArray("9 S 1 2 3") << false << "" << qulonglong(0) << QByteArray() << false
                                 << false;
        QTest::newRow("empty (the process went away)")
            << QByteArray() << false << "" << qulonglong(0) << QByteArray() << false << false;
    }

    void parseProcStat()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, valid);
        QFETCH(QString, state);
        QFETCH(qulonglong, flags);
        QFETCH(QByteArray, name);
        QFETCH(bool, dead);
        QFETCH(bool, kernelThread);
        const Platform::ProcStat stat = Platform::parseProcStat(line.constData(), line.size());
        QCOMPARE(stat.valid, valid);
        // For a line that is not valid the other fields carry no meaning, so they are not
        // compared.
        if (!valid)
            return;
        QCOMPARE(QString(QLatin1Char(stat.state)), state);
        QCOMPARE(qulonglong(stat.flags), flags);
        QCOMPARE(stat.name, name);
        QCOMPARE(stat.isDead(), dead);
        QCOMPARE(stat.isKernelThread(), kernelThread);
    }

    // A process that has ended but is not reaped yet no longer runs: it leaves the list at once.
    void endedProcessLeavesTheList()
    {
        const QString own = QCoreApplication::applicationFilePath();
        // Other processes may already run from the same executable, so the test compares with this
        // starting count instead of expecting exactly 1.
        const int before = Platform::countInTaskList(Platform::taskList(), own, Platform::NameMatch::WholeEntry);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        // The forked copy has the same executable path as the test and so adds one entry. It must
        // never leave this loop, or it would go on running the remaining tests a second time.
        if (child == 0) {
            for (;;)
                ::pause();
        }
        QTRY_COMPARE(Platform::countInTaskList(Platform::taskList(), own, Platform::NameMatch::WholeEntry), before + 1);
        QCOMPARE(::kill(child, SIGKILL), 0);
        QTRY_COMPARE(Platform::countInTaskList(Platform::taskList(), own, Platform::NameMatch::WholeEntry), before);
        // Still a zombie here: it is reaped only now.
        int status = 0;
        // Reaping comes after the count has dropped; done earlier, the process would be gone
        // altogether and the zombie case would not be tested.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
    }

    // The privilege and the pkexec path are passed in as values, so all three outcomes can be
    // checked under any account. An empty pkexec path means that it was not found.
    void elevatedCommand_data()
    {
        QTest::addColumn<bool>("isRoot");
        QTest::addColumn<QString>("pkexec");
        QTest::addColumn<QStringList>("expected");

        const QStringList direct{"/inst/setup", "/SILENT", "/VERYSILENT"};
        QTest::newRow("root runs it directly") << true << "/usr/bin/pkexec" << direct;
        QTest::newRow("user through pkexec")
            << false << "/usr/bin/pkexec" << QStringList{"/usr/bin/pkexec", "/inst/setup", "/SILENT", "/VERYSILENT"};
        QTest::newRow("user without pkexec runs it directly") << false << "" << direct;
    }

    void elevatedCommand()
    {
        QFETCH(bool, isRoot);
        QFETCH(QString, pkexec);
        QFETCH(QStringList, expected);
        QCOMPARE(
            Platform::elevatedCommand(QStringLiteral("/inst/setup"), Platform::installerArguments(), isRoot, pkexec),
            expected);
    }

    // "which" is the position in the list built by fixedLocations(), so rows and list must be
    // changed together. An empty "relative" stands for the common folder itself; the last row uses
    // %1 because the folder appears in the middle of its text.
    void fixedLocations_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("relative");
        QTest::newRow("service folder") << 0 << "Ombrel/TavixUpdateService";
        QTest::newRow("web server folder") << 1 << "Ombrel/TavixUpdateService/nginx-1.16.0";
        QTest::newRow("web server") << 2 << "Ombrel/TavixUpdateService/nginx-1.16.0/nginx";
        QTest::newRow("service") << 3 << "Ombrel/TavixUpdateService/TavixUpdateService";
        QTest::newRow("start folder") << 4 << "";
        QTest::newRow("installed version file") << 5 << "Ombrel/TavixUpdateService/ServerVersion.ini";
        // The process names are full paths equal to the executables in rows 2 and 3. Matched as
        // whole entries, they leave an nginx installed elsewhere on the machine out of the count.
        QTest::newRow("web server process: its full path") << 6 << "Ombrel/TavixUpdateService/nginx-1.16.0/nginx";
        QTest::newRow("service process: its full path") << 7 << "Ombrel/TavixUpdateService/TavixUpdateService";
        QTest::newRow("web server arguments")
            << 8 << "-p|%1/Ombrel/TavixUpdateService/nginx-1.16.0/|-c|conf/nginx.conf";
    }

    void fixedLocations()
    {
        QFETCH(int, which);
        QFETCH(QString, relative);
        TestWorld world;
        const QString common = world.commonAppData();
        // Every row calls all nine functions and then picks one result. The argument list is
        // joined with "|" so that it can be compared as one string like the others.
        const QString actual = QStringList{Platform::serviceDir(),
                                           Platform::webServerWorkingDir(),
                                           Platform::webServerExecutable(),
                                           Platform::serviceExecutable(),
                                           Platform::serviceStartDir(),
                                           Platform::installedServerVersionFile(),
                                           Platform::webServerProcessName(),
                                           Platform::serviceProcessName(),
                                           Platform::webServerArguments().join(QLatin1Char('|'))}
                                   .at(which);
        if (relative.contains(QLatin1String("%1")))
            QCOMPARE(actual, relative.arg(common));
        else
            QCOMPARE(actual, relative.isEmpty() ? common : common + QLatin1Char('/') + relative);
    }

    void installPathFiles()
    {
        // The install path comes with its separator at the end, and the file name must follow
        // without a second one.
        QCOMPARE(Platform::shippedServerVersionFile(QStringLiteral("/opt/App/")),
                 QStringLiteral("/opt/App/ServerVersion.ini"));
        QCOMPARE(Platform::serviceInstaller(QStringLiteral("/opt/App/")),
                 QStringLiteral("/opt/App/索维软件更新服务程序"));
        // The configuration appends a backslash to the install path; here it stands for "/".
        QCOMPARE(Platform::shippedServerVersionFile(QStringLiteral("/opt/App\\")),
                 QStringLiteral("/opt/App/ServerVersion.ini"));
        QCOMPARE(Platform::serviceInstaller(QStringLiteral("/opt/App\\")),
                 QStringLiteral("/opt/App/索维软件更新服务程序"));
        QCOMPARE(Platform::installerArguments(), (QStringList{"/SILENT", "/VERYSILENT"}));
    }

    // Names carry this process's id: other test runs on the same machine are in the task list too.
    void taskListListsByFullPath()
    {
        const QString name = QStringLiteral("TavixUpdateService-%1").arg(QCoreApplication::applicationPid());
        const QString ours = standIn(QStringLiteral("list/service/") + name);
        const QString namesake = standIn(QStringLiteral("list/elsewhere/") + name);
        QVERIFY(startChild(ours));
        QVERIFY(startChild(namesake));

        const QStringList tasks = Platform::taskList();
        QVERIFY(tasks.contains(QCoreApplication::applicationFilePath()));
        QCOMPARE(Platform::countInTaskList(tasks, ours, Platform::NameMatch::WholeEntry), 1);
        QCOMPARE(Platform::countInTaskList(tasks, namesake, Platform::NameMatch::WholeEntry), 1);
        QCOMPARE(Platform::countInTaskList(tasks, name, Platform::NameMatch::WholeEntry), 2);
        QVERIFY(Platform::taskListHas(tasks, ours, false));
        // With true as last argument taskListHas() asks for a second match, with false one is
        // enough. The namesake in the other folder does not count towards the full path.
        QVERIFY(!Platform::taskListHas(tasks, ours, true));
    }

    // An installer replaces the files of programs that may still run: they stay in the task list under
    // their path, so they are neither started twice nor left out when they are to be terminated.
    void replacedProgramKeepsItsPath()
    {
        const QString path =
            standIn(QStringLiteral("replaced/TavixUpdateService-%1").arg(QCoreApplication::applicationPid()));
        QProcess* child = startChild(path);
        QVERIFY(child);
        // The running child keeps the unlinked file open, and the next line puts a new file at the
        // same path. The kernel now reports the child's executable with the " (deleted)" suffix
        // that taskEntry() has to remove.
        QVERIFY(QFile::remove(path));
        QVERIFY(!standIn(QStringLiteral("replaced/") + QFileInfo(path).fileName()).isEmpty());

        QCOMPARE(Platform::countInTaskList(Platform::taskList(), path, Platform::NameMatch::WholeEntry), 1);
        // The expected message must be announced before the call. Qt Test fails the slot if it
        // never arrives, so this also checks that exactly this process was picked.
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("dwPidList[ 0 ]: %1").arg(child->processId())));
        Platform::terminateProcesses(path);
        QTRY_COMPARE(child->state(), QProcess::NotRunning);
        QCOMPARE(child->exitCode(), SIGKILL);
    }

    void nameOnceThenTwice()
    {
        const QString own = Platform::updaterProcessName();
        QCOMPARE(own, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        QVERIFY(Platform::taskListHas(Platform::taskList(), own, false));

        const QString name = QStringLiteral("tavix-updater-%1").arg(QCoreApplication::applicationPid());
        // Checks the starting point: a process already running under this name would make the
        // counts below meaningless.
        QVERIFY(!Platform::taskListHas(Platform::taskList(), name, false));
        QVERIFY(startChild(standIn(QStringLiteral("first/") + name)));
        QVERIFY(Platform::taskListHas(Platform::taskList(), name, false));
        QVERIFY(!Platform::taskListHas(Platform::taskList(), name, true));
        QVERIFY(startChild(standIn(QStringLiteral("second/") + name)));
        QVERIFY(Platform::taskListHas(Platform::taskList(), name, true));

        // Ends both copies now instead of after the slot, so that their disappearance from the
        // list can be observed.
        cleanup();
        QTRY_VERIFY(!Platform::taskListHas(Platform::taskList(), name, false));
    }

    void terminateByFullPathSparesNamesakes()
    {
        const QString ours = standIn(QStringLiteral("kill/service/nginx-1.16.0/nginx"));
        const QString other = standIn(QStringLiteral("kill/usr/sbin/nginx"));
        QProcess* target = startChild(ours);
        QProcess* bystander = startChild(other);
        QVERIFY(target && bystander);

        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("dwPidList[ 0 ]: %1").arg(target->processId())));
        Platform::terminateProcesses(ours);

        QTRY_COMPARE(target->state(), QProcess::NotRunning);
        QCOMPARE(target->exitStatus(), QProcess::CrashExit);
        QCOMPARE(target->exitCode(), SIGKILL);
        // A wait that runs out returns false, so the bystander has had 200 ms in which a signal
        // sent to it by mistake would have shown.
        QVERIFY(!bystander->waitForFinished(200));
        QCOMPARE(bystander->state(), QProcess::Running);
    }

    void terminateByBaseNameWalksAllFromLast()
    {
        const QString name = QStringLiteral("tavix-probe-%1").arg(QCoreApplication::applicationPid());
        std::vector<QProcess*> targets;
        for (const char* folder : {"a", "b", "c"}) {
            QProcess* child = startChild(standIn(QStringLiteral("many/%1/").arg(QLatin1String(folder)) + name));
            QVERIFY(child);
            targets.push_back(child);
        }
        std::vector<qint64> pids;
        for (QProcess* child : targets)
            pids.push_back(child->processId());
        // The index in each message is the position in ascending pid order, which need not be the
        // order of starting. With pids 101, 102 and 103 the expected texts pair index 2 with 103,
        // 1 with 102 and 0 with 101.
        std::sort(pids.begin(), pids.end());
        for (int index = 2; index >= 0; --index)
            QTest::ignoreMessage(QtDebugMsg,
                                 qPrintable(QStringLiteral("dwPidList[ %1 ]: %2").arg(index).arg(pids[size_t(index)])));

        Platform::terminateProcesses(name);
        for (QProcess* child : targets) {
            QTRY_COMPARE(child->state(), QProcess::NotRunning);
            QCOMPARE(child->exitCode(), SIGKILL);
        }
        // No polling is needed here, since the loop above has seen every child end and QProcess
        // has reaped it.
        QCOMPARE(Platform::countInTaskList(Platform::taskList(), name, Platform::NameMatch::WholeEntry), 0);
    }

    void terminateUnknownNameDoesNothing()
    {
        QProcess* child = startChild(standIn(QStringLiteral("nokill/sleeper")));
        QVERIFY(child);
        Platform::terminateProcesses(m_dir.filePath(QStringLiteral("nokill/other")));
        // An empty name must match no process at all; taken as "any", it would end every process
        // the user may signal, this test included.
        Platform::terminateProcesses(QString());
        QVERIFY(!child->waitForFinished(200));
    }

    void startDetachedAndShellOpen_data()
    {
        QTest::addColumn<bool>("shell");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("detached with arguments") << false << QStringList{"-p", "folder/", "-c", "conf/nginx.conf"};
        QTest::newRow("detached without arguments") << false << QStringList();
        QTest::newRow("shell open") << true << QStringList();
    }

    void startDetachedAndShellOpen()
    {
        QFETCH(bool, shell);
        QFETCH(QStringList, arguments);
        const QString program = standIn(QStringLiteral("detached/bin/stand-in"));
        const QString folder = m_dir.filePath(QStringLiteral("detached/work"));
        const QString log = m_dir.filePath(QStringLiteral("detached/started.log"));
        QVERIFY(QDir().mkpath(folder));
        // All rows share one log path and the program appends to it, so a line left by an earlier
        // row would make the count 2.
        QFile::remove(log);

        // The started program inherits the variable, so it is set only around the call and removed
        // before QVERIFY can return; later children then write no log.
        qputenv("TAVIX_SLEEPER_LOG", QFile::encodeName(log));
        const bool started =
            shell ? Platform::shellOpen(program, folder) : Platform::startDetached(program, arguments, folder);
        qunsetenv("TAVIX_SLEEPER_LOG");
        QVERIFY(started);

        // A successful start does not mean that the program has already written its line, so the
        // log is polled.
        QTRY_COMPARE(logLines(log).size(), 1);
        const QString line = logLines(log).first();
        QVERIFY2(line.contains(QStringLiteral(" cwd=") + folder + QStringLiteral(" argv=")), qPrintable(line));
        // Comparing the end of the line also rules out extra arguments. In the first row it must
        // read argv=<program> -p folder/ -c conf/nginx.conf, with the full path as argv[0].
        QVERIFY2(line.endsWith(QStringLiteral("argv=") + (QStringList{program} + arguments).join(QLatin1Char(' '))),
                 qPrintable(line));
        QVERIFY(Platform::taskListHas(Platform::taskList(), program, false));

        // The program is not in m_children, so cleanup() would leave it sleeping after the test.
        Platform::terminateProcesses(program);
        QTRY_VERIFY(!Platform::taskListHas(Platform::taskList(), program, false));
    }

    // All three ways of starting must report a program that does not exist through their return
    // value, since callers have nothing else to go by.
    void startMissingProgramFails()
    {
        const QString missing = m_dir.filePath(QStringLiteral("missing/program"));
        QVERIFY(!Platform::startDetached(missing, {}, m_dir.path()));
        QVERIFY(!Platform::shellOpen(missing, m_dir.path()));
        QVERIFY(!Platform::runElevatedAndWait(missing, Platform::installerArguments()));
    }

    // The client secrets the updater may hold in its environment go to none of the programs it starts; the
    // rest of the environment does, with a relative common application-data folder made absolute (the
    // programs start in other folders).
    void startedProgramsDoNotInheritSecrets_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("detached") << "detached";
        QTest::newRow("shell open") << "shell";
        QTest::newRow("elevated") << "elevated";
    }

    void startedProgramsDoNotInheritSecrets()
    {
        QFETCH(QString, how);
        // For a user other than root the elevated start goes through pkexec when it is installed,
        // and that would wait for a password. Without pkexec the program runs directly and the row
        // can be tested.
        if (how == QLatin1String("elevated") && ::geteuid() != 0 &&
            !QStandardPaths::findExecutable(QStringLiteral("pkexec")).isEmpty())
            QSKIP("would ask for elevation through pkexec");
        const QString folder = m_dir.filePath(QStringLiteral("secrets-") + how);
        const QString program = folder + QStringLiteral("/program");
        const QString record = folder + QStringLiteral("/environment.txt");
        QVERIFY(QDir().mkpath(folder));
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The environment is written to a ".part" file and then renamed, so the record appears
        // under its final name only when complete; the poll for its existence below cannot meet
        // half a file.
        script.write(QStringLiteral("#!/bin/sh\nenv > '%1.part' && mv '%1.part' '%1'\n").arg(record).toUtf8());
        // Closing flushes the script and ends the write access; Linux refuses to execute a file
        // that is still open for writing.
        script.close();
        QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);

        const QStringList secrets = Platform::secretEnvironmentVariables();
        QCOMPARE(secrets, (QStringList{"TAVIX_SECRET_PHPCLIENT", "TAVIX_SECRET_PCCLIENT", "TAVIX_SECRET_DORIX"}));
        // Each value holds "hush-" and the variable's own name, so a secret passed on under a
        // different name would still be found by the last check.
        for (const QString& name : secrets)
            qputenv(name.toLatin1().constData(), "hush-" + name.toLatin1());
        // This variable is the counter-check: without it, a start that passed on no environment at
        // all would also look free of secrets.
        qputenv("TAVIX_NOT_A_SECRET", "kept");
        const QByteArray savedCommon = qgetenv("ALLUSERSPROFILE");
        qputenv("ALLUSERSPROFILE", "relative/common");
        // The relative value is resolved against the test's current folder. Resolved in the
        // program's own start folder it would name a different place.
        const QString absoluteCommon = QDir::current().absoluteFilePath(QStringLiteral("relative/common"));
        bool started = false;
        if (how == QLatin1String("detached"))
            started = Platform::startDetached(program, {}, folder);
        else if (how == QLatin1String("shell"))
            started = Platform::shellOpen(program, folder);
        else
            started = Platform::runElevatedAndWait(program, {});
        for (const QString& name : secrets)
            qunsetenv(name.toLatin1().constData());
        qunsetenv("TAVIX_NOT_A_SECRET");
        qputenv("ALLUSERSPROFILE", savedCommon);
        QVERIFY(started);

        QTRY_VERIFY(QFile::exists(record));
        QFile result(record);
        QVERIFY(result.open(QIODevice::ReadOnly));
        const QByteArray environment = result.readAll();
        QVERIFY(environment.contains("TAVIX_NOT_A_SECRET=kept\n"));
        QVERIFY2(environment.contains("\nALLUSERSPROFILE=" + QFile::encodeName(absoluteCommon) + '\n'),
                 environment.constData());
        // The search text does not occur in TAVIX_NOT_A_SECRET, so the variable that was kept
        // cannot trigger it.
        QVERIFY2(!environment.contains("TAVIX_SECRET"), environment.constData());
        QVERIFY(!environment.contains("hush-"));
    }

    void runElevatedWaitsForTheEnd()
    {
        if (::geteuid() != 0 && !QStandardPaths::findExecutable(QStringLiteral("pkexec")).isEmpty())
            QSKIP("would ask for elevation through pkexec");
        const QString marker = m_dir.filePath(QStringLiteral("installer/ran"));
        const QString installer = m_dir.filePath(QStringLiteral("installer/setup"));
        QDir().mkpath(QFileInfo(installer).absolutePath());
        QFile script(installer);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The pause before writing makes an early return visible: the marker would not exist yet
        // when the test opens it. The exit code 3 shows that the return value tells whether the
        // installer ran, not whether it succeeded.
        script.write(QStringLiteral("#!/bin/sh\nsleep 0.3\necho \"$@\" > '%1'\nexit 3\n").arg(marker).toUtf8());
        script.close();
        QFile::setPermissions(installer, QFile::permissions(installer) | QFile::ExeOwner);

        QVERIFY(Platform::runElevatedAndWait(installer, Platform::installerArguments()));
        QFile result(marker);
        QVERIFY2(result.open(QIODevice::ReadOnly), "returned before the installer ended");
        // The script's echo joins its arguments with a blank and adds the line feed, so this
        // checks both their order and that nothing else was passed.
        QCOMPARE(result.readAll(), QByteArray("/SILENT /VERYSILENT\n"));
    }
};

QTEST_GUILESS_MAIN(TestProcesses)
#include "tst_processes.moc"
