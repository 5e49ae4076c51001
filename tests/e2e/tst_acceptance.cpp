// Acceptance runs of the real program: each case lays out a fresh world (its own common application-data
// folder, system settings, product, installed update service) and runs a copy of the built program in it
// as a person's product would start it, then checks the exit, the log and what the service received.
#include "acceptanceworld.h"
#include "childprocess.h"
#include "httptestserver.h"
#include "updateservicedouble.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QtTest>

#include <sys/stat.h>

namespace {

AcceptancePrograms programs()
{
    return {QStringLiteral(TAVIX_PROGRAM), QStringLiteral(TAVIX_SERVICE_DOUBLE),
            QStringLiteral(TAVIX_WEBSERVER_STANDIN)};
}

// Index of the first message at or after `from` that starts with the text, or -1.
int indexOfLine(const QStringList& messages, const QString& text, int from = 0)
{
    for (int i = qMax(0, from); i < messages.size(); ++i) {
        if (messages.at(i).startsWith(text))
            return i;
    }
    return -1;
}

int countLines(const QStringList& messages, const QString& text)
{
    int count = 0;
    for (const QString& message : messages)
        count += message.startsWith(text) ? 1 : 0;
    return count;
}

// The texts appear in this order (each after the one before it); the first missing one is named.
QString missingInOrder(const QStringList& messages, const QStringList& texts)
{
    int at = 0;
    for (const QString& text : texts) {
        const int found = indexOfLine(messages, text, at);
        if (found < 0)
            return text;
        at = found + 1;
    }
    return QString();
}

QString describe(const QList<AcceptanceProcess>& processes)
{
    QStringList names;
    for (const AcceptanceProcess& process : processes)
        names << QStringLiteral("%1 %2").arg(process.pid).arg(process.executable);
    return names.join(QStringLiteral(", "));
}

const int runLimitMs = 20000;
// The cloud's reply timer is 30000 ms; a run that waits for it gets room beyond that.
const int timeOutRunLimitMs = 60000;

const QString localVersion = QStringLiteral("1.0.0");
const QString newVersion = QStringLiteral("2.0.0");
const QString reference = QStringLiteral("tools");

QString requestText(const QJsonObject& request)
{
    const QString eventId = request.value("eventid").toString();
    const QJsonObject property = request.value("property").toObject();
    if (eventId == QLatin1String("ID_Update_New_Version"))
        return eventId + QLatin1Char(' ') + property.value("appname").toString() + QLatin1Char(' ') +
               property.value("version").toString();
    return eventId + QLatin1Char(' ') + property.value("appname").toString();
}

QStringList requestTexts(const QList<QJsonObject>& requests)
{
    QStringList texts;
    for (const QJsonObject& request : requests)
        texts << requestText(request);
    return texts;
}

QJsonObject referenceList()
{
    return UpdateServiceDouble::referenceDocument(
        QStringLiteral("Acceptance Demo"),
        {UpdateServiceDouble::referenceEntry(QStringLiteral("Tools"),
                                             QStringLiteral("http://127.0.0.1/packages/%1.setup.zip").arg(reference),
                                             QStringLiteral("1.1"))});
}

// A download that runs and installs with the given outcome.
QJsonArray download(const QString& package, bool downloaded = true, int installResult = 0)
{
    QJsonArray answers{UpdateServiceDouble::progress(package, 30), UpdateServiceDouble::progress(package, 100),
                       UpdateServiceDouble::finished(package, downloaded)};
    if (downloaded)
        answers.append(UpdateServiceDouble::installFinish(package, installResult));
    return answers;
}

QJsonObject answersCheckWith(const QString& productModel, const QString& version,
                             const QJsonObject& references = QJsonObject())
{
    return {{"check", QJsonArray{UpdateServiceDouble::checkFinish(productModel, version, references)}}};
}

// The cloud's answer offering the main package (named by its URL) and the reference package.
QByteArray cloudOffer(const QString& mainPackage)
{
    const QJsonObject data{
        {"firewareurl", QStringLiteral("http://127.0.0.1/packages/%1.setup.zip").arg(mainPackage)},
        {"firewarename", QStringLiteral("Acceptance Demo")},
        {"version", newVersion},
        {"reference", QJsonArray{QJsonObject{
                          {"firewarename", QStringLiteral("Tools")},
                          {"firewareurl", QStringLiteral("http://127.0.0.1/packages/%1.setup.zip").arg(reference)},
                          {"version", QStringLiteral("1.1")}}}},
    };
    return QJsonDocument(QJsonObject{{"success", true}, {"data", data}}).toJson(QJsonDocument::Compact);
}

QStringList queryKeys(const HttpTestRequest& request)
{
    QStringList keys;
    for (const auto& item : request.queryItems())
        keys << QString::fromUtf8(item.first);
    return keys;
}

QString queryValue(const HttpTestRequest& request, const QByteArray& key)
{
    for (const auto& item : request.queryItems()) {
        if (item.first == key)
            return QUrl::fromPercentEncoding(item.second);
    }
    return QString();
}

QList<HttpTestRequest> cloudRequests(const HttpTestServer& cloud)
{
    QList<HttpTestRequest> found;
    for (const HttpTestRequest& request : cloud.requests()) {
        if (request.path().endsWith("/api/firewares/upwarenew"))
            found << request;
    }
    return found;
}

} // namespace

