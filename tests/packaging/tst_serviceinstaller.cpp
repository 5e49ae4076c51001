// The update service's installer "索维软件更新服务程序" run for real on temporary service folders: the layout
// the updater's supervision expects, what it keeps and replaces on a reinstall, its failures, and the
// classroom mirror that its nginx configuration serves.
#include "installerworld.h"
#include "platform/processes.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

#include <unistd.h>

namespace {

// The tests expect this at the very start of standard error, so nothing may be printed there
// before the installer's own message.
const QByteArray installerPrefix = QByteArray("索维软件更新服务程序: ");

// The folder is asked for on every call and not stored, so the path follows whatever Platform
// reports at that moment.
QString serviceFile(const QString& relative)
{
    return Platform::serviceDir() + QLatin1Char('/') + relative;
}

// A missing file or key gives an empty string, which no expected version equals.
QString installedVersion()
{
    QSettings settings(Platform::installedServerVersionFile(), QSettings::IniFormat);
    return settings.value(QStringLiteral("versionInformation/version")).toString();
}

// The listen line of the installed nginx configuration.
QString configuredListen()
{
    const QRegularExpression listen(QStringLiteral("^\\s*listen\\s+(\\S+);"), QRegularExpression::MultilineOption);
    return listen
        .match(QString::fromUtf8(InstallerWorld::readFile(serviceFile(QStringLiteral("nginx-1.16.0/conf/nginx.conf")))))
        .captured(1);
}

// A status of 0 means that no HTTP answer came at all; the tests use it to tell a closed port from
// an error page.
struct Reply
{
    int status = 0;
    QByteArray body;
};

// Lets curl make one request and append a newline and the status code to the body. -g stops curl
// from treating brackets and braces as patterns, and --path-as-is makes it send "/../" unchanged;
// otherwise curl would tidy up the very paths the tests want nginx to refuse.
Reply httpRequest(const QString& method, const QString& url)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-g"), QStringLiteral("--max-time"),
                                        QStringLiteral("10"), QStringLiteral("-X"), method, QStringLiteral("-w"),
                                        QStringLiteral("\n%{http_code}"), QStringLiteral("--path-as-is"), url});
    Reply reply;
    // Longer than curl's own limit of 10 seconds, so curl normally gives up first and reports that
    // itself.
    if (!curl.waitForFinished(15000))
        return reply;
    const QByteArray out = curl.readAllStandardOutput();
    // The last newline is the one added by -w, so newlines within the body survive: "zip\n200" is
    // split into the body "zip" and the status 200. Without an answer curl writes 000, which
    // becomes 0.
    const int lastLine = out.lastIndexOf('\n');
    reply.status = out.mid(lastLine + 1).toInt();
    reply.body = out.left(lastLine);
    return reply;
}

// Polls until the web server gives some answer; an error such as 404 is enough. With 200 tries and
// 25 ms between them it waits at least five seconds before giving up.
bool waitUntilAnswering(quint16 port)
{
    for (int i = 0; i < 200; ++i) {
        if (httpRequest(QStringLiteral("GET"), QStringLiteral("http://127.0.0.1:%1/").arg(port)).status != 0)
            return true;
        QTest::qWait(25);
    }
    return false;
}

} // namespace

// The class has no members to share: each test builds its own InstallerWorld, ships a version,
// runs the installer and then inspects the result through the Platform paths. The tests can
// therefore run singly or in any order.
class tst_ServiceInstaller : public QObject
{
    Q_OBJECT

private slots:
    void freshInstall_data();
    void freshInstall();
    void mirrorListen_data();
    void mirrorListen();
    void refusedListen_data();
    void refusedListen();
    void mirrorServesReadOnly_data();
    void mirrorServesReadOnly();
    void reinstallOverRunningService();
    void installingTwiceGivesTheSameFolder();
    void readOnlyTargetFailsAndKeepsTheOldService();
    void refusesToRunAsAnotherUserThanRoot();
};

