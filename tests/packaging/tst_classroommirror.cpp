// The classroom mirror end to end on one machine: two service folders (two worlds of their own), each with the
// real service. The first one, installed by the real installer, fetches a package from the cloud and its nginx
// (the installed configuration, on its own loopback port) serves it; the second one, whose [Upstream] mirrors=
// names the first, updates from it without taking a byte from the cloud, and refuses a tampered copy there,
// taking the cloud's instead.
#include "nginxserver.h"
#include "servicefixture.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

using TestFiles::freePort;
using TestFiles::processesOf;
using TestFiles::readAll;

const QString productModel = QStringLiteral("ClassroomDemo");
const QString packageFile = QStringLiteral("ClassroomDemo_2.0.tar.gz");

bool copyFile(const QString& from, const QString& to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

// One machine of the classroom: a service world, the environment its programs run with, and (for the mirror)
// the service folder laid out by the real installer with its nginx running.
class Machine
{
public:
    Machine()
    {
        // The fixture points this process's environment at its world; each machine keeps its own.
        m_environment.insert(QStringLiteral("ALLUSERSPROFILE"), qEnvironmentVariable("ALLUSERSPROFILE"));
        m_environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), qEnvironmentVariable("XDG_CONFIG_DIRS"));
        // The mirror's workers read the service folder as www-data.
        QFile::setPermissions(world.root(), QFile::permissions(world.root()) | QFile::ReadGroup | QFile::ExeGroup |
                                                QFile::ReadOther | QFile::ExeOther);
    }
    ~Machine() { TestFiles::killProcessesOf(webServer()); }

    QString webServer() const { return world.serviceFolder() + QStringLiteral("/nginx-1.16.0/nginx"); }
    QString mirrorAccessLog() const { return world.serviceFolder() + QStringLiteral("/nginx-1.16.0/logs/access.log"); }

    bool startService() { return world.startService(m_environment); }

    // The real installer lays out the service folder (the built service as its program); then the folder's
    // nginx is started as the updater's supervision starts it.
    bool installAndStartMirror(QString* why)
    {
        const QString payload = world.root() + QStringLiteral("/payload");
        QDir().mkpath(payload);
        if (!copyFile(ServiceFixture::program(), payload + QStringLiteral("/TavixUpdateService")) ||
            !copyFile(QStringLiteral(TAVIX_BINARY_DIR "/packaging/ServerVersion.ini"),
                      payload + QStringLiteral("/ServerVersion.ini")) ||
            !copyFile(QStringLiteral(TAVIX_SOURCE_DIR "/packaging/nginx.conf.in"),
                      payload + QStringLiteral("/nginx.conf.in"))) {
            *why = QStringLiteral("cannot lay out the payload");
            return false;
        }
        QProcess installer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto it = m_environment.cbegin(); it != m_environment.cend(); ++it)
            environment.insert(it.key(), it.value());
        environment.insert(QStringLiteral("TAVIX_SERVICE_PAYLOAD"), payload);
        environment.insert(QStringLiteral("TAVIX_INSTALLER_ALLOW_NON_ROOT"), QStringLiteral("1"));
        installer.setProcessEnvironment(environment);
        installer.start(QStringLiteral(TAVIX_SOURCE_DIR "/packaging/installer/serviceinstaller.sh"),
                        {QStringLiteral("/SILENT"), QStringLiteral("/VERYSILENT")});
        if (!installer.waitForFinished(60000) || installer.exitCode() != 0) {
            *why = QString::fromUtf8(installer.readAllStandardError());
            return false;
        }
        const QString folder = world.serviceFolder() + QStringLiteral("/nginx-1.16.0");
        if (!QProcess::startDetached(webServer(), {"-p", folder + "/", "-c", "conf/nginx.conf"}, folder)) {
            *why = QStringLiteral("nginx did not start");
            return false;
        }
        return true;
    }

    // Asks for the product's version, then has the package downloaded and installed; true when it was.
    bool update(const QString& packageUrl, QString* why)
    {
        world.clearReceived();
        world.sendVersionRequest(productModel, QStringLiteral("1.0"));
        for (int i = 0; i < 600 && world.received(QStringLiteral("ID_Check_Finish")).isEmpty(); ++i)
            QTest::qWait(50);
        if (world.received(QStringLiteral("ID_Check_Finish")).isEmpty()) {
            *why = QStringLiteral("no version answer");
            return false;
        }
        world.sendDownloadRequest(productModel, packageUrl, QStringLiteral("2.0"));
        for (int i = 0; i < 900 && world.received(QStringLiteral("ID_Install_Finish"), productModel).isEmpty(); ++i)
            QTest::qWait(50);
        const QList<QJsonObject> installed = world.received(QStringLiteral("ID_Install_Finish"), productModel);
        if (installed.isEmpty() || installed.first().value(QStringLiteral("result")).toInt(-1) != 0) {
            *why = QStringLiteral("not installed: ") +
                   QString::fromUtf8(QJsonDocument(installed.value(0)).toJson(QJsonDocument::Compact));
            return false;
        }
        return true;
    }

    // "<method> <path> <status>" of each request in the mirror's access log (nginx's combined format).
    QStringList accessLogRequests() const
    {
        static const QRegularExpression request(QStringLiteral("\"(\\S+) ([^ ?\"]+)[^\"]*\" (\\d+) "));
        QStringList requests;
        for (const QByteArray& line : readAll(mirrorAccessLog()).split('\n')) {
            const QRegularExpressionMatch match = request.match(QString::fromUtf8(line));
            if (match.hasMatch())
                requests << match.captured(1) + QLatin1Char(' ') + match.captured(2) + QLatin1Char(' ') +
                                match.captured(3);
        }
        return requests;
    }

    ServiceFixture world;