Q_DECLARE_METATYPE(QJsonObject)

class TestAcceptance : public QObject
{
    Q_OBJECT

private slots:
    void supervision_data();
    void supervision();
    void secondStartForwardsAndShowsTheWindow();
    void confirmedStopReachesTheService();
    void serviceRoad_data();
    void serviceRoad();
    void internetRoad_data();
    void internetRoad();
    void reinstallThatKeepsFileTimesIsSeen();
    void relativeCommonAppDataFolder();
    void versionFileThatIsAFifo();
    void secretsStayWithTheUpdater();

private:
    // Every run ends by itself with code 0, with no thread left running and no process of its own left
    // behind other than the update service it started.
    static void verifyCleanEnd(const AcceptanceWorld& world, const AcceptanceRun& run);
};

void TestAcceptance::verifyCleanEnd(const AcceptanceWorld& world, const AcceptanceRun& run)
{
    QVERIFY2(!run.timedOut, "the program did not end by itself");
    QVERIFY2(run.endedWithZero(), run.standardError.constData());
    for (const QString& message : world.logMessages()) {
        QVERIFY2(!message.contains(QLatin1String("QThread")), qPrintable(message));
        QVERIFY2(!message.contains(QLatin1String("another thread")), qPrintable(message));
    }
    const QList<AcceptanceProcess> stray = world.strayProcesses();
    QVERIFY2(stray.isEmpty(), qPrintable(describe(stray)));
}

// The update service is made ready before anything else: started as found, installed or reinstalled from
// the product's installer, or, when that cannot be done, the program ends at once without a window.
void TestAcceptance::supervision_data()
{
    QTest::addColumn<QString>("installed"); // installed service version; empty: no service
    QTest::addColumn<QString>("shipped");   // the product's ServerVersion.ini; empty: none
    QTest::addColumn<bool>("hasInstaller");
    QTest::addColumn<QString>("installs"); // what the installer installs; empty: nothing
    QTest::addColumn<bool>("comesUp");
    QTest::addColumn<int>("installerRuns");
    QTest::addColumn<QString>("versionAfter"); // installed ServerVersion.ini after the run

    QTest::newRow("no service, no installer") << ""
                                              << "" << false << "" << false << 0 << "";
    QTest::newRow("no service, installer") << ""
                                           << "1.0" << true << "1.0" << true << 1 << "1.0";
    QTest::newRow("no service, installer installs nothing") << ""
                                                            << "1.0" << true << "" << false << 1 << "";
    QTest::newRow("versions equal") << "1.0"
                                    << "1.0" << true << "1.0" << true << 0 << "1.0";
    QTest::newRow("no shipped version") << "1.0"
                                        << "" << false << "" << true << 0 << "1.0";
    QTest::newRow("versions differ, reinstall") << "2.0"
                                                << "1.9" << true << "1.9" << true << 1 << "1.9";
    QTest::newRow("versions differ, reinstall fails") << "2.0"
                                                      << "1.9" << true << "" << false << 1 << "2.0";
}