void tst_ServiceInstaller::freshInstall_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Whether standard output must stay empty. The second row is quiet without /SILENT, and the
    // run without arguments must print something.
    QTest::addColumn<bool>("quiet");
    QTest::newRow("as the updater runs it") << QStringList{"/SILENT", "/VERYSILENT"} << true;
    QTest::newRow("unknown arguments ignored") << QStringList{"/SP-", "/VERYSILENT", "--force", "/NORESTART"} << true;
    QTest::newRow("by hand, with progress") << QStringList() << false;
}

// A fresh install lays out exactly what supervision looks for: the service, a copy of Debian's nginx at the
// path supervision starts and finds, its configuration and the version installed.
void tst_ServiceInstaller::freshInstall()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, quiet);
    InstallerWorld world(QStringLiteral(TAVIX_SOURCE_DIR));
    QVERIFY(world.isValid());
    QVERIFY(world.ship(QStringLiteral("3.1.4"), "first"));
    // This test starts no web server; the address is only read back from the installed
    // configuration.
    QVERIFY(world.writeListen(QStringLiteral("127.0.0.1:18123")));

    const InstallerRun run = world.run(arguments);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.standardError, QByteArray());
    // Works in both directions: a silent run that prints fails, and so does a run by hand that
    // prints nothing.
    QCOMPARE(run.standardOutput.isEmpty(), quiet);

    QCOMPARE(InstallerWorld::readFile(Platform::serviceExecutable()), world.shippedProgram());
    QVERIFY(QFileInfo(Platform::serviceExecutable()).isExecutable());
    // Byte for byte the nginx of the machine running the test, so Debian's nginx has to be
    // installed there.
    QCOMPARE(InstallerWorld::readFile(Platform::webServerExecutable()),
             InstallerWorld::readFile(QStringLiteral("/usr/sbin/nginx")));
    QVERIFY(QFileInfo(Platform::webServerExecutable()).isExecutable());
    QCOMPARE(installedVersion(), QStringLiteral("3.1.4"));
    QCOMPARE(configuredListen(), QStringLiteral("127.0.0.1:18123"));
    for (const char* folder : {"catalogue", "cache"})
        QVERIFY2(QFileInfo(serviceFile(QLatin1String(folder))).isDir(), folder);
    // Nothing of the installation's own work is left behind.
    QCOMPARE(QDir(Platform::serviceDir()).entryList({".install*"}, QDir::AllEntries | QDir::Hidden), QStringList());
    QVERIFY(!QFile::exists(serviceFile(QStringLiteral("nginx-1.16.0/conf/nginx.conf.new"))));
}

void tst_ServiceInstaller::mirrorListen_data()
{
    // The first two rows differ only in that QString() is null and "" is merely empty; their names
    // tell the two cases apart. Both must end at the loopback default.
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("listen");
    QTest::newRow("no settings file: this machine only") << QString() << "127.0.0.1:18080";
    QTest::newRow("empty setting") << ""
                                   << "127.0.0.1:18080";
    QTest::newRow("a classroom address") << "192.168.7.20:18081"
                                         << "192.168.7.20:18081";
    // The quotes are part of the setting here and must be gone from the listen line.
    QTest::newRow("quoted as Qt writes it") << "\"10.0.0.5:8080\""
                                            << "10.0.0.5:8080";
    QTest::newRow("IPv6 loopback") << "[::1]:18082"
                                   << "[::1]:18082";
    // A port alone makes nginx listen on every address of the machine.
    QTest::newRow("every address") << "18083"
                                   << "18083";
}

