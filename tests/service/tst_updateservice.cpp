// The real update service through the real channel, with nginx as its upstream: versions, downloads with
// progress, resume, stop, verification, installation and marks, several updaters at once.
#include "servicefixture.h"

#include "cloud/cloudsigning.h"
#include "kelipc.h"
#include "nginxserver.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>

namespace {

// QJsonObject keeps its keys sorted, so equal objects give equal text, and a reply can be compared
// with this as a plain string, indentation and closing newline included.
QString indented(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// Builds what an upstream sends for one product. The tests write it as a JSON file named after the
// product below catalogue/ in the nginx root, and the queries for it show up in the log under
// /api/firewares/upwarenew. The reference list names further packages, with their own name, URL
// and version.
QJsonObject answer(const QString& version, const QString& url, const QJsonArray& references = {})
{
    return {{"success", true},
            {"data", QJsonObject{{"firewarename", "Demo Product"},
                                 {"firewareurl", url},
                                 {"version", version},
                                 {"reference", references}}}};
}

// Binds to a port the system picks, notes its number and lets it go, so a connection there is
// refused at once instead of running into a timeout. The number must be read before close(), after
// which serverPort() gives 0.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

// Each test sets up its own ServiceFixture, which stands for an updater and runs the service as a
// separate program. Settings are written before the service starts, requests follow, and then the
// messages the fixture has received are polled. What the service did is judged from outside: by
// its messages, files and log, and by the access logs of nginx.
class tst_UpdateService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void versionFromTheCloud();
    void mirrorIsAskedFirst();
    void catalogueWhenEveryUpstreamIsDown();
    void currentVersionBackWhenNothingIsKnown();
    void badMessagesAreDropped_data();
    void badMessagesAreDropped();
    void downloadVerifyInstallAndMark();
    void packageFromTheMirrorFirst_data();
    void packageFromTheMirrorFirst();
    void refusedUrls_data();
    void refusedUrls();
    void resumeAfterTheConnectionIsCut();
    void stopKeepsThePartFile();
    void twoUpdatersOfDifferentProducts();
    void secondRequestJoinsAndLeavingDoesNotStop();
    void hostNamedAfterARefreshIsFetched();
    void refreshAsksOnlyAboutKnownProducts();
    void secondServiceTakesNothingFromTheCloud();

private:
    // A package below <nginx root>/packages, signed with the fixture's key.
    QString makePackage(ServiceFixture& world, NginxServer& nginx, const QString& fileName, const QByteArray& body,
                        const QByteArray& padding = QByteArray());
};

// A skip or a failure here keeps the remaining tests from running, so they can rely on nginx and
// the service program being there.
void tst_UpdateService::initTestCase()
{
    if (!NginxServer::isAvailable())
        QSKIP("nginx is not installed");
    QVERIFY2(QFile::exists(ServiceFixture::program()), "TavixUpdateService is not built");
}

// Writes an archive with an install script made from body to where nginx serves it, and signs it
// with the key of world; the signature lands beside it with the suffix .minisig. Signing comes
// after writing because it covers the finished file. Returns the path, or a null string when
// either step fails, so callers check isEmpty() before going on.
QString tst_UpdateService::makePackage(ServiceFixture& world, NginxServer& nginx, const QString& fileName,
                                       const QByteArray& body, const QByteArray& padding)
{
    QList<ArchiveEntry> entries = ServiceFixture::installScript(body);
    // The padding gives a rate-limited download its length. Random bytes do not compress, so the
    // archive stays close to the padding's size: 1536 KiB at 512 KiB a second take about 3 s.
    if (!padding.isEmpty())
        entries << ArchiveEntry{QStringLiteral("payload.bin"), padding, 0644};
    const QString path = nginx.rootDir() + QStringLiteral("/packages/") + fileName;
    if (!ServiceFixture::writeTarGz(path, entries) || !world.sign(path))
        return QString();
    return path;
}

void tst_UpdateService::versionFromTheCloud()
{
    ServiceFixture world;
    NginxServer cloud;
    QVERIFY(cloud.start());
    const QJsonObject cloudAnswer = answer("2.0.0", cloud.url("packages/demo.tar.gz"),
                                           QJsonArray{QJsonObject{{"firewarename", "Tools"},
                                                                  {"firewareurl", cloud.url("packages/tools.tar.gz")},
                                                                  {"version", "1.1"}}});
    cloud.writeFile("catalogue/demo.json", json(cloudAnswer));
    QMap<QString, QString> settings = world.baseSettings(cloud.baseUrl());
    // The settings file and the environment carry different secrets for the same session key. The
    // signature check at the end of this test passes only when the service prefers the one from
    // the environment.
    settings.insert("Secrets/phpclient", "000000000000");
    world.writeSettings(settings);
    QVERIFY(world.startService({{"TAVIX_SECRET_PHPCLIENT", "a1b2c3d4e5f6"}}));

    world.sendVersionRequest("demo", "1.0.0");
    QTRY_COMPARE_WITH_TIMEOUT(world.received("ID_Check_Finish").size(), 1, 20000);
    const QJsonObject check = world.received("ID_Check_Finish").first();
    QCOMPARE(check.value("appname").toString(), QString("demo"));
    QCOMPARE(check.value("version").toString(), QString("2.0.0"));
    // What the updater reads: {"data": <the upstream's data>} as indented JSON text.
    QCOMPARE(check.value("reference").toString(), indented({{"data", cloudAnswer.value("data")}}));

    // The whole answer is kept in the catalogue.
    QFile stored(world.serviceFolder() + "/catalogue/demo.json");
    // Stored as it came, with the success field too, while the reply to the updater holds just the
    // data part.
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(stored.readAll()).object(), cloudAnswer);

