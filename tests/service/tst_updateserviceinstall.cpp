// The real update service refusing what it must not install, and installations that fail, hang or are cut off.
#include "servicefixture.h"
#include "testfiles.h"

#include "nginxserver.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include <signal.h>

namespace {

using TestFiles::readAll;

// Signal 0 delivers nothing and only asks whether the process can be signalled. The pid > 0 guard
// matters because kill() takes 0 and negative numbers as process groups: an empty pid file parses
// to 0, and without the guard that would address the test's own group and look alive. A process
// that has ended but has not been reaped still counts as alive, so checks for its end have to
// poll.
bool processAlive(qint64 pid)
{
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

} // namespace

// Both tests are data-driven, and each row builds its own service fixture and nginx server as
// locals. One test takes a package through download, verification and installation and expects a
// given outcome; the other ends the service while a script is running and looks at what the next
// start makes of the journal.
class tst_UpdateServiceInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void packagesThatAreNotInstalled_data();
    void packagesThatAreNotInstalled();
    void restartDuringAnInstallation_data();
    void restartDuringAnInstallation();
};

void tst_UpdateServiceInstall::initTestCase()
{
    // A skip here skips every test of the class, so a machine without nginx reports no failure. A
    // service program that has not been built does fail the run.
    if (!NginxServer::isAvailable())
        QSKIP("nginx is not installed");
    QVERIFY2(QFile::exists(ServiceFixture::program()), "TavixUpdateService is not built");
}

void tst_UpdateServiceInstall::packagesThatAreNotInstalled_data()
{
    // How the package is made and served, what the settings change, and what the updater must hear. Only the
    // administrator's allowUnsigned=1 lets an unsigned package through.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("settingKey");
    QTest::addColumn<QString>("settingValue");
    QTest::addColumn<bool>("downloadResult");
    QTest::addColumn<int>("installResult"); // -1: no installation; -2: any result but 0
    QTest::addColumn<QString>("logText");

    QTest::newRow("unsigned") << "pkg.tar.gz"
                              << "unsigned"
                              << ""
                              << "" << false << -1 << "no signature";
    QTest::newRow("unsigned, allowUnsigned=1") << "pkg.tar.gz"
                                               << "unsigned"
                                               << "Security/allowUnsigned"
                                               << "1" << true << 0 << "installing an UNSIGNED package";
    QTest::newRow("tampered") << "pkg.tar.gz"
                              << "tampered"
                              << ""
                              << "" << false << -1 << "verification failed";
    QTest::newRow("wrong key") << "pkg.tar.gz"
                               << "wrong key"
                               << ""
                               << "" << false << -1 << "verification failed";
    QTest::newRow("no key configured") << "pkg.tar.gz"
                                       << "good"
                                       << "Security/publicKey"
                                       << "" << false << -1 << "no public key configured";
    QTest::newRow("oversized") << "pkg.tar.gz"
                               << "large"
                               << "Security/maxPackageMiB"
                               << "1" << false << -1 << "download failed";
    // From here on the download itself succeeds, as the package is properly signed; the refusal or
    // failure has to come from the installation step and arrives as its result code.
    QTest::newRow("dot-dot in the archive") << "pkg.tar.gz"
                                            << "dotdot"
                                            << ""
                                            << "" << true << 126 << "cannot be unpacked safely";
    QTest::newRow("unknown format") << "pkg.rar"
                                    << "good"
                                    << ""
                                    << "" << true << 126 << "unknown package format";
    QTest::newRow("no install.sh") << "pkg.tar.gz"
                                   << "no script"
                                   << ""
                                   << "" << true << 126 << "no executable install.sh";
    QTest::newRow("failing install.sh") << "pkg.tar.gz"
                                        << "exit 3"
                                        << ""
                                        << "" << true << 3 << "result 3";
    QTest::newRow("hanging install.sh") << "pkg.tar.gz"
                                        << "hang"
                                        << "Install/timeoutSeconds"
                                        << "2" << true << 124 << "timed out";
    QTest::newRow("crashing install.sh") << "pkg.tar.gz"
                                         << "crash"
                                         << ""
                                         << "" << true << -2 << "crashed";
}

