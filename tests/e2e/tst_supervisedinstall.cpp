// The updater's supervision with the real service installer "索维软件更新服务程序" in an acceptance world:
// the product ships the installer with the service beside it, the updater runs it (/SILENT /VERYSILENT) and
// starts what it laid out, Debian's nginx included, serving the service folder as the classroom mirror.
#include "acceptanceworld.h"
#include "testfiles.h"
#include "updateservicedouble.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <unistd.h>

namespace {

using TestFiles::freePort;
using TestFiles::processesOf;
using TestFiles::readAll;

const QString localVersion = QStringLiteral("1.0.0");

AcceptancePrograms programs()
{
    return {QStringLiteral(TAVIX_PROGRAM), QStringLiteral(TAVIX_SERVICE_DOUBLE),
            QStringLiteral(TAVIX_WEBSERVER_STANDIN)};
}

QByteArray get(const QString& url, int* status)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"), {"-s", "--max-time", "5", "-w", "\n%{http_code}", url});
    curl.waitForFinished(10000);
    const QByteArray out = curl.readAllStandardOutput();
    const int lastLine = out.lastIndexOf('\n');
    *status = out.mid(lastLine + 1).toInt();
    return out.left(lastLine);
}

QString installedVersion(const AcceptanceWorld& world)
{
    QSettings file(world.serviceDir() + QStringLiteral("/ServerVersion.ini"), QSettings::IniFormat);
    return file.value(QStringLiteral("versionInformation/version")).toString();
}

} // namespace

class TestSupervisedInstall : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void installsAndStartsTheMirror_data();
    void installsAndStartsTheMirror();
};

void TestSupervisedInstall::init()
{
    // Outside tests the installer runs as root only, and the updater elevates through pkexec otherwise.
    if (::geteuid() != 0)
        QSKIP("the real installer runs as root");
}

void TestSupervisedInstall::installsAndStartsTheMirror_data()
{
    QTest::addColumn<QString>("installed"); // the service version installed before the run; empty: none
    QTest::newRow("no service yet") << QString();
    QTest::newRow("an older service running") << QStringLiteral("2.4");
}

void TestSupervisedInstall::installsAndStartsTheMirror()
{
    QFETCH(QString, installed);
    AcceptanceWorld world(programs());
    QVERIFY2(world.isValid(), qPrintable(world.error()));
    // The mirror's workers read the service folder as www-data.
    QVERIFY(QFile::setPermissions(world.root(), QFile::permissions(world.root()) | QFile::ReadOther | QFile::ExeOther |
                                                    QFile::ReadGroup | QFile::ExeGroup));
    const QString productModel = world.product().productModel;
    const QJsonObject scenario{
        {"check", QJsonArray{UpdateServiceDouble::checkFinish(productModel, localVersion, QJsonObject())}}};
    const quint16 port = freePort();
    QVERIFY(world.writeServiceSettings(QStringLiteral("[Mirror]\nlisten=127.0.0.1:%1\n").arg(port).toUtf8()));
    const QString webServer = world.webServerExecutable();
    const auto stopWebServer = qScopeGuard([&] {
        // By its file: nginx rewrites its command line and environment, so the world's mark does not find it.
        TestFiles::killProcessesOf(webServer);
    });

    if (!installed.isEmpty()) {
        // A run that starts the older service and its (stand-in) web server, which then keep running.
        QVERIFY(world.installService(scenario, installed));
        QVERIFY(world.shipServerVersion(installed));
        QVERIFY(world.run(world.launchMessage(AcceptanceLaunch()), 20000).endedWithZero());
        QTRY_VERIFY(!processesOf(world.serviceExecutable()).isEmpty());
        QTRY_VERIFY(!processesOf(webServer).isEmpty());
    }
    const QList<qint64> oldProcesses = processesOf(world.serviceExecutable()) + processesOf(webServer);
    const int requestsBefore = world.serviceRequests().size();

    QVERIFY(world.shipRealInstaller(QStringLiteral(TAVIX_SOURCE_DIR "/packaging/installer/serviceinstaller.sh"),
                                    QStringLiteral(TAVIX_SOURCE_DIR "/packaging/nginx.conf.in"),
                                    QStringLiteral("2.5")));
    QVERIFY(world.setServiceScenario(scenario));
    const AcceptanceRun run = world.run(world.launchMessage(AcceptanceLaunch()), 60000);
    QVERIFY2(run.endedWithZero(), run.standardError.constData());
    // Silent, and no failure of the installer.
    QVERIFY2(!run.standardOutput.contains("索维软件更新服务程序"), run.standardOutput.constData());
    QVERIFY2(!run.standardError.contains("索维软件更新服务程序"), run.standardError.constData());

    const QStringList messages = world.logMessages();
    QVERIFY(messages.contains(QStringLiteral("ApplicationConfig  installServer")));
    QVERIFY(messages.contains(QStringLiteral("ApplicationConfig  startServer")));
    QVERIFY(!messages.contains(QStringLiteral("main updateServer app exit")));
    QCOMPARE(installedVersion(world), QStringLiteral("2.5"));
    QCOMPARE(readAll(webServer), readAll(QStringLiteral("/usr/sbin/nginx")));
    QCOMPARE(readAll(world.serviceExecutable()), readAll(QStringLiteral(TAVIX_SERVICE_DOUBLE)));

    // The programs of before were replaced; the new service answered the updater.
    for (qint64 pid : oldProcesses)
        QVERIFY2(!processesOf(world.serviceExecutable()).contains(pid) && !processesOf(webServer).contains(pid),
                 qPrintable(QString::number(pid)));
    QTRY_VERIFY(!processesOf(world.serviceExecutable()).isEmpty());
    QCOMPARE(world.serviceRequests().size(), requestsBefore + 1);

    // Supervision started Debian's nginx from the service folder: the mirror serves the catalogue.
    QTRY_VERIFY(!processesOf(webServer).isEmpty());
    const QByteArray catalogue = R"({"success":true,"data":{"version":"2.0"}})";
    QVERIFY(QDir().mkpath(world.serviceDir() + QStringLiteral("/catalogue")));
    QFile entry(world.serviceDir() + QStringLiteral("/catalogue/") + productModel + QStringLiteral(".json"));
    QVERIFY(entry.open(QIODevice::WriteOnly) && entry.write(catalogue) == catalogue.size());
    entry.close();
    int status = 0;
    QByteArray body;
    const QString url =
        QStringLiteral("http://127.0.0.1:%1/api/firewares/upwarenew?productmodel=%2").arg(port).arg(productModel);
    QTRY_VERIFY((body = get(url, &status), status == 200));
    QCOMPARE(body, catalogue);
}

QTEST_MAIN(TestSupervisedInstall)
#include "tst_supervisedinstall.moc"