    // The request is the updater's signed GET, signed with the secret of the environment.
    const QList<NginxAccessLogEntry> log = cloud.accessLog("/api/firewares/upwarenew");
    QCOMPARE(log.size(), 1);
    const QUrlQuery query(QString::fromLatin1(log.first().target.mid(log.first().target.indexOf('?') + 1)));
    QCOMPARE(query.queryItemValue("productmodel"), QString("demo"));
    QCOMPARE(query.queryItemValue("buildversion"), QString("1.0.0"));
    QCOMPARE(query.queryItemValue("sessionkey"), QString("phpclient"));
    // The signed text is the four parameters in alphabetical order, each written as name=value&,
    // followed directly by the secret. resttime is copied from the request, since the test cannot
    // know which value the service chose. The MD5 of this text in hex must equal restauth.
    const QString signatureInput = QString("buildversion=1.0.0&productmodel=demo&resttime=%1&sessionkey=phpclient&")
                                       .arg(query.queryItemValue("resttime")) +
                                   "a1b2c3d4e5f6";
    QCOMPARE(query.queryItemValue("restauth"), CloudSigning::md5Hex(signatureInput));
}

// The two servers give different versions, so the version in the reply tells which one answered.
// 3.0.0 is not taken for being the higher one: the cloud's log stays empty, so no comparison took
// place.
void tst_UpdateService::mirrorIsAskedFirst()
{
    ServiceFixture world;
    NginxServer mirror;
    NginxServer cloud;
    QVERIFY(mirror.start());
    QVERIFY(cloud.start());
    mirror.writeFile("catalogue/demo.json", json(answer("3.0.0", cloud.url("packages/demo-3.tar.gz"))));
    cloud.writeFile("catalogue/demo.json", json(answer("2.0.0", cloud.url("packages/demo-2.tar.gz"))));
    // The mirrors are a comma-separated list, tried from left to right: the closed port is
    // refused, the next mirror answers, and the cloud is left alone.
    QMap<QString, QString> settings = world.baseSettings(cloud.baseUrl());
    // A mirror that is down is passed over.
    settings.insert("Upstream/mirrors", QString("http://127.0.0.1:%1/,%2").arg(closedPort()).arg(mirror.baseUrl()));
    world.writeSettings(settings);
    QVERIFY(world.startService());

    world.sendVersionRequest("demo", "1.0.0");
    QTRY_COMPARE_WITH_TIMEOUT(world.received("ID_Check_Finish").size(), 1, 20000);
    QCOMPARE(world.received("ID_Check_Finish").first().value("version").toString(), QString("3.0.0"));
    QCOMPARE(mirror.accessLog("/api/firewares/upwarenew").size(), 1);
    QCOMPARE(cloud.accessLog("/api/firewares/upwarenew").size(), 0);
}

// A stored answer must be enough when neither mirror nor cloud can be reached. It is written
// before the service starts, in the form an upstream sends, and the reply wraps its data just as
// it would a fresh answer.
void tst_UpdateService::catalogueWhenEveryUpstreamIsDown()
{
    ServiceFixture world;
    const QJsonObject stored = answer("2.5.0", "http://127.0.0.1:1/packages/demo.tar.gz");
    QDir().mkpath(world.serviceFolder() + "/catalogue");
    QFile file(world.serviceFolder() + "/catalogue/demo.json");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(json(stored));
    file.close();
    QMap<QString, QString> settings = world.baseSettings(QString("http://127.0.0.1:%1/").arg(closedPort()));
    settings.insert("Upstream/mirrors", QString("http://127.0.0.1:%1/").arg(closedPort()));
    world.writeSettings(settings);
    QVERIFY(world.startService());

    world.sendVersionRequest("demo", "1.0.0");
    QTRY_COMPARE_WITH_TIMEOUT(world.received("ID_Check_Finish").size(), 1, 20000);
    const QJsonObject check = world.received("ID_Check_Finish").first();
    QCOMPARE(check.value("version").toString(), QString("2.5.0"));
    QCOMPARE(check.value("reference").toString(), indented({{"data", stored.value("data")}}));
}

// With no usable answer from the upstream and none stored, the service repeats the version it was
// told, 1.0.0, which offers the updater nothing newer. The updater still gets a reply and is not
// left waiting.
void tst_UpdateService::currentVersionBackWhenNothingIsKnown()
{
    ServiceFixture world;
    NginxServer cloud; // answers, but knows nothing of this product
    QVERIFY(cloud.start());
    cloud.writeFile("catalogue/other.json", json(answer("9.0", cloud.url("packages/other.tar.gz"))));
    world.writeSettings(world.baseSettings(cloud.baseUrl()));
    QVERIFY(world.startService());

    world.sendVersionRequest("demo", "1.0.0");
    QTRY_COMPARE_WITH_TIMEOUT(world.received("ID_Check_Finish").size(), 1, 20000);
    const QJsonObject check = world.received("ID_Check_Finish").first();
    QCOMPARE(check.value("appname").toString(), QString("demo"));
    QCOMPARE(check.value("version").toString(), QString("1.0.0"));
    // An unknown product must not leave a file behind; otherwise a later request would find a
    // stored answer.
    QVERIFY(!QFile::exists(world.serviceFolder() + "/catalogue/demo.json"));
}