private:
    QMap<QString, QString> m_environment;
};

} // namespace

class tst_ClassroomMirror : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void secondMachineUpdatesFromTheMirror_data();
    void secondMachineUpdatesFromTheMirror();
};

void tst_ClassroomMirror::initTestCase()
{
    if (!NginxServer::isAvailable())
        QSKIP("Debian's nginx is not installed");
}

void tst_ClassroomMirror::secondMachineUpdatesFromTheMirror_data()
{
    QTest::addColumn<bool>("tampered");
    QTest::newRow("the mirror's copy") << false;
    QTest::newRow("a tampered copy on the mirror") << true;
}

void tst_ClassroomMirror::secondMachineUpdatesFromTheMirror()
{
    QFETCH(bool, tampered);
    auto first = std::make_unique<Machine>();
    QVERIFY(first->world.isValid());
    NginxServer cloud;
    QVERIFY(cloud.start());
    const QString packageUrl = cloud.url(QStringLiteral("files/") + packageFile);
    const QString packagePath = cloud.rootDir() + QStringLiteral("/files/") + packageFile;
    QDir().mkpath(QFileInfo(packagePath).absolutePath());
    QVERIFY(ServiceFixture::writeTarGz(packagePath, ServiceFixture::installScript("exit 0")));
    QVERIFY(first->world.sign(packagePath));
    const QJsonObject answer{{"success", true},
                             {"data", QJsonObject{{"firewarename", "Classroom Demo"},
                                                  {"firewareurl", packageUrl},
                                                  {"version", "2.0"},
                                                  {"reference", QJsonArray()}}}};
    cloud.writeFile(QStringLiteral("catalogue/") + productModel + QStringLiteral(".json"),
                    QJsonDocument(answer).toJson(QJsonDocument::Compact));

    // The first machine: installed by the installer, mirror on its own port, updated from the cloud.
    const quint16 mirrorPort = freePort();
    QMap<QString, QString> settings = first->world.baseSettings(cloud.baseUrl());
    settings.insert(QStringLiteral("Mirror/listen"), QStringLiteral("127.0.0.1:%1").arg(mirrorPort));
    first->world.writeSettings(settings);
    QString why;
    QVERIFY2(first->installAndStartMirror(&why), qPrintable(why));
    QVERIFY(first->startService());
    QVERIFY2(first->update(packageUrl, &why), qPrintable(why));
    const QString mirroredPackage = first->world.cacheDir() + QLatin1Char('/') + packageFile;
    QCOMPARE(readAll(mirroredPackage), readAll(packagePath));
    QVERIFY(QFile::exists(mirroredPackage + QStringLiteral(".minisig")));
    QVERIFY(QFile::exists(first->world.serviceFolder() + QStringLiteral("/catalogue/") + productModel + ".json"));
    if (tampered) {
        QFile copy(mirroredPackage);
        QVERIFY(copy.open(QIODevice::ReadWrite));
        QByteArray bytes = copy.readAll();
        bytes[bytes.size() / 2] = static_cast<char>(bytes.at(bytes.size() / 2) ^ 0x5a);
        QVERIFY(copy.seek(0) && copy.write(bytes) == bytes.size());
    }

    // The second machine: the first one as its mirror, the same cloud and key.
    auto second = std::make_unique<Machine>();
    QMap<QString, QString> secondSettings = second->world.baseSettings(cloud.baseUrl());
    secondSettings.insert(QStringLiteral("Security/publicKey"), first->world.publicKey());
    secondSettings.insert(QStringLiteral("Upstream/mirrors"), QStringLiteral("http://127.0.0.1:%1/").arg(mirrorPort));
    second->world.writeSettings(secondSettings);
    QVERIFY(second->startService());
    cloud.clearAccessLog();
    QVERIFY2(second->update(packageUrl, &why), qPrintable(why));

    const QString secondCopy = second->world.cacheDir() + QLatin1Char('/') + packageFile;
    QCOMPARE(readAll(secondCopy), readAll(packagePath));
    const QStringList mirrorRequests = first->accessLogRequests();
    QVERIFY2(mirrorRequests.contains(QStringLiteral("GET /api/firewares/upwarenew 200")),
             qPrintable(mirrorRequests.join('\n')));
    QVERIFY2(mirrorRequests.contains(QStringLiteral("GET /packages/") + packageFile + QStringLiteral(" 200")),
             qPrintable(mirrorRequests.join('\n')));
    QVERIFY2(mirrorRequests.contains(QStringLiteral("GET /packages/") + packageFile + QStringLiteral(".minisig 200")),
             qPrintable(mirrorRequests.join('\n')));

    const QList<NginxAccessLogEntry> fromCloud = cloud.accessLog();
    qint64 cloudBytes = 0;
    QStringList cloudRequests;
    for (const NginxAccessLogEntry& entry : fromCloud) {
        cloudBytes += entry.bytesSent;
        cloudRequests << QString::fromUtf8(entry.method + ' ' + entry.path());
    }
    if (!tampered) {
        // Nothing at all from the cloud: the version came from the mirror's catalogue, the package from its cache.
        QVERIFY2(fromCloud.isEmpty(), qPrintable(cloudRequests.join('\n')));
        QCOMPARE(cloudBytes, 0);
    } else {
        // The mirror's copy was refused; the package (and only it and its signature) came from the cloud.
        const QString path = QStringLiteral("/files/") + packageFile;
        QVERIFY2(cloudRequests.contains(QStringLiteral("GET ") + path), qPrintable(cloudRequests.join('\n')));
        QVERIFY2(!cloudRequests.contains(QStringLiteral("GET /api/firewares/upwarenew")),
                 qPrintable(cloudRequests.join('\n')));
        QVERIFY(cloudBytes >= QFileInfo(packagePath).size());
    }
}

QTEST_GUILESS_MAIN(tst_ClassroomMirror)
#include "tst_classroommirror.moc"