void tst_ServiceInstaller::mirrorListen()
{
    QFETCH(QString, setting);
    QFETCH(QString, listen);
    InstallerWorld world(QStringLiteral(TAVIX_SOURCE_DIR));
    QVERIFY(world.ship(QStringLiteral("1.0"), "one"));
    QVERIFY(world.writeListen(setting));
    const InstallerRun run = world.run({"/SILENT", "/VERYSILENT"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(configuredListen(), listen);
}

void tst_ServiceInstaller::refusedListen_data()
{
    QTest::addColumn<QString>("setting");
    // The semicolon would end the listen directive, and nginx would read the rest as a directive
    // of its own.
    QTest::newRow("another directive behind it") << "127.0.0.1:80; include /etc/shadow";
    QTest::newRow("a block opened") << "127.0.0.1:80 { }";
    // nginx itself would take an address alone and use port 80; the installer insists on a port.
    QTest::newRow("no port") << "127.0.0.1";
    // nginx would read the second word as a parameter of listen.
    QTest::newRow("two words") << "127.0.0.1 18080";
}

// A listen setting that is not an address and port never reaches nginx's configuration, and nothing is
// installed.
void tst_ServiceInstaller::refusedListen()
{
    QFETCH(QString, setting);
    InstallerWorld world(QStringLiteral(TAVIX_SOURCE_DIR));
    QVERIFY(world.ship(QStringLiteral("1.0"), "one"));
    QVERIFY(world.writeListen(setting));
    const InstallerRun run = world.run({"/SILENT", "/VERYSILENT"});
    // Checked before the exit code, so that a run that did not end cannot count as a refusal.
    QVERIFY(run.finished);
    QVERIFY(run.exitCode != 0);
    QVERIFY2(run.standardError.startsWith(installerPrefix + "[Mirror] listen=" + setting.toUtf8() + " in "),
             run.standardError.constData());
    QVERIFY(!QFile::exists(Platform::installedServerVersionFile()));
    QVERIFY(!QFile::exists(Platform::serviceExecutable()));
}

void tst_ServiceInstaller::mirrorServesReadOnly_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // Must stay the same text that mirrorServesReadOnly() writes to catalogue/Model_A-1.x.json.
    const QByteArray catalogue = R"({"success":true,"data":{"version":"2.0"}})";
    QTest::newRow("catalogue") << "GET"
                               << "api/firewares/upwarenew?productmodel=Model_A-1.x" << 200 << catalogue;
    // The model has to be found by its parameter name, not by its place in the query.
    QTest::newRow("catalogue, other parameters too")
        << "GET"
        << "api/firewares/upwarenew?sign=abc&productmodel=Model_A-1.x&time=1" << 200 << catalogue;
    QTest::newRow("catalogue, unknown model") << "GET"
                                              << "api/firewares/upwarenew?productmodel=Other" << 404 << QByteArray();
    QTest::newRow("catalogue, no model") << "GET"
                                         << "api/firewares/upwarenew" << 404 << QByteArray();
    // The climb is in the query, which nginx does not normalise as it does a path, so the
    // configuration has to turn the value down itself.
    QTest::newRow("catalogue, model climbing out")
        << "GET"
        << "api/firewares/upwarenew?productmodel=../ServerVersion.ini%00" << 404 << QByteArray();
    // nginx does not decode query arguments, so the value is judged with "%2f" still in it.
    QTest::newRow("catalogue, model with an encoded slash")
        << "GET"
        << "api/firewares/upwarenew?productmodel=..%2f..%2fServerVersion" << 404 << QByteArray();
    QTest::newRow("catalogue, hidden model") << "GET"
                                             << "api/firewares/upwarenew?productmodel=.hidden" << 404 << QByteArray();
    // The same address answers 200 to GET, so the 403 is down to the method.
    QTest::newRow("catalogue, written to") << "POST"
                                           << "api/firewares/upwarenew?productmodel=Model_A-1.x" << 403 << QByteArray();
    QTest::newRow("package") << "GET"
                             << "packages/demo_2.0.tar.gz" << 200 << QByteArray("the package");
    // The percent codes are the UTF-8 bytes of 课堂, and nginx decodes the path before it looks for
    // the file.
    QTest::newRow("package with a Chinese name") << "GET"
                                                 << "packages/%E8%AF%BE%E5%A0%82.zip" << 200 << QByteArray("zip");
    QTest::newRow("signature") << "GET"
                               << "packages/demo_2.0.tar.gz.minisig" << 200 << QByteArray("the signature");
    QTest::newRow("package written to") << "PUT"
                                        << "packages/demo_2.0.tar.gz" << 403 << QByteArray();
    // This file and the two refused ones after it, .journal and sub/inner.zip, are really written
    // by the test. Their 404 therefore comes from the configuration and not from a missing file.
    QTest::newRow("package being downloaded") << "GET"
                                              << "packages/next_3.0.zip.part" << 404 << QByteArray();
    QTest::newRow("hidden file in the cache") << "GET"
                                              << "packages/.journal" << 404 << QByteArray();
    QTest::newRow("cache listing") << "GET"
                                   << "packages/" << 404 << QByteArray();
    QTest::newRow("folder in the cache") << "GET"
                                         << "packages/sub/inner.zip" << 404 << QByteArray();
    // In a path nginx does decode "%2F", so this reaches it as a climb out of packages/.
    QTest::newRow("climbing out of the cache") << "GET"
                                               << "packages/..%2FServerVersion.ini" << 404 << QByteArray();
    // Depends on --path-as-is in httpRequest(). Without it curl would shorten the address to
    // /ServerVersion.ini and this would repeat the "service folder" row.
    QTest::newRow("climbing out, dot segments") << "GET"
                                                << "packages/../ServerVersion.ini" << 404 << QByteArray();
    // The file exists, but a model's catalogue is to be had only through the api address.
    QTest::newRow("catalogue file directly") << "GET"
                                             << "catalogue/Model_A-1.x.json" << 404 << QByteArray();
    QTest::newRow("service folder") << "GET"
                                    << "ServerVersion.ini" << 404 << QByteArray();
    // With an empty request the address ends at the slash behind the port.
    QTest::newRow("root listing") << "GET"
                                  << "" << 404 << QByteArray();
    QTest::newRow("web server configuration") << "GET"
                                              << "nginx-1.16.0/conf/nginx.conf" << 404 << QByteArray();
}

// The installed nginx, started as supervision starts it, serves the catalogue and verified packages and
// nothing else, and takes nothing.
void tst_ServiceInstaller::mirrorServesReadOnly()
{
    QFETCH(QString, method);
    QFETCH(QString, request);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    InstallerWorld world(QStringLiteral(TAVIX_SOURCE_DIR));
    // Each row installs and starts a mirror of its own, so it asks for a port that is free now; 0
    // means none was found.
    const quint16 port = InstallerWorld::freePort();
    QVERIFY(port != 0);
    QVERIFY(world.ship(QStringLiteral("1.0"), "one"));
    QVERIFY(world.writeListen(QStringLiteral("127.0.0.1:%1").arg(port)));
    QCOMPARE(world.run({"/SILENT", "/VERYSILENT"}).exitCode, 0);
    // Written after the install, as the service's own files would be, and before nginx starts.
    QVERIFY(world.writeFile(serviceFile("catalogue/Model_A-1.x.json"), R"({"success":true,"data":{"version":"2.0"}})"));
    QVERIFY(world.writeFile(serviceFile("cache/demo_2.0.tar.gz"), "the package"));
    QVERIFY(world.writeFile(serviceFile("cache/demo_2.0.tar.gz.minisig"), "the signature"));
    QVERIFY(world.writeFile(serviceFile("cache/课堂.zip"), "zip"));
    QVERIFY(world.writeFile(serviceFile("cache/next_3.0.zip.part"), "half"));
    QVERIFY(world.writeFile(serviceFile("cache/.journal"), "journal"));
    QVERIFY(world.writeFile(serviceFile("cache/sub/inner.zip"), "inner"));

    QVERIFY(world.startWebServer());
    // A started process may not have opened its port yet, and a request sent too early would come
    // back as status 0.
    QVERIFY(waitUntilAnswering(port));
    const Reply reply = httpRequest(method, QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(request));
    QCOMPARE(reply.status, status);
    // On refusals the body is an error page whose text is not fixed here, so just the status
    // counts.
    if (status == 200)
        QCOMPARE(reply.body, body);
    // Checked on every row, but meant above all for the PUT: the package must be unchanged.
    QCOMPARE(InstallerWorld::readFile(serviceFile("cache/demo_2.0.tar.gz")), QByteArray("the package"));
}

// Reinstalling over a running service stops its programs (found by their full paths), replaces them and the
// configuration, and keeps the catalogue, the cache, the logs and the settings.
void tst_ServiceInstaller::reinstallOverRunningService()
{
    InstallerWorld world(QStringLiteral(TAVIX_SOURCE_DIR));
    const quint16 firstPort = InstallerWorld::freePort();
    QVERIFY(world.ship(QStringLiteral("1.0"), "version one"));
    QVERIFY(world.writeListen(QStringLiteral("127.0.0.1:%1").arg(firstPort)));
    QCOMPARE(world.run({"/SILENT", "/VERYSILENT"}).exitCode, 0);
    // Paths within the service folder and their contents. The map is used twice, to write the
    // files before the reinstall and to compare them after it, so a new kind of file to be kept
    // needs only an entry here.
    const QMap<QString, QByteArray> kept = {
        {"catalogue/Model_A.json", R"({"success":true,"data":{}})"},
        {"cache/demo_2.0.tar.gz", "the package"},
        {"cache/demo_2.0.tar.gz.minisig", "the signature"},
        {"cache/next_3.0.zip.part", "half a package"},
        {"Log/log_20260101.txt", "a log line"},
    };
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        QVERIFY(world.writeFile(serviceFile(it.key()), it.value()));
    QVERIFY(world.startService());
    QVERIFY(world.startWebServer());
    // QTRY_VERIFY repeats the check for a while, because a program just started may not be in the
    // task list yet.
    QTRY_VERIFY(InstallerWorld::isRunning(Platform::serviceProcessName()));
    QTRY_VERIFY(InstallerWorld::isRunning(Platform::webServerProcessName()));
    // The first port must have answered once, or finding it silent after the reinstall would prove
    // nothing.
    QVERIFY(waitUntilAnswering(firstPort));

    // Asked for while the first mirror still holds its port, so that the new configuration can be
    // told from the old one.
    const quint16 secondPort = InstallerWorld::freePort();
    QVERIFY(world.ship(QStringLiteral("2.0"), "version two"));
    QVERIFY(world.writeListen(QStringLiteral("127.0.0.1:%1").arg(secondPort)));
    // Read after writeListen() has changed the file, so that a difference at the end can come only
    // from the installer.
    const QByteArray settings = InstallerWorld::readFile(world.settingsFile());
    const InstallerRun run = world.run({"/SILENT", "/VERYSILENT"});
    // Compared before the exit code, so that a failing test shows what the installer complained
    // about.
    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.exitCode, 0);

    // The old programs are gone (supervision starts the new ones), and so is their port.
    const QStringList tasks = Platform::taskList();
    QVERIFY(!Platform::taskListHas(tasks, Platform::serviceProcessName(), false));
    QVERIFY(!Platform::taskListHas(tasks, Platform::webServerProcessName(), false));
    // Status 0 means that nothing answers on the old port any more. An error page from an nginx
    // still running would give a status of its own.
    QCOMPARE(httpRequest(QStringLiteral("GET"), QStringLiteral("http://127.0.0.1:%1/").arg(firstPort)).status, 0);

    // The second ship() replaced the shipped program, so this compares with version two.
    QCOMPARE(InstallerWorld::readFile(Platform::serviceExecutable()), world.shippedProgram());
    QCOMPARE(installedVersion(), QStringLiteral("2.0"));
    QCOMPARE(configuredListen(), QStringLiteral("127.0.0.1:%1").arg(secondPort));
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        QCOMPARE(InstallerWorld::readFile(serviceFile(it.key())), it.value());
    QCOMPARE(InstallerWorld::readFile(world.settingsFile()), settings);

    // What supervision then starts is the new service and a mirror on the new port.
    QVERIFY(world.startService());
    QVERIFY(world.startWebServer());
    QTRY_VERIFY(InstallerWorld::isRunning(Platform::serviceProcessName()));
    QVERIFY(waitUntilAnswering(secondPort));
}