// A good message is Base64 text around a JSON object with a known eventid and a property object
// that holds the fields this event needs, as strings. Each row breaks one of these rules; the
// first is sent as plain text, the others are encoded properly so that the JSON itself is what
// fails.
void tst_UpdateService::badMessagesAreDropped_data()
{
    QTest::addColumn<QString>("text");
    auto encoded = [](const QByteArray& jsonText) {
        return QString::fromLatin1(jsonText.toBase64());
    };
    QTest::newRow("not Base64 JSON") << QString("this is not a message");
    QTest::newRow("JSON but not an object") << encoded("[1, 2, 3]");
    QTest::newRow("unknown event id") << encoded(R"({"eventid": "ID_Format_Disk", "property": {}})");
    QTest::newRow("no property") << encoded(R"({"eventid": "ID_Update_New_Version"})");
    QTest::newRow("version request without appname")
        << encoded(R"({"eventid": "ID_Update_New_Version", "property": {"version": "1.0"}})");
    // The version is the number 1 and not a string; such a message is dropped, not converted.
    QTest::newRow("version as a number") << encoded(
        R"({"eventid": "ID_Update_New_Version", "property": {"appname": "demo", "version": 1}})");
    QTest::newRow("download without url")
        << encoded(R"({"eventid": "ID_update_To_Server", "property": {"appname": "demo", "version": "2.0"}})");
    QTest::newRow("stop without appname")
        << encoded(R"({"eventid": "ID_Stop_Update_To_Server", "property": {"url": ""}})");
}

void tst_UpdateService::badMessagesAreDropped()
{
    QFETCH(QString, text);
    ServiceFixture world;
    world.writeSettings(world.baseSettings(QString()));
    QVERIFY(world.startService());

    // The start-up lines have to be in the log before they are counted, or a late one would look
    // like a second reaction to the bad message.
    QTest::qWait(200);
    const int before = world.countLogLines("UpdateService");
    world.sendRaw(text);
    QTRY_COMPARE_WITH_TIMEOUT(world.countLogLines("UpdateService onText dropped"), 1, 10000);
    QTest::qWait(300);
    // One line, and nothing else happened.
    QCOMPARE(world.countLogLines("UpdateService"), before + 1);
    QVERIFY(world.received().isEmpty());
    // The service goes on: the next good request is answered, and it is the only answer.
    world.sendVersionRequest("demo", "1.0.0");
    // received() without an event name counts messages of every kind, so an answer to the bad
    // message would raise the total above 1 and fail the test.
    QTRY_COMPARE_WITH_TIMEOUT(world.received().size(), 1, 10000);
    QCOMPARE(world.received().first().value("eventid").toString(), QString("ID_Check_Finish"));
    QCOMPARE(world.countLogLines("dropped"), 1);
    QVERIFY(world.serviceRunning());
}