void TestAcceptance::supervision()
{
    QFETCH(QString, installed);
    QFETCH(QString, shipped);
    QFETCH(bool, hasInstaller);
    QFETCH(QString, installs);
    QFETCH(bool, comesUp);
    QFETCH(int, installerRuns);
    QFETCH(QString, versionAfter);

    AcceptanceWorld world(programs());
    QVERIFY2(world.isValid(), qPrintable(world.error()));
    // Once up, the service says the product is up to date and the silent run ends.
    const QJsonObject scenario = answersCheckWith(world.product().productModel, localVersion);
    if (!installed.isEmpty())
        QVERIFY(world.installService(scenario, installed));
    if (!shipped.isEmpty())
        QVERIFY(world.shipServerVersion(shipped));
    if (hasInstaller)
        QVERIFY(world.shipInstaller(installs, scenario));

    const AcceptanceRun run = world.run(world.launchMessage(AcceptanceLaunch()), runLimitMs);
    verifyCleanEnd(world, run);

    const QStringList messages = world.logMessages();
    QStringList runs = world.installerRuns();
    QCOMPARE(runs.size(), installerRuns);
    for (const QString& arguments : runs)
        QCOMPARE(arguments, QStringLiteral("/SILENT /VERYSILENT"));
    QSettings versionFile(world.serviceDir() + QStringLiteral("/ServerVersion.ini"), QSettings::IniFormat);
    QCOMPARE(versionFile.value(QStringLiteral("versionInformation/version")).toString(), versionAfter);

    if (comesUp) {
        const QString missing = missingInOrder(
            messages, {"ApplicationConfig  initServer", "ApplicationConfig  startServer", "main ScenarioApp.exec()",
                       "KelUpdateMainPage checkVersionFromInternet", "KelUpdateMainPage closeWindow"});
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QVERIFY(!messages.contains(QStringLiteral("main updateServer app exit")));
        // Both service programs were started, once each; the web server in its folder, told to use it.
        const QStringList starts = world.webServerStarts();
        QCOMPARE(starts.size(), 1);
        const QString folder = world.serviceDir() + QStringLiteral("/nginx-1.16.0");
        QCOMPARE(starts.first(), QStringList({folder, "-p", folder + "/", "-c", "conf/nginx.conf"}).join('\t'));
        QCOMPARE(requestTexts(world.serviceRequests()),
                 QStringList{"ID_Update_New_Version " + world.product().productModel + " " + localVersion});
        // The service the updater started is still up (and is the only process of the world that is).
        QVERIFY(!world.processes().isEmpty());
    } else {
        QCOMPARE(messages.last(), QStringLiteral("main updateServer app exit"));
        QCOMPARE(indexOfLine(messages, QStringLiteral("main ScenarioApp.exec()")), -1);
        QCOMPARE(indexOfLine(messages, QStringLiteral("KelUpdateMainPage")), -1);
        QVERIFY(world.webServerStarts().isEmpty());
        QVERIFY(world.serviceRequests().isEmpty());
    }
    if (installed == QLatin1String("2.0") && installerRuns > 0) {
        const QString missing =
            missingInOrder(messages, {"ApplicationConfig  checkServerNeedUpdate", "ApplicationConfig  updateServer",
                                      "ApplicationConfig killProcess", "ApplicationConfig killProcess",
                                      "ApplicationConfig  installServer", "ApplicationConfig  checkServerRenewed"});
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }
}

