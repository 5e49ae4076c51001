// "--help" and "--version": what the argument list asks for, and the real program answering them without
// making any file or folder (settings, logs, the single-instance lock) in a world of empty folders.
#include "app/commandline.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The request test calls the parser directly, in this process. The other two start the real
// program through run() and judge it by its exit code, its two output streams and the files it
// leaves.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void request_data();
    void request();
    void answeredWithoutTouchingAnything_data();
    void answeredWithoutTouchingAnything();
    void otherArgumentsStayLaunchMessages();

private:
    // Runs a copy of the program with every folder it could write to pointing into empty temporary folders.
    struct Run
    {
        // Stays -1 when the temporary world cannot be made or the program does not end normally,
        // so a comparison with 0 fails in those cases too.
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
        QStringList leftBehind; // everything found afterwards in the world, the program's own copy excepted
    };
    static Run run(const QStringList& arguments);
};

void TestCommandLine::request_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("expected");
    // The enum travels through the data table as an int, which needs no metatype declaration for
    // QFETCH.
    const int launch = int(CommandLine::Request::Launch);
    // A request is the exact word as the sole argument. The launch rows each break that in one
    // way: another spelling, other case, a suffix, an extra argument or a later position.
    QTest::newRow("--help") << QStringList{"prog", "--help"} << int(CommandLine::Request::Help);
    QTest::newRow("--version") << QStringList{"prog", "--version"} << int(CommandLine::Request::Version);
    QTest::newRow("no argument") << QStringList{"prog"} << launch;
    QTest::newRow("a launch message") << QStringList{"prog", "eyJzY2VuYXJpbyI6IiJ9"} << launch;
    QTest::newRow("-h") << QStringList{"prog", "-h"} << launch;
    QTest::newRow("--HELP") << QStringList{"prog", "--HELP"} << launch;
    QTest::newRow("--help=1") << QStringList{"prog", "--help=1"} << launch;
    QTest::newRow("--help with a message") << QStringList{"prog", "--help", "eyJ9"} << launch;
    QTest::newRow("--help as second") << QStringList{"prog", "eyJ9", "--help"} << launch;
}

void TestCommandLine::request()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, expected);
    QCOMPARE(int(CommandLine::request(arguments)), expected);
}

// Builds a fresh world for each call, runs the program in it to the end and then lists what it
// left. The world is deleted on return, so everything the tests need is copied into the result
// first.
TestCommandLine::Run TestCommandLine::run(const QStringList& arguments)
{
    Run result;
    QTemporaryDir world;
    if (!world.isValid())
        return result;
    const QStringList folders = {"bin", "common", "xdg", "home", "config", "cache", "data", "runtime", "tmp"};
    for (const QString& folder : folders)
        QDir(world.path()).mkpath(folder);
    // A copy is started, so that files written next to the executable also land in the world and
    // are found.
    const QString program = world.filePath(QStringLiteral("bin/TavixSoftwareUpdate"));
    QFile::copy(QStringLiteral(TAVIX_PROGRAM), program);
    QFile::setPermissions(program, QFile::permissions(QStringLiteral(TAVIX_PROGRAM)));
    // Qt expects the runtime folder to be accessible to its owner alone and may warn on standard
    // error otherwise, which would break the check for empty error output.
    QFile::setPermissions(world.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The inherited environment keeps what the program needs in order to load, such as library
    // paths; the inserts below replace the entries that name writable places.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program start on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ALLUSERSPROFILE"), world.filePath(QStringLiteral("common")));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), world.filePath(QStringLiteral("xdg")));
    env.insert(QStringLiteral("HOME"), world.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), world.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), world.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), world.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), world.filePath(QStringLiteral("runtime")));
    // The single-instance lock and its socket would lie in the temporary folder.
    env.insert(QStringLiteral("TMPDIR"), world.filePath(QStringLiteral("tmp")));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(world.filePath(QStringLiteral("home")));
    process.start(program, arguments);
    // A program that hangs is killed after 30 seconds. The second wait lets it really end before
    // its status and output are read.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    // Hidden brings in dot files, and System brings in special files such as sockets, which a
    // plain listing would leave out.
    QDirIterator it(world.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Paths are made relative so they compare with the folder names: "home" itself is
        // expected, but "home/.config" would be reported.
        const QString path = QDir(world.path()).relativeFilePath(it.next());
        if (!folders.contains(path) && path != QLatin1String("bin/TavixSoftwareUpdate"))
            result.leftBehind << path;
    }
    return result;
}

void TestCommandLine::answeredWithoutTouchingAnything_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QStringList>("printed");
    // The texts are fragments of the usage, each searched for on its own, so their order and the
    // wording between them are not checked.
    QTest::newRow("--help") << "--help"
                            << QStringList{"Usage: TavixSoftwareUpdate <launch message>",
                                           "Base64",
                                           "version.ini",
                                           "Ombrel/<productmodel>.conf",
                                           "InstallPath",
                                           "log_MM-dd_hhmm.txt",
                                           "Exit code: 0"};
    // The line break belongs to the expected text, so nothing may follow the version on its line.
    QTest::newRow("--version") << "--version" << QStringList{"TavixSoftwareUpdate " TAVIX_TEST_VERSION "\n"};
}

void TestCommandLine::answeredWithoutTouchingAnything()
{
    QFETCH(QString, argument);
    QFETCH(QStringList, printed);
    const Run result = run({argument});
    QCOMPARE(result.exitCode, 0);
    for (const QString& text : printed)
        QVERIFY2(result.out.contains(text.toUtf8()), qPrintable(text + " not in:\n" + result.out));
    // A normal start writes its log lines to standard error, as the next test relies on, so empty
    // error output shows that the request was answered before any logging.
    QVERIFY2(result.err.isEmpty(), result.err.constData());
    QVERIFY2(result.leftBehind.isEmpty(), qPrintable(result.leftBehind.join(QLatin1Char('\n'))));
}

// A word that only looks like a request is a launch message: the start goes on (and ends because there is no
// update service in the empty world), and the usage is not printed.
void TestCommandLine::otherArgumentsStayLaunchMessages()
{
    const Run result = run({QStringLiteral("-h")});
    // The exit code is 0 here as it is for an answered request, so the output has to tell the two
    // cases apart.
    QCOMPARE(result.exitCode, 0);
    QVERIFY(!result.out.contains("Usage:"));
    QVERIFY2(result.err.contains("ApplicationConfig  initServer"), result.err.constData());
    QVERIFY(result.err.contains("main updateServer app exit"));
}

// The program runs as a process of its own, so the test itself needs no window system.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