void tst_UpdateService::downloadVerifyInstallAndMark()
{
    ServiceFixture world;
    NginxServer cloud;
    cloud.setLimitRate(512 * 1024);
    QVERIFY(cloud.start());
    const QString installedFile = world.root() + "/installed.txt";
    // The script writes its environment into one line, parts divided by a bar; the :-none form
    // prints none when the variable is unset or empty, which makes a withheld secret visible.
    // arg() replaces %1 and leaves the %s of printf alone. The echoed line is looked for in the
    // service log later.
    const QString package =
        makePackage(world, cloud, "demo-2.0.0.tar.gz",
                    QString("printf '%s|%s|%s|%s\\n' \"$TAVIX_PACKAGE\" \"$TAVIX_VERSION\" \"$TAVIX_PACKAGE_FILE\" "
                            "\"${TAVIX_SECRET_PHPCLIENT:-none}\" > '%1'\necho install output line")
                        .arg(installedFile)
                        .toUtf8(),
                    ServiceFixture::randomBytes(1536 * 1024));
    QVERIFY(!package.isEmpty());
    cloud.writeFile("catalogue/demo.json", json(answer("2.0.0", cloud.url("packages/demo-2.0.0.tar.gz"))));
    world.writeSettings(world.baseSettings(cloud.baseUrl()));
    // The product's own store already holds its install path and an older mark: both stay.
    {
        // The inner block matters: QSettings writes its changes at the latest in its destructor,
        // so the file is complete before the service starts.
        QSettings product(world.root() + "/xdg/Ombrel/demo.conf", QSettings::IniFormat);
        product.setValue("InstallPath", "/opt/demo/");
        product.setValue("V1.0.0/InstalledDate", "earlier");
    }
    QVERIFY(world.startService({{"TAVIX_SECRET_PHPCLIENT", "a1b2c3d4e5f6"}}));

    // The service road: a version request, then the main package with "url" "".
    world.sendVersionRequest("demo", "1.0.0");
    // The reply must be in before the download is asked for: the next request has no URL, so the
    // service takes the one from the answer for demo.
    QTRY_COMPARE_WITH_TIMEOUT(world.received("ID_Check_Finish").size(), 1, 20000);
    world.sendDownloadRequest("demo", QString(), "2.0.0");
    QTRY_COMPARE_WITH_TIMEOUT(world.received("ID_Install_Finish", "demo").size(), 1, 60000);

    // Progress in whole percents that only grow, then the end of the download, then the installation.
    const QList<QJsonObject> progress = world.received("ID_Server_Progress", "demo");
    QVERIFY2(progress.size() >= 3, qPrintable(QString::number(progress.size())));
    int last = 0;
    for (const QJsonObject& p : progress) {
        // The key names tpye and progess are spelled this way in the messages, so they must be
        // matched letter by letter. The value has to be a JSON number, which Qt reports as a
        // double. An equal value may repeat, but none may fall.
        QCOMPARE(p.value("tpye").toString(), QString("download"));
        QVERIFY(p.value("progess").isDouble());
        QVERIFY(p.value("progess").toInt() >= last);
        last = p.value("progess").toInt();
    }
    QCOMPARE(last, 100);
    const QList<QJsonObject> finished = world.received("ID_Server_Finished", "demo");
    QCOMPARE(finished.size(), 1);
    // The defaults are the opposite of what is expected: a missing result reads as false here and
    // as -1 for the installation, so it cannot pass for success.
    QCOMPARE(finished.first().value("result").toBool(false), true);
    QCOMPARE(world.received("ID_Install_Finish", "demo").first().value("result").toInt(-1), 0);

    // install.sh ran with the package's name, version and file, without the secret.
    QFile out(installedFile);
    QVERIFY(out.open(QIODevice::ReadOnly));
    const QString cached = world.cacheDir() + "/demo-2.0.0.tar.gz";
    // The path in the third part shows that the script is given the package under its final name
    // and not the part file. trimmed() drops the line end that printf wrote.
    QCOMPARE(QString::fromUtf8(out.readAll()).trimmed(), QString("demo|2.0.0|%1|none").arg(cached));
    QVERIFY(world.serviceLog().contains("install output line"));

    // The verified file under its final name with its signature; no part file.
    QVERIFY(QFile::exists(cached));
    QVERIFY(QFile::exists(cached + ".minisig"));
    QVERIFY(!QFile::exists(cached + ".part"));
    QFile original(package);
    QFile kept(cached);
    QVERIFY(original.open(QIODevice::ReadOnly) && kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), original.readAll());

    // The mark as the updater reads it, the other groups as they were.
    QCOMPARE(ServiceFixture::marks("demo"), QStringList({"V1.0.0", "V2.0.0"}));
    QSettings product(world.root() + "/xdg/Ombrel/demo.conf", QSettings::IniFormat);
    QCOMPARE(product.value("InstallPath").toString(), QString("/opt/demo/"));
    QCOMPARE(product.value("V1.0.0/InstalledDate").toString(), QString("earlier"));
    QVERIFY(!QFile::exists(world.serviceFolder() + "/install.journal"));
}

void tst_UpdateService::packageFromTheMirrorFirst_data()
{
    QTest::addColumn<bool>("tamperedOnTheMirror");
    QTest::newRow("good copy on the mirror") << false;
    QTest::newRow("tampered copy on the mirror") << true;
}

void tst_UpdateService::packageFromTheMirrorFirst()
{
    QFETCH(bool, tamperedOnTheMirror);
    ServiceFixture world;
    NginxServer mirror;
    NginxServer cloud;
    QVERIFY(mirror.start());
    QVERIFY(cloud.start());
    const QString package =
        makePackage(world, cloud, "tools-1.1.tar.gz", "exit 0", ServiceFixture::randomBytes(200 * 1024));
    QVERIFY(!package.isEmpty());
    // The mirror serves what its service keeps: the file and its signature under packages/.
    QFile source(package);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray copy = source.readAll();
    // One flipped bit in the middle leaves the size unchanged, so the download itself succeeds and
    // the signature check has to find it. XOR with 1 changes the byte whatever its value.
    if (tamperedOnTheMirror)
        copy[copy.size() / 2] = static_cast<char>(copy.at(copy.size() / 2) ^ 0x01);
    mirror.writeFile("packages/tools-1.1.tar.gz", copy);
    QFile signature(package + ".minisig");
    QVERIFY(signature.open(QIODevice::ReadOnly));
    mirror.writeFile("packages/tools-1.1.tar.gz.minisig", signature.readAll());
    QMap<QString, QString> settings = world.baseSettings(cloud.baseUrl());
    settings.insert("Upstream/mirrors", mirror.baseUrl());
    world.writeSettings(settings);
    QVERIFY(world.startService());

    // The URL names the cloud, yet the mirror is asked first for the same file name below
    // packages/.
    world.sendDownloadRequest("tools", cloud.url("packages/tools-1.1.tar.gz"), "1.1");
    QTRY_COMPARE_WITH_TIMEOUT(world.received("ID_Install_Finish", "tools").size(), 1, 30000);
    QCOMPARE(world.received("ID_Server_Finished", "tools").first().value("result").toBool(false), true);
    QCOMPARE(world.received("ID_Install_Finish", "tools").first().value("result").toInt(-1), 0);
    QCOMPARE(mirror.accessLog("/packages/tools-1.1.tar.gz").size(), 1);
    // For the tampered row one package request goes to each server: the mirror's copy fails
    // verification and the cloud's is fetched instead. The updater sees success either way.
    QCOMPARE(cloud.accessLog("/packages/tools-1.1.tar.gz").size(), tamperedOnTheMirror ? 1 : 0);
    if (tamperedOnTheMirror)
        QVERIFY(world.serviceLog().contains("verification failed"));
}