// A second start with the same appname hands its message to the running instance and ends with 0 without
// reading any configuration; the running instance brings its window up again.
void TestAcceptance::secondStartForwardsAndShowsTheWindow()
{
    AcceptanceWorld world(programs());
    QVERIFY2(world.isValid(), qPrintable(world.error()));
    QVERIFY(world.installService(answersCheckWith(world.product().productModel, newVersion), QStringLiteral("1.0")));
    QVERIFY(world.shipServerVersion(QStringLiteral("1.0")));

    AcceptanceLaunch launch;
    launch.autoupdate = true;
    launch.language = QStringLiteral("en_US");
    auto first = world.start(world.launchMessage(launch));
    // The first instance offers the new version and waits for the user.
    QTRY_VERIFY_WITH_TIMEOUT(world.logMessages().contains(QStringLiteral("KelUpdateMainPage showFindNewFrame")), 20000);
    const int shownBefore = countLines(world.logMessages(), QStringLiteral("KelUpdateMainPage::showWindow() true"));

    const AcceptanceRun second = world.run(world.launchMessage(launch), runLimitMs);
    QVERIFY2(second.endedWithZero(), second.standardError.constData());
    QTRY_VERIFY_WITH_TIMEOUT(
        missingInOrder(world.logMessages(), {"KelUpdateMainPage showFindNewFrame", "KelScenarioManager showUI",
                                             "KelUpdateMainPage::showWindow() true"})
            .isEmpty(),
        10000);
    QVERIFY(first->isRunning());
    const QStringList messages = world.logMessages();
    QCOMPARE(countLines(messages, QStringLiteral("KelUpdateMainPage::showWindow() true")), shownBefore + 1);
    // The second start read no configuration and asked the service nothing.
    QCOMPARE(countLines(messages, QStringLiteral("ApplicationConfig QJsonObject(")), 1);
    QCOMPARE(countLines(messages, QStringLiteral("main ScenarioApp.exec()")), 1);
    QCOMPARE(world.serviceRequests().size(), 1);

    first->killNow();
    world.stopProcesses();
}

// The user starts the download, then closes the window and confirms the stop: the process ends at once, and
// the service has the stop in hand before it does.
void TestAcceptance::confirmedStopReachesTheService()
{
    const QString model = AcceptanceProduct().productModel;
    QJsonObject scenario = answersCheckWith(model, newVersion);
    // The download gets under way and then takes its time.
    scenario.insert("download", QJsonObject{{model, QJsonArray{UpdateServiceDouble::progress(model, 30),
                                                               UpdateServiceDouble::delay(60000)}}});
    AcceptanceWorld world(programs());
    QVERIFY2(world.isValid(), qPrintable(world.error()));
    QVERIFY(world.installService(scenario, QStringLiteral("1.0")));
    QVERIFY(world.shipServerVersion(QStringLiteral("1.0")));

    AcceptanceLaunch launch;
    launch.autoupdate = true;
    launch.language = QStringLiteral("en_US");
    QProcessEnvironment environment = world.environment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TAVIX_UI_ROBOT));
    environment.insert(QStringLiteral("TAVIX_UI_ROBOT"),
                       QStringLiteral("click updateButton;wait percentLabel=30%;click closeBtn;click okButton"));
    const AcceptanceRun run = world.run(world.launchMessage(launch), runLimitMs, environment);
    QVERIFY2(run.endedWithZero(), run.standardError.constData());
    const QString missing =
        missingInOrder(world.logMessages(),
                       {"KelUpdateMainPage showFindNewFrame", "KelUpdateMainPage sendMsgToServer IPC_DOWNLOAD_MAIN",
                        "KelUpdateMainPage sendMsgToServer IPC_STOPDOWNLOAD", "KelUpdateMainPage closeWindow"});
    QVERIFY2(missing.isEmpty(), qPrintable(missing));

    // The service received the stop, for the package it was downloading.
    QList<QJsonObject> requests;
    QTRY_VERIFY_WITH_TIMEOUT((requests = world.serviceRequests()).size() >= 3, 5000);
    QCOMPARE(requestTexts(requests),
             (QStringList{"ID_Update_New_Version " + model + " " + localVersion, "ID_update_To_Server " + model,
                          "ID_Stop_Update_To_Server " + model}));
    const QJsonObject download = requests.at(1).value("property").toObject();
    const QJsonObject stop = requests.at(2).value("property").toObject();
    QCOMPARE(stop.keys(), (QStringList{"appname", "url"}));
    QCOMPARE(stop.value("appname").toString(), model);
    QCOMPARE(stop.value("url").toString(), download.value("url").toString());
    world.stopProcesses();
}

