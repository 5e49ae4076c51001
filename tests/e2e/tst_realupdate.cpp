// Whole updates with the real programs: the updater, the update service installed in the world's service
// folder, and Debian's nginx as the vendor cloud serving a version answer and two packages signed with a key
// made for the run. Each silent run must end with the reference package and the product's new version
// installed by the packages' own install.sh, and with the installed-version marks written.
#include "acceptanceworld.h"
#include "nginxserver.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QtTest>

namespace {

const QString localVersion = QStringLiteral("1.0.0");
const QString newVersion = QStringLiteral("2.0.0");
const QString referenceName = QStringLiteral("tavixfonts");
const QString referenceVersion = QStringLiteral("1.1");
// In milliseconds: a minute and a half for the whole silent run, with its downloads and both
// install scripts.
const int runLimitMs = 90000;

// Runs a tool to its end, blocking for at most 60 seconds. An empty folder leaves the tool in the
// test's own working folder.
bool runTool(const QString& program, const QStringList& arguments, const QString& folder = QString())
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    // waitForFinished also returns false when the program could not be started. The exit status
    // comes before the exit code, which means nothing after a crash.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << program << arguments << process.readAllStandardError();
        return false;
    }
    return true;
}

// The groups of a system settings file of the world.
QStringList groupsOf(const QString& file)
{
    // A missing file reads as an empty list, so an unwritten mark shows up as a failed comparison
    // in the caller.
    QSettings settings(file, QSettings::IniFormat);
    return settings.childGroups();
}

} // namespace

// Qt Test calls initTestCase once and then silentUpdate once for each data row. The key pair and
// the cloud are shared by the rows, while each row builds a world of its own.
class TestRealUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void silentUpdate_data();
    void silentUpdate();

private:
    // Builds <name>.tar.gz with install.sh at its top into the cloud's packages folder and signs it.
    bool makePackage(const QString& name, const QByteArray& installScript);

    // Holds demo.pub and demo.key until the test object is destroyed, because each makePackage
    // call signs with the same secret key.
    QTemporaryDir m_keys;
    QString m_publicKey;
    // Stays null until initTestCase has run. Its files and access log carry over from one row to
    // the next.
    std::unique_ptr<NginxServer> m_cloud;
};