// %1 stands for the port of the cloud, which is not known until the test runs. The last column
// tells whether the service queries the upstream before it refuses: a newer answer might name an
// unknown host, whereas the other rows are refused without asking.
void tst_UpdateService::refusedUrls_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("refreshesTheCatalogue");
    QTest::newRow("file URL") << "tools"
                              << "file:///etc/passwd" << false;
    QTest::newRow("ftp URL") << "tools"
                             << "ftp://127.0.0.1/packages/tools.tar.gz" << false;
    QTest::newRow("host no upstream names") << "tools"
                                            << "http://127.0.0.2:%1/packages/tools.tar.gz" << true;
    QTest::newRow("no file name") << "tools"
                                  << "http://127.0.0.1:%1/packages/" << false;
    QTest::newRow("package name with a path") << "../../tools"
                                              << "http://127.0.0.1:%1/packages/tools.tar.gz" << false;
}

void tst_UpdateService::refusedUrls()
{
    QFETCH(QString, package);
    QFETCH(QString, url);
    QFETCH(bool, refreshesTheCatalogue);
    ServiceFixture world;
    NginxServer cloud;
    QVERIFY(cloud.start());
    cloud.writeFile("catalogue/tools.json", json(answer("1.1", cloud.url("packages/tools.tar.gz"))));
    world.writeSettings(world.baseSettings(cloud.baseUrl()));
    QVERIFY(world.startService());
    if (url.contains("%1"))
        url = url.arg(cloud.port());

    world.sendDownloadRequest(package, url, "1.1");
    QTRY_COMPARE_WITH_TIMEOUT(world.received("ID_Server_Finished", package).size(), 1, 20000);
    QCOMPARE(world.received("ID_Server_Finished", package).first().value("result").toBool(true), false);
    QCOMPARE(world.countLogLines("UpdateService download refused"), 1);
    QCOMPARE(cloud.accessLog("/api/firewares/upwarenew").size(), refreshesTheCatalogue ? 1 : 0);
    // Refused must mean not fetched: the whole log is searched for a request below /packages.
    for (const NginxAccessLogEntry& entry : cloud.accessLog())
        QVERIFY2(!entry.path().startsWith("/packages"), entry.target.constData());
    QVERIFY(world.received("ID_Install_Finish").isEmpty());
}

void tst_UpdateService::resumeAfterTheConnectionIsCut()
{
    ServiceFixture world;
    NginxServer cloud;
    // At 256 KiB a second the 2 MiB package takes about 8 s, so the 20 percent waited for below
    // come after roughly 1.6 s and leave ample time to end the service in mid-transfer.
    cloud.setLimitRate(256 * 1024);
    QVERIFY(cloud.start());
    const QString package =
        makePackage(world, cloud, "big-1.0.tar.gz", "exit 0", ServiceFixture::randomBytes(2 * 1024 * 1024));
    QVERIFY(!package.isEmpty());
    const qint64 size = QFileInfo(package).size();
    world.writeSettings(world.baseSettings(cloud.baseUrl()));
    QVERIFY(world.startService());

    world.sendDownloadRequest("big", cloud.url("packages/big-1.0.tar.gz"), "1.0");
    QTRY_VERIFY_WITH_TIMEOUT(!world.received("ID_Server_Progress", "big").isEmpty() &&
                                 world.received("ID_Server_Progress", "big").last().value("progess").toInt() >= 20,
                             30000);
    // SIGTERM ends the service cleanly and keeps the part file.
    world.terminateService();
    QCOMPARE(world.serviceExitCode(), 0);
    const QString part = world.cacheDir() + "/big-1.0.tar.gz.part";
    QVERIFY(QFile::exists(part));
    const qint64 kept = QFileInfo(part).size();
    // Strictly between nothing and the full size: at either end the range checked later would
    // prove no resumption.
    QVERIFY(kept > 0 && kept < size);
    QVERIFY(!QFile::exists(world.cacheDir() + "/big-1.0.tar.gz"));

    cloud.setLimitRate(0);
    QVERIFY(cloud.start());
    world.clearReceived();
    QVERIFY(world.startService());
    // The restarted service is a new process: what it knows of the earlier attempt is what lies on
    // disk, so the resumption rests on the part file.
    world.sendDownloadRequest("big", cloud.url("packages/big-1.0.tar.gz"), "1.0");
    QTRY_COMPARE_WITH_TIMEOUT(world.received("ID_Install_Finish", "big").size(), 1, 30000);
    QCOMPARE(world.received("ID_Install_Finish", "big").first().value("result").toInt(-1), 0);

    // The second request asked for the rest only.
    const QList<NginxAccessLogEntry> requests = cloud.accessLog("/packages/big-1.0.tar.gz");
    QVERIFY(!requests.isEmpty());
    const NginxAccessLogEntry resumed = requests.last();
    QCOMPARE(resumed.range, QByteArray("bytes=") + QByteArray::number(kept) + "-");
    QCOMPARE(resumed.status, 206);
    QCOMPARE(resumed.bytesSent, size - kept);
    QFile original(package);
    QFile whole(world.cacheDir() + "/big-1.0.tar.gz");
    QVERIFY(original.open(QIODevice::ReadOnly) && whole.open(QIODevice::ReadOnly));
    QVERIFY(whole.readAll() == original.readAll());
}