// No Internet: the version comes from the service, and a silent run downloads and installs at once.
void TestAcceptance::serviceRoad_data()
{
    const QString model = AcceptanceProduct().productModel;
    QTest::addColumn<QJsonObject>("scenario");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QString>("outcome"); // the log line of the last frame
    QTest::addColumn<int>("limitMs");     // the service answers' time limits; 0: the program's own

    const QString check = "ID_Update_New_Version " + model + " " + localVersion;
    QJsonObject scenario = answersCheckWith(model, localVersion);
    QTest::newRow("service repeats the local version")
        << scenario << QStringList{check} << "receiveVersionFromServer local version" << 0;

    scenario = answersCheckWith(model, newVersion, referenceList());
    scenario.insert("download", QJsonObject{{reference, download(reference)}, {model, download(model)}});
    QTest::newRow("new version with a reference package")
        << scenario << QStringList{check, "ID_update_To_Server " + reference, "ID_update_To_Server " + model}
        << "KelUpdateMainPage showInstallSucessFrame" << 0;

    scenario = answersCheckWith(model, newVersion);
    scenario.insert("download", QJsonObject{{model, download(model, false)}});
    QTest::newRow("download fails") << scenario << QStringList{check, "ID_update_To_Server " + model}
                                    << "KelUpdateMainPage showDownloadFailedFrame" << 0;

    scenario = answersCheckWith(model, newVersion, referenceList());
    scenario.insert("download", QJsonObject{{reference, download(reference)}, {model, download(model, true, 1)}});
    QTest::newRow("installation fails") << scenario
                                        << QStringList{check, "ID_update_To_Server " + reference,
                                                       "ID_update_To_Server " + model}
                                        << "KelUpdateMainPage showInstallFailedFrame" << 0;

    // A result that is not the number 0 is a failed installation, whatever it looks like.
    scenario = answersCheckWith(model, newVersion);
    const QJsonArray textResult{UpdateServiceDouble::progress(model, 100), UpdateServiceDouble::finished(model, true),
                                QJsonObject{{"eventid", "ID_Install_Finish"}, {"appname", model}, {"result", "1"}}};
    scenario.insert("download", QJsonObject{{model, textResult}});
    QTest::newRow("installation result \"1\" as text") << scenario << QStringList{check, "ID_update_To_Server " + model}
                                                       << "KelUpdateMainPage showInstallFailedFrame" << 0;

    // A service that takes a request and never answers it: the run ends after the limit (shortened here).
    QTest::newRow("service never answers the version request")
        << QJsonObject{{"check", QJsonArray()}} << QStringList{check}
        << "KelUpdateMainPage no version answer from the service in time" << 3000;
    scenario = answersCheckWith(model, newVersion);
    scenario.insert("download", QJsonObject{{model, QJsonArray{UpdateServiceDouble::progress(model, 30)}}});
    QTest::newRow("service stops reporting on the download")
        << scenario << QStringList{check, "ID_update_To_Server " + model}
        << "KelUpdateMainPage no download report from the service in time" << 3000;
    scenario = answersCheckWith(model, newVersion);
    scenario.insert("download", QJsonObject{{model, QJsonArray{UpdateServiceDouble::progress(model, 100),
                                                               UpdateServiceDouble::finished(model, true)}}});
    QTest::newRow("service never reports the installation's end")
        << scenario << QStringList{check, "ID_update_To_Server " + model}
        << "KelUpdateMainPage no installation result from the service in time" << 3000;
}

void TestAcceptance::serviceRoad()
{
    QFETCH(QJsonObject, scenario);
    QFETCH(QStringList, requests);
    QFETCH(QString, outcome);
    QFETCH(int, limitMs);

    AcceptanceWorld world(programs());
    QVERIFY2(world.isValid(), qPrintable(world.error()));
    if (limitMs > 0) {
        for (const char* name :
             {"TAVIX_VERSION_ANSWER_LIMIT_MS", "TAVIX_DOWNLOAD_REPORT_LIMIT_MS", "TAVIX_INSTALL_RESULT_LIMIT_MS"})
            world.setEnvironmentValue(QLatin1String(name), QString::number(limitMs));
    }
    QVERIFY(world.installService(scenario, QStringLiteral("1.0")));
    QVERIFY(world.shipServerVersion(QStringLiteral("1.0")));

    const AcceptanceRun run = world.run(world.launchMessage(AcceptanceLaunch()), runLimitMs);
    verifyCleanEnd(world, run);
    QCOMPARE(requestTexts(world.serviceRequests()), requests);
    const QString missing = missingInOrder(
        world.logMessages(), {"KelUpdateMainPage showSearchVerFrame", "main ScenarioApp.exec()",
                              "TavixInteractiveSoftWidget slotResultNetWorkCheck false",
                              "KelUpdateMainPage checkVersionFromInternet", outcome, "KelUpdateMainPage closeWindow"});
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    // A silent run never shows its window.
    QCOMPARE(countLines(world.logMessages(), QStringLiteral("KelUpdateMainPage::showWindow() true")), 0);
}