// Installing again, with the mirror running on its port, gives the same folder as installing once.
void tst_ServiceInstaller::installingTwiceGivesTheSameFolder()
{
    InstallerWorld world(QStringLiteral(TAVIX_SOURCE_DIR));
    const quint16 port = InstallerWorld::freePort();
    QVERIFY(world.ship(QStringLiteral("1.0"), "one"));
    QVERIFY(world.writeListen(QStringLiteral("127.0.0.1:%1").arg(port)));
    QCOMPARE(world.run({"/SILENT", "/VERYSILENT"}).exitCode, 0);
    // Put there before the folder is recorded, so the second install must also leave it as it is.
    QVERIFY(world.writeFile(serviceFile("catalogue/Model_A.json"), "{}"));
    const QMap<QString, QString> once = world.serviceTree();
    // Guards the comparison at the end, which two empty trees would pass as well.
    QVERIFY(once.contains(QStringLiteral("TavixUpdateService")));
    QVERIFY(world.startWebServer());
    QVERIFY(waitUntilAnswering(port));

    const InstallerRun again = world.run({"/SILENT", "/VERYSILENT"});
    QCOMPARE(again.standardError, QByteArray());
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(world.serviceTree(), once);
}

// A service folder the installer may not write to: a non-zero exit with a clear message, and the installed
// service is neither stopped nor changed.
void tst_ServiceInstaller::readOnlyTargetFailsAndKeepsTheOldService()
{
    InstallerWorld world(QStringLiteral(TAVIX_SOURCE_DIR));
    QVERIFY(world.ship(QStringLiteral("1.0"), "version one"));
    QCOMPARE(world.run({"/SILENT", "/VERYSILENT"}).exitCode, 0);
    // Taken before version 2.0 is shipped, because shippedProgram() then stands for the new
    // program.
    const QByteArray oldProgram = world.shippedProgram();
    QVERIFY(world.startService());
    QTRY_VERIFY(InstallerWorld::isRunning(Platform::serviceProcessName()));

    QVERIFY(world.ship(QStringLiteral("2.0"), "version two"));
    // Root writes everywhere: the installer then runs as nobody on the folder root owns.
    const bool asRoot = ::geteuid() == 0;
    // Mode 0500 leaves the folder readable and searchable for its owner but not writable. For root
    // these bits would not stop anything.
    if (!asRoot)
        QVERIFY(QFile::setPermissions(Platform::serviceDir(), QFile::ReadOwner | QFile::ExeOwner));
    // The last argument changes the user only when the test itself is root. The one before it is
    // true here and false in refusesToRunAsAnotherUserThanRoot(): this run has to get past the
    // installer's check for root and fail at the folder.
    const InstallerRun run = world.run({"/SILENT", "/VERYSILENT"}, true, asRoot);
    QVERIFY(run.finished);
    QVERIFY(run.exitCode != 0);
    QVERIFY2(
        run.standardError.startsWith(installerPrefix + "cannot write into " + Platform::serviceDir().toUtf8() + ":"),
        run.standardError.constData());
    // The system's own reason must be passed on as well, not just the name of the folder.
    QVERIFY2(run.standardError.contains("Permission denied"), run.standardError.constData());

    // Checked once without retrying: the service was running before, and the failed install must
    // not have stopped it.
    QVERIFY(InstallerWorld::isRunning(Platform::serviceProcessName()));
    QCOMPARE(InstallerWorld::readFile(Platform::serviceExecutable()), oldProgram);
    QCOMPARE(installedVersion(), QStringLiteral("1.0"));
}

void tst_ServiceInstaller::refusesToRunAsAnotherUserThanRoot()
{
    InstallerWorld world(QStringLiteral(TAVIX_SOURCE_DIR));
    QVERIFY(world.ship(QStringLiteral("1.0"), "one"));
    // A test running as root has to switch users to be refused; otherwise it is another user
    // already.
    const InstallerRun run = world.run({"/SILENT", "/VERYSILENT"}, false, ::geteuid() == 0);
    QVERIFY(run.finished);
    QVERIFY(run.exitCode != 0);
    QVERIFY2(run.standardError.startsWith(installerPrefix + "must be run as root"), run.standardError.constData());
    // Not even an empty service folder may appear, so the installer has to check its user before
    // it creates anything.
    QVERIFY(!QFile::exists(Platform::serviceDir()));
}

// QCoreApplication is enough here, and it provides the event loop that QTest::qWait() and the QTRY
// checks work with.
QTEST_GUILESS_MAIN(tst_ServiceInstaller)
#include "tst_serviceinstaller.moc"