void tst_UpdateService::stopKeepsThePartFile()
{
    ServiceFixture world;
    NginxServer cloud;
    // At 128 KiB a second the 2 MiB take about 16 s, so the stop arrives long before the download
    // could end by itself.
    cloud.setLimitRate(128 * 1024);
    QVERIFY(cloud.start());
    QVERIFY(
        !makePackage(world, cloud, "big-1.0.tar.gz", "exit 0", ServiceFixture::randomBytes(2 * 1024 * 1024)).isEmpty());
    world.writeSettings(world.baseSettings(cloud.baseUrl()));
    QVERIFY(world.startService());
    const QString url = cloud.url("packages/big-1.0.tar.gz");

    world.sendDownloadRequest("big", url, "1.0");
    QTRY_VERIFY_WITH_TIMEOUT(!world.received("ID_Server_Progress", "big").isEmpty(), 30000);
    world.sendStop(url, "big");
    QTRY_COMPARE_WITH_TIMEOUT(world.received("ID_Server_Finished", "big").size(), 1, 10000);
    // A stop is reported like a failed download, as a finished message with result false, so the
    // updater is not left waiting.
    QCOMPARE(world.received("ID_Server_Finished", "big").first().value("result").toBool(true), false);
    const int progressAtStop = world.received("ID_Server_Progress", "big").size();
    // If the transfer went on, 1.5 s would bring about 192 KiB, some 9 percent of the package, and
    // with it further progress messages.
    QTest::qWait(1500);
    QCOMPARE(world.received("ID_Server_Progress", "big").size(), progressAtStop);
    QVERIFY(world.received("ID_Install_Finish").isEmpty());
    QVERIFY(QFileInfo(world.cacheDir() + "/big-1.0.tar.gz.part").size() > 0);
    QVERIFY(world.serviceRunning());
}

void tst_UpdateService::twoUpdatersOfDifferentProducts()
{
    ServiceFixture world;
    NginxServer cloud;
    // nginx applies the limit to each request by itself, so both 1 MiB downloads take about 2 s
    // when they run side by side.
    cloud.setLimitRate(512 * 1024);
    QVERIFY(cloud.start());
    QVERIFY(!makePackage(world, cloud, "alpha-1.tar.gz", "exit 0", ServiceFixture::randomBytes(1024 * 1024)).isEmpty());
    QVERIFY(
        !makePackage(world, cloud, "beta-1.tar.gz", "exit 0", ServiceFixture::randomBytes(1024 * 1024 + 7)).isEmpty());
    cloud.writeFile("catalogue/alpha.json", json(answer("1", cloud.url("packages/alpha-1.tar.gz"))));
    cloud.writeFile("catalogue/beta.json", json(answer("1", cloud.url("packages/beta-1.tar.gz"))));
    world.writeSettings(world.baseSettings(cloud.baseUrl()));
    QVERIFY(world.startService());
    // A second updater on the channel.
    KelIPC second(23336, false);
    // The second client collects what it hears, decoded from Base64 JSON, so the end of the test
    // can compare its count with the fixture's.
    QList<QJsonObject> secondReceived;
    connect(&second, &KelIPC::sigRecvInfo, this, [&secondReceived](const QString& text) {
        secondReceived << QJsonDocument::fromJson(QByteArray::fromBase64(text.toUtf8())).object();
    });
    QTRY_VERIFY_WITH_TIMEOUT(second.isConnected(), 10000);

    world.sendVersionRequest("alpha", "0");
    second.sentInfo(
        QString::fromLatin1(QJsonDocument(QJsonObject{{"eventid", "ID_Update_New_Version"},
                                                      {"property", QJsonObject{{"appname", "beta"}, {"version", "0"}}}})
                                .toJson()
                                .toBase64()));
    // Two replies, although world asked for one product: answers reach both clients on the
    // channel.
    QTRY_COMPARE_WITH_TIMEOUT(world.received("ID_Check_Finish").size(), 2, 20000);
    world.sendDownloadRequest("alpha", QString(), "1");
    second.sentInfo(QString::fromLatin1(
        QJsonDocument(QJsonObject{{"eventid", "ID_update_To_Server"},
                                  {"property", QJsonObject{{"appname", "beta"}, {"url", ""}, {"version", "1"}}}})
            .toJson()
            .toBase64()));
    QTRY_COMPARE_WITH_TIMEOUT(world.received("ID_Install_Finish").size(), 2, 60000);

    for (const QString& name : {QString("alpha"), QString("beta")}) {
        QVERIFY(!world.received("ID_Server_Progress", name).isEmpty());
        QCOMPARE(world.received("ID_Server_Finished", name).size(), 1);
        QCOMPARE(world.received("ID_Install_Finish", name).first().value("result").toInt(-1), 0);
        QCOMPARE(ServiceFixture::marks(name), QStringList({"V1"}));
    }
    // The two downloads overlapped: beta made progress before alpha's download ended.
    const QList<QJsonObject> all = world.received();
    // Positions in the order of arrival; -1 means not seen yet, and the loop keeps the first match
    // of each kind.
    int alphaEnd = -1;
    int betaFirstProgress = -1;
    for (int i = 0; i < all.size(); ++i) {
        const QString event = all.at(i).value("eventid").toString();
        const QString name = all.at(i).value("msg").toObject().value("customField_1").toString();
        if (event == "ID_Server_Finished" && name == "alpha" && alphaEnd < 0)
            alphaEnd = i;
        if (event == "ID_Server_Progress" && name == "beta" && betaFirstProgress < 0)
            betaFirstProgress = i;
    }
    // A betaFirstProgress below alphaEnd also proves that alphaEnd was found: at -1 the comparison
    // would fail. Had beta waited for alpha to end, the order would be reversed.
    QVERIFY(betaFirstProgress >= 0 && betaFirstProgress < alphaEnd);
    // Every updater hears every answer, and keeps its own by name.
    QTRY_COMPARE_WITH_TIMEOUT(secondReceived.size(), all.size(), 5000);
}