// The Internet is reachable: the program asks the cloud itself and falls back to the service only when that
// request fails.
void TestAcceptance::internetRoad_data()
{
    const QString model = AcceptanceProduct().productModel;
    const QString mainPackage = QStringLiteral("AcceptanceMain");
    QTest::addColumn<HttpTestReply>("cloudReply");
    QTest::addColumn<QJsonObject>("scenario");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("steps"); // log lines in order after the network check
    QTest::addColumn<QString>("hostPath");  // the cloud host's own path; "-": the product names no host

    QJsonObject scenario;
    scenario.insert("download", QJsonObject{{reference, download(reference)}, {mainPackage, download(mainPackage)}});
    QTest::newRow("cloud offers a new version with a reference package")
        << HttpTestReply::json(cloudOffer(mainPackage)) << scenario
        << QStringList{"ID_update_To_Server " + reference, "ID_update_To_Server " + mainPackage}
        << QStringList{"KelUpdateMainPage checkVersionFromWide", "KelUpdateMainPage showInstallSucessFrame"} << "";
    QTest::newRow("cloud host with a path of its own")
        << HttpTestReply::json(cloudOffer(mainPackage)) << scenario
        << QStringList{"ID_update_To_Server " + reference, "ID_update_To_Server " + mainPackage}
        << QStringList{"KelUpdateMainPage checkVersionFromWide", "KelCtrlObject handleVersions",
                       "KelUpdateMainPage showInstallSucessFrame"}
        << "tenant/v2/";

    QTest::newRow("cloud refuses the signature")
        << HttpTestReply::status(401) << answersCheckWith(model, newVersion) << QStringList()
        << QStringList{"KelUpdateMainPage checkVersionFromWide"} << "";

    // Without a cloud host nothing can be asked there: the service road takes over at once.
    QTest::newRow("no cloud host") << HttpTestReply::json(cloudOffer(mainPackage))
                                   << answersCheckWith(model, localVersion)
                                   << QStringList{"ID_Update_New_Version " + model + " " + localVersion}
                                   << QStringList{"KelUpdateMainPage checkVersionFromWide",
                                                  "KelUpdateMainPage setSearchNetFromWide false",
                                                  "KelUpdateMainPage checkVersionFromInternet",
                                                  "receiveVersionFromServer local version"}
                                   << "-";

    QTest::newRow("cloud does not answer in time")
        << HttpTestReply::never() << answersCheckWith(model, localVersion)
        << QStringList{"ID_Update_New_Version " + model + " " + localVersion}
        << QStringList{"KelUpdateMainPage checkVersionFromWide", "KelUpdateMainPage setSearchNetFromWide false",
                       "KelUpdateMainPage checkVersionFromInternet", "receiveVersionFromServer local version"}
        << "";
}