void tst_UpdateServiceInstall::packagesThatAreNotInstalled()
{
    QFETCH(QString, fileName);
    QFETCH(QString, kind);
    QFETCH(QString, settingKey);
    QFETCH(QString, settingValue);
    QFETCH(bool, downloadResult);
    QFETCH(int, installResult);
    QFETCH(QString, logText);

    ServiceFixture world;
    NginxServer cloud;
    QVERIFY(cloud.start());
    const QString path = cloud.rootDir() + "/packages/" + fileName;
    // Filled only by the hanging script, which writes its own shell's pid here before it starts a
    // background sleep and waits for it.
    const QString pidFile = world.root() + "/script.pid";
    const QString escaped = world.root() + "/escaped.txt";
    // Kinds that the chain below does not name, such as "good", "tampered" or "wrong key", keep
    // this script. It would succeed if run, so a refusal cannot be blamed on the script.
    QList<ArchiveEntry> entries = ServiceFixture::installScript("exit 0");
    if (kind == "exit 3")
        entries = ServiceFixture::installScript("echo failing; exit 3");
    else if (kind == "hang")
        entries = ServiceFixture::installScript(QString("echo $$ > '%1'; sleep 300 & wait").arg(pidFile).toUtf8());
    else if (kind == "crash")
        entries = ServiceFixture::installScript("kill -SEGV $$");
    else if (kind == "no script")
        entries = {{"setup.sh", "#!/bin/sh\nexit 0\n", 0755}};
    else if (kind == "dotdot")
        entries << ArchiveEntry{"../../../escaped.txt", "outside", 0644};
    else if (kind == "large") {
        // Random bytes hardly compress, so the archive stays near 1536 KiB and exceeds the row's
        // limit of 1 MiB. Repetitive data could shrink below the limit and make the row pointless.
        entries << ArchiveEntry{"payload.bin", ServiceFixture::randomBytes(1536 * 1024), 0644};
    }
    if (fileName.endsWith(".tar.gz")) {
        QVERIFY(ServiceFixture::writeTarGz(path, entries));
    } else {
        // This file is signed like the others, so it gets past verification and is turned down for
        // its format alone.
        cloud.writeFile("packages/" + fileName, "Rar!\x1a\x07 not something this service installs");
    }
    if (kind != "unsigned")
        QVERIFY(world.sign(path, kind == "wrong key"));
    // The change has to come after signing, so that the signature covers the shorter file. The
    // block also closes the file, which flushes the extra bytes before the service can fetch it.
    if (kind == "tampered") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write("one more byte");
    }
    QMap<QString, QString> settings = world.baseSettings(cloud.baseUrl());
    // The key decides, not the value: "no key configured" has to store an empty publicKey over
    // whatever the base settings hold.
    if (!settingKey.isEmpty())
        settings.insert(settingKey, settingValue);
    world.writeSettings(settings);
    QVERIFY(world.startService());

    world.sendDownloadRequest("pkg", cloud.url("packages/" + fileName), "1.0");
    QTRY_COMPARE_WITH_TIMEOUT(world.received("ID_Server_Finished", "pkg").size(), 1, 30000);
    // The default is the opposite of the expected value, so a message without a boolean result
    // fails the row instead of matching by accident.
    QCOMPARE(world.received("ID_Server_Finished", "pkg").first().value("result").toBool(!downloadResult),
             downloadResult);
    if (installResult == -1) {
        // The absence of a message cannot be polled for, so an installation started by mistake
        // gets a short time to report itself.
        QTest::qWait(300);
        QVERIFY(world.received("ID_Install_Finish").isEmpty());
        // Nothing unverified stays behind under the final name or as a part file.
        QVERIFY(!QFile::exists(world.cacheDir() + "/" + fileName));
        if (kind != "large")
            QVERIFY(!QFile::exists(world.cacheDir() + "/" + fileName + ".part"));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(world.received("ID_Install_Finish", "pkg").size(), 1, 30000);
        const int result = world.received("ID_Install_Finish", "pkg").first().value("result").toInt(0);
        if (installResult == -2)
            QVERIFY(result != 0);
        else
            QCOMPARE(result, installResult);
    }
    QTRY_VERIFY_WITH_TIMEOUT(world.serviceLog().contains(logText.toUtf8()), 5000);
    // Only a result of 0 may leave a mark, made of "V" and the requested version; for every other
    // row the list must be empty.
    QCOMPARE(ServiceFixture::marks("pkg"), installResult == 0 ? QStringList{"V1.0"} : QStringList());
    QVERIFY(!QFile::exists(escaped));
    if (kind == "hang") {
        // The script and what it started were ended with it.
        const qint64 pid = readAll(pidFile).trimmed().toLongLong();
        QVERIFY(pid > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pid), 5000);
    }
    // Whatever the outcome, a finished or refused package leaves no journal, and the service
    // itself must outlive a script that fails, hangs or crashes.
    QVERIFY(!QFile::exists(world.serviceFolder() + "/install.journal"));
    QVERIFY(world.serviceRunning());
}