void tst_UpdateService::secondRequestJoinsAndLeavingDoesNotStop()
{
    ServiceFixture world;
    NginxServer cloud;
    cloud.setLimitRate(512 * 1024);
    QVERIFY(cloud.start());
    QVERIFY(
        !makePackage(world, cloud, "tools-1.1.tar.gz", "exit 0", ServiceFixture::randomBytes(1024 * 1024)).isEmpty());
    world.writeSettings(world.baseSettings(cloud.baseUrl()));
    QVERIFY(world.startService());
    const QString url = cloud.url("packages/tools-1.1.tar.gz");

    // An updater asks and goes away while the file downloads.
    auto* leaving = new KelIPC(23336, false);
    QTRY_VERIFY_WITH_TIMEOUT(leaving->isConnected(), 10000);
    leaving->sentInfo(QString::fromLatin1(
        QJsonDocument(QJsonObject{{"eventid", "ID_update_To_Server"},
                                  {"property", QJsonObject{{"appname", "tools"}, {"url", url}, {"version", "1.1"}}}})
            .toJson()
            .toBase64()));
    // world has sent no request yet; it hears the progress because it listens on the same channel.
    // This proves that the download is under way before its requester leaves.
    QTRY_VERIFY_WITH_TIMEOUT(!world.received("ID_Server_Progress", "tools").isEmpty(), 20000);
    delete leaving;
    // Another asks for the same file: it joins the running download.
    world.sendDownloadRequest("tools", url, "1.1");
    QTRY_COMPARE_WITH_TIMEOUT(world.received("ID_Install_Finish", "tools").size(), 1, 30000);
    QCOMPARE(world.received("ID_Install_Finish", "tools").first().value("result").toInt(-1), 0);
    // Two requests, one download: a single finished message and a single entry in the cloud's log,
    // where a second transfer would add one of each.
    QCOMPARE(world.received("ID_Server_Finished", "tools").size(), 1);
    QCOMPARE(cloud.accessLog("/packages/tools-1.1.tar.gz").size(), 1);
    QVERIFY(world.serviceLog().contains("joins the running download"));
    QTest::qWait(300);
    QCOMPARE(world.received("ID_Install_Finish", "tools").size(), 1);
}

void tst_UpdateService::hostNamedAfterARefreshIsFetched()
{
    // A host that only a newer answer of the upstream names: the catalogue is refreshed, then the URL is fetched.
    ServiceFixture world;
    NginxServer cloud;
    QVERIFY(cloud.start());
    // Nothing is set up to listen at this address, so the transfer is not expected to succeed. The
    // result is not checked, only that the download was started and not refused.
    const QString otherHostUrl = QString("http://127.0.0.2:%1/packages/tools-1.1.tar.gz").arg(closedPort());
    cloud.writeFile("catalogue/demo.json",
                    json(answer("2.0", cloud.url("packages/demo.tar.gz"),
                                QJsonArray{QJsonObject{
                                    {"firewarename", "Tools"}, {"firewareurl", otherHostUrl}, {"version", "1.1"}}})));
    world.writeSettings(world.baseSettings(cloud.baseUrl()));
    QVERIFY(world.startService());

    // demo has not been asked about before, so no stored answer names 127.0.0.2. The service has
    // to query the cloud once, finds the URL among the references, and then accepts it.
    world.sendDownloadRequest("demo", otherHostUrl, "1.1");
    QTRY_COMPARE_WITH_TIMEOUT(world.received("ID_Server_Finished", "demo").size(), 1, 20000);
    QCOMPARE(cloud.accessLog("/api/firewares/upwarenew").size(), 1);
    QVERIFY(QFile::exists(world.serviceFolder() + "/catalogue/demo.json"));
    QCOMPARE(world.countLogLines("UpdateService download refused"), 0);
    QCOMPARE(world.countLogLines("UpdateService download starts"), 1);
}