void TestAcceptance::internetRoad()
{
    QFETCH(HttpTestReply, cloudReply);
    QFETCH(QJsonObject, scenario);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, steps);
    QFETCH(QString, hostPath);
    const bool noHost = hostPath == QLatin1String("-");
    if (noHost)
        hostPath.clear();

    HttpTestServer cloud;
    QVERIFY(cloud.isListening());
    cloud.setReply("/" + hostPath.toUtf8() + "api/firewares/upwarenew", cloudReply);

    AcceptanceWorld world(programs());
    QVERIFY2(world.isValid(), qPrintable(world.error()));
    AcceptanceProduct product;
    product.updateHost = noHost ? QString() : cloud.url(hostPath);
    QVERIFY(world.writeProduct(product));
    AcceptanceUpdaterSettings settings;
    settings.probeUrl1 = cloud.url(QStringLiteral("probe"));
    settings.probeUrl2 = cloud.url(QStringLiteral("probe"));
    QVERIFY(world.writeUpdaterSettings(settings));
    QVERIFY(world.installService(scenario, QStringLiteral("1.0")));
    QVERIFY(world.shipServerVersion(QStringLiteral("1.0")));

    const AcceptanceRun run = world.run(world.launchMessage(AcceptanceLaunch()), timeOutRunLimitMs);
    verifyCleanEnd(world, run);

    // One signed version query, its parameters in ascending order.
    const QList<HttpTestRequest> queries = cloudRequests(cloud);
    if (noHost) {
        QCOMPARE(queries.size(), 0);
    } else {
        QCOMPARE(queries.size(), 1);
        QCOMPARE(queries.first().path(), "/" + hostPath.toUtf8() + "api/firewares/upwarenew");
        QCOMPARE(queries.first().method, QByteArray("GET"));
        QCOMPARE(queryKeys(queries.first()),
                 QStringList({"buildversion", "productmodel", "restauth", "resttime", "sessionkey"}));
        QCOMPARE(queryValue(queries.first(), "buildversion"), localVersion);
        QCOMPARE(queryValue(queries.first(), "productmodel"), product.productModel);
    }

    QCOMPARE(requestTexts(world.serviceRequests()), requests);
    QStringList expected{"main ScenarioApp.exec()", "TavixInteractiveSoftWidget slotResultNetWorkCheck true"};
    expected << steps << "KelUpdateMainPage closeWindow";
    const QString missing = missingInOrder(world.logMessages(), expected);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

// An installer that copies with file times kept may leave a version file of the same length and time as
// the one it replaced: the reinstalled version is still read, and the service comes up.
void TestAcceptance::reinstallThatKeepsFileTimesIsSeen()
{
    AcceptanceWorld world(programs());
    QVERIFY2(world.isValid(), qPrintable(world.error()));
    const QJsonObject scenario = answersCheckWith(world.product().productModel, localVersion);
    QVERIFY(world.installService(scenario, QStringLiteral("2.0")));
    QVERIFY(world.shipServerVersion(QStringLiteral("1.9")));
    QVERIFY(world.shipInstaller(QStringLiteral("1.9"), scenario));
    // The installed and the packaged version files: same length, same time.
    const QDateTime time = QDateTime::fromSecsSinceEpoch(1767225600);
    for (const QString& file : {world.serviceDir() + QStringLiteral("/ServerVersion.ini"),
                                world.path(QStringLiteral("payload/ServerVersion.ini"))}) {
        QFile version(file);
        QVERIFY(version.open(QIODevice::ReadWrite));
        QVERIFY(version.setFileTime(time, QFileDevice::FileModificationTime));
    }
    QCOMPARE(QFileInfo(world.serviceDir() + QStringLiteral("/ServerVersion.ini")).size(),
             QFileInfo(world.path(QStringLiteral("payload/ServerVersion.ini"))).size());

    const AcceptanceRun run = world.run(world.launchMessage(AcceptanceLaunch()), runLimitMs);
    verifyCleanEnd(world, run);
    QCOMPARE(world.installerRuns().size(), 1);
    QCOMPARE(QFileInfo(world.serviceDir() + QStringLiteral("/ServerVersion.ini")).lastModified(), time);
    const QStringList messages = world.logMessages();
    QVERIFY(!messages.contains(QStringLiteral("main updateServer app exit")));
    const QString missing =
        missingInOrder(messages, {"ApplicationConfig  installServer", "ApplicationConfig  checkServerRenewed",
                                  "ApplicationConfig  startServer", "KelUpdateMainPage closeWindow"});
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    QCOMPARE(requestTexts(world.serviceRequests()),
             QStringList{"ID_Update_New_Version " + world.product().productModel + " " + localVersion});
}