void tst_UpdateServiceInstall::restartDuringAnInstallation_data()
{
    QTest::addColumn<bool>("terminated");
    QTest::newRow("killed") << false;
    QTest::newRow("SIGTERM") << true;
}

void tst_UpdateServiceInstall::restartDuringAnInstallation()
{
    QFETCH(bool, terminated);
    ServiceFixture world;
    NginxServer cloud;
    QVERIFY(cloud.start());
    const QString started = world.root() + "/started";
    const QString path = cloud.rootDir() + "/packages/slow-1.0.tar.gz";
    QVERIFY(ServiceFixture::writeTarGz(
        path, ServiceFixture::installScript(QString("echo $$ > '%1'; exec sleep 300").arg(started).toUtf8())));
    QVERIFY(world.sign(path));
    world.writeSettings(world.baseSettings(cloud.baseUrl()));
    QVERIFY(world.startService());

    world.sendDownloadRequest("slow", cloud.url("packages/slow-1.0.tar.gz"), "1.0");
    // The shell creates the file before echo writes to it, so waiting for mere existence could
    // read an empty pid. Because of exec, the pid written is that of the sleep itself.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(started).size() > 0, 30000);
    const QString journal = world.serviceFolder() + "/install.journal";
    QVERIFY(QFile::exists(journal));
    const qint64 scriptPid = readAll(started).trimmed().toLongLong();
    QVERIFY(processAlive(scriptPid));
    if (terminated) {
        // A clean end stops the installation's processes and leaves the journal.
        world.terminateService();
        QCOMPARE(world.serviceExitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(scriptPid), 5000);
    } else {
        // Nothing is expected to stop the script on this path, so the test ends it. The negative
        // pid addresses a process group, which relies on the script leading its own.
        world.killService();
        ::kill(-static_cast<pid_t>(scriptPid), SIGKILL);
    }
    QVERIFY(QFile::exists(journal));

    QVERIFY(world.startService());
    QTRY_VERIFY_WITH_TIMEOUT(world.serviceLog().contains("an installation was interrupted"), 10000);
    const QByteArray log = world.serviceLog();
    // Cuts the log from the message to the next newline, so that the name, version and package
    // must all stand in that one entry and not somewhere else in the log.
    const QByteArray line = log.mid(log.indexOf("an installation was interrupted")).split('\n').first();
    QVERIFY2(line.contains("slow") && line.contains("1.0") && line.contains("slow-1.0.tar.gz"), line.constData());
    // This is not polled: the journal has to be gone by the time the log entry can be read.
    QVERIFY(!QFile::exists(journal));
    // The verified package is kept, and no mark was written.
    QVERIFY(QFile::exists(world.cacheDir() + "/slow-1.0.tar.gz"));
    QVERIFY(ServiceFixture::marks("slow").isEmpty());
}

QTEST_GUILESS_MAIN(tst_UpdateServiceInstall)
#include "tst_updateserviceinstall.moc"