void tst_UpdateService::refreshAsksOnlyAboutKnownProducts()
{
    // Any local user may ask about made-up products; a download from an unknown host then refreshes only the
    // products an upstream knows (and the one asked for), not every name ever asked about.
    ServiceFixture world;
    NginxServer cloud;
    QVERIFY(cloud.start());
    cloud.writeFile("catalogue/demo.json", json(answer("2.0", cloud.url("packages/demo.tar.gz"))));
    world.writeSettings(world.baseSettings(cloud.baseUrl()));
    QVERIFY(world.startService());

    world.sendVersionRequest("demo", "1.0");
    const int madeUp = 20;
    for (int i = 0; i < madeUp; ++i)
        world.sendVersionRequest(QString("made-up-%1").arg(i), "1.0");
    // The requests for made-up names get a reply too, so 21 replies are expected and 21 queries
    // reach the cloud.
    QTRY_COMPARE_WITH_TIMEOUT(world.received("ID_Check_Finish").size(), madeUp + 1, 20000);
    QTRY_COMPARE(cloud.accessLog("/api/firewares/upwarenew").size(), madeUp + 1);

    const QString otherHostUrl = QString("http://127.0.0.2:%1/packages/tools.tar.gz").arg(closedPort());
    world.sendDownloadRequest("tools", otherHostUrl, "1.1");
    QTRY_COMPARE_WITH_TIMEOUT(world.received("ID_Server_Finished", "tools").size(), 1, 20000);
    QCOMPARE(world.received("ID_Server_Finished", "tools").first().value("result").toBool(true), false);
    QStringList refreshed;
    const QList<NginxAccessLogEntry> queries = cloud.accessLog("/api/firewares/upwarenew");
    // Entries 0 to 20 belong to the version requests; from index 21 on they come from the refresh
    // that the unknown host set off.
    for (int i = madeUp + 1; i < queries.size(); ++i)
        refreshed << QUrlQuery(QUrl(QString::fromLatin1(queries[i].target)).query()).queryItemValue("productmodel");
    refreshed.sort();
    QCOMPARE(refreshed, QStringList({"demo", "tools"}));
}

void tst_UpdateService::secondServiceTakesNothingFromTheCloud()
{
    // A classroom: the first machine's service updates from the cloud; its folder, served by nginx as a mirror
    // (catalogue answers and packages/ from its cache), is all the second machine's service needs.
    NginxServer cloud;
    QVERIFY(cloud.start());
    // Must stay alive to the end, because the mirror serves the folders of this fixture.
    auto first = std::make_unique<ServiceFixture>();
    QVERIFY(
        !makePackage(*first, cloud, "demo-2.0.tar.gz", "exit 0", ServiceFixture::randomBytes(300 * 1024)).isEmpty());
    cloud.writeFile("catalogue/demo.json", json(answer("2.0", cloud.url("packages/demo-2.0.tar.gz"))));
    // The package is signed with the key of the first fixture, so the second service can verify it
    // only with this public key in its settings.
    const QString key = first->publicKey();
    first->writeSettings(first->baseSettings(cloud.baseUrl()));
    QVERIFY(first->startService());
    first->sendVersionRequest("demo", "1.0");
    QTRY_COMPARE_WITH_TIMEOUT(first->received("ID_Check_Finish").size(), 1, 20000);
    first->sendDownloadRequest("demo", QString(), "2.0");
    QTRY_COMPARE_WITH_TIMEOUT(first->received("ID_Install_Finish", "demo").size(), 1, 30000);
    QCOMPARE(first->received("ID_Install_Finish", "demo").first().value("result").toInt(-1), 0);
    first->terminateService();

    // The first service's own folder becomes the nginx root, so the catalogue answers it stored
    // are the mirror's answers. The packages lie in the cache directory and need the alias.
    NginxServer mirror(first->serviceFolder());
    // In nginx a matching regular expression location wins over a plain prefix one, so a .part
    // file below /packages/ gets 404 and an unfinished download is not handed on. The alias ends
    // with a slash because its location does. encodeName() gives the path in the encoding of the
    // file system.
    mirror.setExtraServerConfig(QByteArray("        location ~ \\.part$ { return 404; }\n"
                                           "        location /packages/ { alias ") +
                                QFile::encodeName(first->cacheDir()) + "/; }");
    QVERIFY(mirror.start());
    // Drops the entries of the first service; those that appear from now on come from the second.
    cloud.clearAccessLog();

    ServiceFixture second;
    // The cloud stays configured and running, so a query to it would succeed and be seen in the
    // log.
    QMap<QString, QString> settings = second.baseSettings(cloud.baseUrl());
    settings.insert("Security/publicKey", key);
    settings.insert("Upstream/mirrors", mirror.baseUrl());
    second.writeSettings(settings);
    QVERIFY(second.startService());
    second.sendVersionRequest("demo", "1.0");
    QTRY_COMPARE_WITH_TIMEOUT(second.received("ID_Check_Finish").size(), 1, 20000);
    QCOMPARE(second.received("ID_Check_Finish").first().value("version").toString(), QString("2.0"));
    second.sendDownloadRequest("demo", QString(), "2.0");
    QTRY_COMPARE_WITH_TIMEOUT(second.received("ID_Install_Finish", "demo").size(), 1, 30000);
    QCOMPARE(second.received("ID_Install_Finish", "demo").first().value("result").toInt(-1), 0);
    QCOMPARE(ServiceFixture::marks("demo"), QStringList{"V2.0"});

    QByteArray cloudRequests;
    for (const NginxAccessLogEntry& entry : cloud.accessLog())
        cloudRequests += entry.target + ' ';
    QVERIFY2(cloudRequests.isEmpty(), cloudRequests.constData());
    QCOMPARE(mirror.accessLog("/api/firewares/upwarenew").size(), 1);
    QCOMPARE(mirror.accessLog("/packages/demo-2.0.tar.gz").size(), 1);
    QCOMPARE(mirror.accessLog("/packages/demo-2.0.tar.gz").first().status, 200);
    QCOMPARE(mirror.accessLog("/packages/demo-2.0.tar.gz.minisig").size(), 1);
}

QTEST_GUILESS_MAIN(tst_UpdateService)
#include "tst_updateservice.moc"