// A relative $ALLUSERSPROFILE names the folder below the working folder the program started in, also for
// the programs it starts in their own folders.
void TestAcceptance::relativeCommonAppDataFolder()
{
    AcceptanceWorld world(programs());
    QVERIFY2(world.isValid(), qPrintable(world.error()));
    const QJsonObject scenario = answersCheckWith(world.product().productModel, localVersion);
    QVERIFY(world.installService(scenario, QStringLiteral("1.0")));
    QVERIFY(world.shipServerVersion(QStringLiteral("1.0")));
    world.setWorkingDirectory(world.root());
    world.setEnvironmentValue(QStringLiteral("ALLUSERSPROFILE"), QStringLiteral("ProgramData"));

    const AcceptanceRun run = world.run(world.launchMessage(AcceptanceLaunch()), runLimitMs);
    verifyCleanEnd(world, run);
    const QString folder = world.serviceDir() + QStringLiteral("/nginx-1.16.0");
    QCOMPARE(world.webServerStarts(),
             QStringList{QStringList({folder, "-p", folder + "/", "-c", "conf/nginx.conf"}).join('\t')});
    QCOMPARE(requestTexts(world.serviceRequests()),
             QStringList{"ID_Update_New_Version " + world.product().productModel + " " + localVersion});
    // Both service programs run from the world's folder.
    QTRY_COMPARE(world.processes().size(), 2);
}

// A version file path that names a FIFO reads as a missing file; nothing waits on it.
void TestAcceptance::versionFileThatIsAFifo()
{
    AcceptanceWorld world(programs());
    QVERIFY2(world.isValid(), qPrintable(world.error()));
    // No product model: the service is asked for the empty name and answers with the empty version.
    QVERIFY(world.installService(answersCheckWith(QString(), QString()), QStringLiteral("1.0")));
    const QString fifo = world.path(QStringLiteral("product/version.fifo"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    AcceptanceLaunch launch;
    launch.versionInfoFilePath = fifo;

    const AcceptanceRun run = world.run(world.launchMessage(launch), runLimitMs);
    verifyCleanEnd(world, run);
    QCOMPARE(requestTexts(world.serviceRequests()), QStringList{"ID_Update_New_Version  "});
    const QString missing =
        missingInOrder(world.logMessages(), {"ApplicationConfig  initServer", "receiveVersionFromServer local version",
                                             "KelUpdateMainPage closeWindow"});
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

// Client secrets given to the updater in its environment reach none of the programs it starts: neither
// the installer nor the service and the web server, which live on after it.
void TestAcceptance::secretsStayWithTheUpdater()
{
    AcceptanceWorld world(programs());
    QVERIFY2(world.isValid(), qPrintable(world.error()));
    const QJsonObject scenario = answersCheckWith(world.product().productModel, localVersion);
    QVERIFY(world.shipServerVersion(QStringLiteral("1.0")));
    QVERIFY(world.shipInstaller(QStringLiteral("1.0"), scenario));
    for (const char* name : {"TAVIX_SECRET_PHPCLIENT", "TAVIX_SECRET_PCCLIENT", "TAVIX_SECRET_DORIX"})
        world.setEnvironmentValue(QLatin1String(name), QStringLiteral("hush-") + QLatin1String(name));

    const AcceptanceRun run = world.run(world.launchMessage(AcceptanceLaunch()), runLimitMs);
    verifyCleanEnd(world, run);
    QCOMPARE(world.installerRuns().size(), 1);
    const QStringList installer = world.installerEnvironment();
    QVERIFY(installer.contains(AcceptanceWorld::markVariable() + QLatin1Char('=') + world.mark()));
    QVERIFY2(installer.filter(QStringLiteral("hush-")).isEmpty(), qPrintable(installer.join('\n')));

    QTRY_COMPARE(world.processes().size(), 2);
    for (const AcceptanceProcess& process : world.processes()) {
        const QStringList environment = AcceptanceWorld::processEnvironment(process.pid);
        QVERIFY(environment.contains(AcceptanceWorld::markVariable() + QLatin1Char('=') + world.mark()));
        QVERIFY2(environment.filter(QStringLiteral("TAVIX_SECRET")).isEmpty(), qPrintable(process.executable));
    }
}

QTEST_GUILESS_MAIN(TestAcceptance)
#include "tst_acceptance.moc"
