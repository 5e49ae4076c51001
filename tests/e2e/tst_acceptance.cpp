// Acceptance runs of the real program: each case lays out a fresh world (its own common application-data
// folder, system settings, product, installed update service) and runs a copy of the built program in it
// as a person's product would start it, then checks the exit, the log and what the service received.
#include "acceptanceworld.h"
#include "childprocess.h"
#include "httptestserver.h"
#include "updateservicedouble.h"

#include <QJsonArray>
#include <QtTest>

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
        if (request.path() == "/api/firewares/upwarenew")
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

    const QString check = "ID_Update_New_Version " + model + " " + localVersion;
    QJsonObject scenario = answersCheckWith(model, localVersion);
    QTest::newRow("service repeats the local version")
        << scenario << QStringList{check} << "receiveVersionFromServer local version";

    scenario = answersCheckWith(model, newVersion, referenceList());
    scenario.insert("download", QJsonObject{{reference, download(reference)}, {model, download(model)}});
    QTest::newRow("new version with a reference package")
        << scenario << QStringList{check, "ID_update_To_Server " + reference, "ID_update_To_Server " + model}
        << "KelUpdateMainPage showInstallSucessFrame";

    scenario = answersCheckWith(model, newVersion);
    scenario.insert("download", QJsonObject{{model, download(model, false)}});
    QTest::newRow("download fails") << scenario << QStringList{check, "ID_update_To_Server " + model}
                                    << "KelUpdateMainPage showDownloadFailedFrame";

    scenario = answersCheckWith(model, newVersion, referenceList());
    scenario.insert("download", QJsonObject{{reference, download(reference)}, {model, download(model, true, 1)}});
    QTest::newRow("installation fails") << scenario
                                        << QStringList{check, "ID_update_To_Server " + reference,
                                                       "ID_update_To_Server " + model}
                                        << "KelUpdateMainPage showInstallFailedFrame";
}

void TestAcceptance::serviceRoad()
{
    QFETCH(QJsonObject, scenario);
    QFETCH(QStringList, requests);
    QFETCH(QString, outcome);

    AcceptanceWorld world(programs());
    QVERIFY2(world.isValid(), qPrintable(world.error()));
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

    QJsonObject scenario;
    scenario.insert("download", QJsonObject{{reference, download(reference)}, {mainPackage, download(mainPackage)}});
    QTest::newRow("cloud offers a new version with a reference package")
        << HttpTestReply::json(cloudOffer(mainPackage)) << scenario
        << QStringList{"ID_update_To_Server " + reference, "ID_update_To_Server " + mainPackage}
        << QStringList{"KelUpdateMainPage checkVersionFromWide", "KelUpdateMainPage showInstallSucessFrame"};

    QTest::newRow("cloud refuses the signature")
        << HttpTestReply::status(401) << answersCheckWith(model, newVersion) << QStringList()
        << QStringList{"KelUpdateMainPage checkVersionFromWide"};

    QTest::newRow("cloud does not answer in time")
        << HttpTestReply::never() << answersCheckWith(model, localVersion)
        << QStringList{"ID_Update_New_Version " + model + " " + localVersion}
        << QStringList{"KelUpdateMainPage checkVersionFromWide", "KelUpdateMainPage setSearchNetFromWide false",
                       "KelUpdateMainPage checkVersionFromInternet", "receiveVersionFromServer local version"};
}

void TestAcceptance::internetRoad()
{
    QFETCH(HttpTestReply, cloudReply);
    QFETCH(QJsonObject, scenario);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, steps);

    HttpTestServer cloud;
    QVERIFY(cloud.isListening());
    cloud.setReply("/api/firewares/upwarenew", cloudReply);

    AcceptanceWorld world(programs());
    QVERIFY2(world.isValid(), qPrintable(world.error()));
    AcceptanceProduct product;
    product.updateHost = cloud.url();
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
    QCOMPARE(queries.size(), 1);
    QCOMPARE(queries.first().method, QByteArray("GET"));
    QCOMPARE(queryKeys(queries.first()),
             QStringList({"buildversion", "productmodel", "restauth", "resttime", "sessionkey"}));
    QCOMPARE(queryValue(queries.first(), "buildversion"), localVersion);
    QCOMPARE(queryValue(queries.first(), "productmodel"), product.productModel);

    QCOMPARE(requestTexts(world.serviceRequests()), requests);
    QStringList expected{"main ScenarioApp.exec()", "TavixInteractiveSoftWidget slotResultNetWorkCheck true"};
    expected << steps << "KelUpdateMainPage closeWindow";
    const QString missing = missingInOrder(world.logMessages(), expected);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

QTEST_GUILESS_MAIN(TestAcceptance)
#include "tst_acceptance.moc"