// A skip here skips the test rows too, so they never meet a null m_cloud.
void TestRealUpdate::initTestCase()
{
    if (!NginxServer::isAvailable() || QStandardPaths::findExecutable(QStringLiteral("minisign")).isEmpty())
        QSKIP("nginx or minisign is missing (tools/setup-debian.sh installs them)");
    QVERIFY(m_keys.isValid());
    // -W makes a secret key without a password, so neither this call nor the later signing waits
    // for input.
    QVERIFY(runTool(QStringLiteral("minisign"), {"-G", "-W", "-f", "-p", m_keys.filePath("demo.pub"), "-s",
                                                 m_keys.filePath("demo.key")}));
    QFile pub(m_keys.filePath("demo.pub"));
    QVERIFY(pub.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = pub.readAll().split('\n');
    // The first line of a minisign public key file is a comment and the second is the key itself,
    // which the service's settings take.
    QVERIFY(lines.size() >= 2);
    m_publicKey = QString::fromLatin1(lines.at(1).trimmed());
    m_cloud = std::make_unique<NginxServer>();
    QString error;
    QVERIFY2(m_cloud->start(&error), qPrintable(error));
}

bool TestRealUpdate::makePackage(const QString& name, const QByteArray& installScript)
{
    QTemporaryDir source;
    const QString script = source.filePath(QStringLiteral("install.sh"));
    QFile file(script);
    if (!source.isValid() || !file.open(QIODevice::WriteOnly) || file.write(installScript) != installScript.size())
        return false;
    // Closing flushes the buffered script to disk. Without it tar could pack an empty or cut
    // install.sh, as the file object lives until the return.
    file.close();
    // Mode 0755; tar records it, so the unpacked script can be executed.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    const QString packages = m_cloud->rootDir() + QStringLiteral("/packages");
    QDir().mkpath(packages);
    const QString archive = packages + QLatin1Char('/') + name + QStringLiteral(".tar.gz");
    // Both rows build packages of the same names, so the archive and signature of the row before
    // go first.
    QFile::remove(archive);
    QFile::remove(archive + QStringLiteral(".minisig"));
    // tar runs inside the source folder, which makes the entry plain "install.sh" without leading
    // folders. minisign runs only if tar succeeded and puts its signature beside the archive as
    // <name>.tar.gz.minisig.
    return runTool(QStringLiteral("tar"), {"-czf", archive, "install.sh"}, source.path()) &&
           runTool(QStringLiteral("minisign"),
                   {"-S", "-s", m_keys.filePath("demo.key"), "-m", archive, "-t", name + QStringLiteral(" package")});
}

void TestRealUpdate::silentUpdate_data()
{
    QTest::addColumn<bool>("internet");
    QTest::newRow("no Internet: the service asks the cloud") << false;
    QTest::newRow("Internet: the updater asks the cloud") << true;
}

void TestRealUpdate::silentUpdate()
{
    QFETCH(bool, internet);

    AcceptanceWorld world({QStringLiteral(TAVIX_PROGRAM), QStringLiteral(TAVIX_UPDATE_SERVICE),
                           QStringLiteral(TAVIX_WEBSERVER_STANDIN)});
    QVERIFY2(world.isValid(), qPrintable(world.error()));
    AcceptanceProduct product;
    product.version = localVersion;
    // Only the Internet row gives the product the cloud's address; in both rows the service gets
    // it through its own settings.
    if (internet)
        product.updateHost = m_cloud->baseUrl();
    QVERIFY(world.writeProduct(product));
    if (internet) {
        AcceptanceUpdaterSettings settings;
        settings.probeUrl1 = m_cloud->url(QStringLiteral("probe.txt"));
        // Both probes point at the test's own nginx, so the row needs no outside network.
        settings.probeUrl2 = settings.probeUrl1;
        m_cloud->writeFile(QStringLiteral("probe.txt"), "up\n");
        QVERIFY(world.writeUpdaterSettings(settings));
    }
    QVERIFY(world.installService(QJsonObject(), QStringLiteral("1.0")));
    QFile::remove(world.serviceDir() + QStringLiteral("/scenario.json"));
    // The same version as the installed service, which keeps the run about the product's update.
    QVERIFY(world.shipServerVersion(QStringLiteral("1.0")));

    // The service's settings: the cloud and the vendor key.
    {
        // The block ends before the run because QSettings writes its file at the latest when it is
        // destroyed.
        QSettings service(world.path(QStringLiteral("xdg/Ombrel/TavixUpdateService.conf")), QSettings::IniFormat);
        service.setValue(QStringLiteral("Upstream/cloudHost"), m_cloud->baseUrl());
        service.setValue(QStringLiteral("Security/publicKey"), m_publicKey);
        service.setValue(QStringLiteral("Log/NeedLog"), 1);
        service.setValue(QStringLiteral("Log/Path"), world.path(QStringLiteral("service-log")));
    }

    // The packages: the reference package leaves a file; the product's writes its new version.
    const QString fontsFile = world.path(QStringLiteral("product/fonts-installed.txt"));
    QVERIFY(makePackage(referenceName,
                        QByteArray("#!/bin/sh\nset -e\necho \"$TAVIX_PACKAGE $TAVIX_VERSION\" > '") +
                            fontsFile.toUtf8() + "'\n"));
    // The sed line turns "version=1.0.0" into "version=2.0.0" in the product's version file.
    QVERIFY(makePackage(product.productModel,
                        QByteArray("#!/bin/sh\nset -e\nsed -i \"s/^version=.*/version=$TAVIX_VERSION/\" '") +
                            world.productVersionFile().toUtf8() + "'\n"));
    // The reference is called "Tavix Fonts" here but its archive tavixfonts; the checks below
    // expect the archive's name in the script's output and in the mark's file name.
    const QJsonObject answer{
        {"success", true},
        {"data", QJsonObject{{"firewarename", product.projectName},
                             {"firewareurl", m_cloud->url("packages/" + product.productModel + ".tar.gz")},
                             {"version", newVersion},
                             {"reference", QJsonArray{QJsonObject{
                                               {"firewarename", QStringLiteral("Tavix Fonts")},
                                               {"firewareurl", m_cloud->url("packages/" + referenceName + ".tar.gz")},
                                               {"version", referenceVersion}}}}}}};
    m_cloud->writeFile("catalogue/" + product.productModel + ".json", QJsonDocument(answer).toJson());
    // The counts below are exact: requests left from the row before would make them 2 instead of
    // 1.
    m_cloud->clearAccessLog();

    const AcceptanceRun run = world.run(world.launchMessage(AcceptanceLaunch()), runLimitMs);
    QVERIFY2(run.endedWithZero(), run.standardError.constData());

    // Installed by the packages themselves.
    QSettings productFile(world.productVersionFile(), QSettings::IniFormat);
    QCOMPARE(productFile.value(QStringLiteral("versionInformation/version")).toString(), newVersion);
    QFile fonts(fontsFile);
    QVERIFY(fonts.open(QIODevice::ReadOnly));
    // echo ends its line with a newline, which trimmed() removes; "tavixfonts 1.1" remains.
    QCOMPARE(fonts.readAll().trimmed(), (referenceName + QLatin1Char(' ') + referenceVersion).toUtf8());
    // The marks the updater reads next time; the product's install path is kept beside its mark.
    QCOMPARE(groupsOf(world.path("xdg/Ombrel/" + referenceName + ".conf")), QStringList{"V" + referenceVersion});
    const QString productConf = world.path("xdg/Ombrel/" + product.productModel + ".conf");
    // Other groups may stand beside V2.0.0 here, whereas the reference package's file must hold
    // its mark alone.
    QVERIFY(groupsOf(productConf).contains("V" + newVersion));
    QCOMPARE(QSettings(productConf, QSettings::IniFormat).value("InstallPath").toString(),
             world.installDir());

    // Who asked the cloud what: the version once, by the updater or by the service, then each package and
    // its signature.
    QStringList paths;
    // Probe requests are left out, as their number is not under test. An entry reads like
    // "/packages/tavixfonts.tar.gz 200", so a request with another status does not count.
    for (const NginxAccessLogEntry& entry : m_cloud->accessLog()) {
        if (entry.path() != "/probe.txt")
            paths << QString::fromLatin1(entry.path()) + QLatin1Char(' ') + QString::number(entry.status);
    }
    QCOMPARE(paths.count("/api/firewares/upwarenew 200"), 1);
    for (const QString& name : {referenceName, product.productModel}) {
        QCOMPARE(paths.count("/packages/" + name + ".tar.gz 200"), 1);
        QCOMPARE(paths.count("/packages/" + name + ".tar.gz.minisig 200"), 1);
    }
    const QStringList messages = world.logMessages();
    QVERIFY(messages.contains(QStringLiteral("KelUpdateMainPage closeWindow")));
    world.stopProcesses();
}

// The test itself needs no display; the updater runs as a separate process.
QTEST_GUILESS_MAIN(TestRealUpdate)
#include "tst_realupdate.moc"
