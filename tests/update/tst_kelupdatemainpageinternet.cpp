/*
 * Drives a KelUpdateMainPage through its search for a new version with real sockets on the
 * loopback interface. A run starts in start(), which writes two probe addresses into version.ini,
 * publishes the launch settings as application properties and hands the page a network manager.
 * The probe result then sends the page either to the loopback cloud or to the update-service
 * double, and the tests follow that choice through the visible frame, the captured log and the
 * requests both servers recorded. The fixtures are rebuilt for each test. Cloud replies and
 * timeouts have to be set before start(), because the run begins there.
 */
#include "cloud/kelcloudrestclient.h"
#include "httptestserver.h"
#include "logcapture.h"
#include "network/ikelwideareanetmanager.h"
#include "network/kelnetworkmanager.h"
#include "testworld.h"
#include "update/kelupdatemainpage.h"
#include "updateservicedouble.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {
const QString kModel = QStringLiteral("TX-100");
const QString kCloseLine = QStringLiteral("KelUpdateMainPage closeWindow");
const QString kVersionPath = QStringLiteral("api/firewares/upwarenew");

// Listening without a port number makes the system choose a free one. The probe closes again when
// the function returns, so the returned address names a port that was just released and a
// connection to it is refused quickly instead of timing out.
QString closedSite()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
}

// Builds the cloud's version answer. The url may be empty, as in secondCheckResultIsIgnored, where
// the answer is there only to be noticed if the page asks for it.
QByteArray offer(const QString& url, const QString& version)
{
    const QJsonObject answer{{"success", true},
                             {"data", QJsonObject{{"firewareurl", url},
                                                  {"firewarename", "Classroom"},
                                                  {"version", version},
                                                  {"reference", QJsonArray()}}}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}
} // namespace

// The Internet road through a real page: real reachability probes against loopback sites, the real
// version query against a loopback cloud, and the update-service double on the real channel.
class TestKelUpdateMainPageInternet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void roads_data();
    void roads();
    void timeoutFallsBackToService();
    void secondCheckResultIsIgnored();

private:
    void start(bool reachable, bool needUI);
    QString frame() const;
    int versionRequestsToService() const;

    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<HttpTestServer> m_cloud;
    std::unique_ptr<HttpTestServer> m_site;
    std::unique_ptr<UpdateServiceDouble> m_service;
    std::unique_ptr<KelNetWorkManager> m_center;
    std::unique_ptr<KelUpdateMainPage> m_page;
};

void TestKelUpdateMainPageInternet::initTestCase()
{
    // Exempts the loopback hosts from a proxy configured in the environment, which could not reach
    // the servers of this process.
    qputenv("no_proxy", "127.0.0.1,localhost");
}

void TestKelUpdateMainPageInternet::init()
{
    m_world = std::make_unique<TestWorld>();
    QVERIFY(m_world->isValid());
    m_log = std::make_unique<LogCapture>();
    m_cloud = std::make_unique<HttpTestServer>();
    m_site = std::make_unique<HttpTestServer>();
    // The site answers 200 on whatever path the probe asks for, so a test needs no knowledge of
    // the probe's request.
    m_site->setDefaultReply(HttpTestReply::status(200));
    QVERIFY(m_cloud->isListening() && m_site->isListening());
    // The service answers a version request, after a moment, with a newer version than the local one.
    m_service = std::make_unique<UpdateServiceDouble>(QJsonObject{
        {"check", QJsonArray{UpdateServiceDouble::delay(1000),
                             UpdateServiceDouble::checkFinish(
                                 kModel, "3.0", UpdateServiceDouble::referenceDocument("Classroom", QJsonArray()))}}});
}

void TestKelUpdateMainPageInternet::cleanup()
{
    // The page goes first because it was given a raw pointer to m_center. The log and the
    // temporary world go last, so they are still there while the objects above them shut down.
    m_page.reset();
    m_center.reset();
    m_service.reset();
    m_site.reset();
    m_cloud.reset();
    m_log.reset();
    m_world.reset();
    // The reply timeout is a static setting that outlives the test. Without this line the 300 ms
    // of timeoutFallsBackToService would apply to the tests after it.
    KelCloudRestClient::setDefaultReplyTimeout(30000);
    // Setting a dynamic property to an invalid QVariant removes it, so the next test starts
    // without leftovers of this launch.
    for (const char* name : {"autoupdate", "projectName", "productmodel", "buildversion", "regeditversion", "host"})
        qApp->setProperty(name, QVariant());
}

void TestKelUpdateMainPageInternet::start(bool reachable, bool needUI)
{
    // The first probe address is closed in both cases. A reachable run therefore also shows that
    // one failed probe does not decide the result: the second one succeeds and the check still
    // reports true.
    const QString first = closedSite();
    const QString second = reachable ? m_site->url() : closedSite();
    m_world->writeFile(
        "updater/version.ini",
        QStringLiteral("[Network]\nprobeUrl1=%1\nprobeUrl2=%2\npingHost=127.0.0.1\n").arg(first, second).toUtf8());
    // The settings file and the properties are in place before the manager and the page are
    // constructed, so they are found whether they are read at construction or later.
    qApp->setProperty("autoupdate", needUI);
    qApp->setProperty("projectName", QStringLiteral("Classroom"));
    qApp->setProperty("productmodel", kModel);
    qApp->setProperty("buildversion", QStringLiteral("1.0"));
    qApp->setProperty("regeditversion", QStringLiteral("V1.0"));
    qApp->setProperty("host", m_cloud->url());
    m_center = std::make_unique<KelNetWorkManager>();
    m_page = std::make_unique<KelUpdateMainPage>(1.0);
    m_page->setNetWorkManager(m_center.get());
    m_page->setParam(QJsonObject());
}

// Gives the object name of the visible frame, or an empty string if there is no stack or no
// current page, so a comparison fails instead of crashing.
QString TestKelUpdateMainPageInternet::frame() const
{
    const auto* stack = m_page->findChild<QStackedWidget*>("stackedWidget");
    return stack && stack->currentWidget() ? stack->currentWidget()->objectName() : QString();
}

int TestKelUpdateMainPageInternet::versionRequestsToService() const
{
    int count = 0;
    for (const QJsonObject& request : m_service->requests())
        count += request.value("eventid").toString() == QLatin1String("ID_Update_New_Version");
    return count;
}

void TestKelUpdateMainPageInternet::roads_data()
{
    // expectedFrame is ignored in rows where closes is true, since the window ends without a
    // result frame. An empty hint also means that the service is not asked.
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<HttpTestReply>("cloudReply");
    QTest::addColumn<bool>("needUI");
    QTest::addColumn<QString>("expectedFrame");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("askService");
    QTest::addColumn<QString>("hint");

    // The three versions are distinct: the local one is 1.0, the cloud offers 2.0 and the service
    // offers 3.0.
    const HttpTestReply newVersion = HttpTestReply::json(offer("http://files/classroom.setup.zip", "2.0"));
    const HttpTestReply nothingOffered = HttpTestReply::json(R"({"success":false,"data":{}})");
    const QString tenSeconds = QStringLiteral("ID_SEARCHING_VERSION_10SEC");

    QTest::newRow("reachable, new version, with UI")
        << true << newVersion << true << "findNewFrame" << false << false << "";
    QTest::newRow("reachable, new version, silent: download at once")
        << true << newVersion << false << "downloadingFrame" << false << false << "";
    QTest::newRow("reachable, nothing offered, with UI")
        << true << nothingOffered << true << "newestFrame" << false << false << "";
    QTest::newRow("reachable, nothing offered, silent") << true << nothingOffered << false << "" << true << false << "";
    QTest::newRow("reachable, 401, with UI: adjust the time")
        << true << HttpTestReply::status(401) << true << "adjustTimeFrame" << false << false << "";
    QTest::newRow("reachable, 401, silent: ends without the service")
        << true << HttpTestReply::status(401) << false << "" << true << false << "";
    QTest::newRow("reachable, 500: the service road")
        << true << HttpTestReply::status(500) << true << "findNewFrame" << false << true << tenSeconds;
    // The status 200 in the unreachable rows is a filler, because roads() expects zero cloud
    // requests there.
    QTest::newRow("unreachable: the service road")
        << false << HttpTestReply::status(200) << true << "findNewFrame" << false << true << tenSeconds;
    QTest::newRow("unreachable, silent: the service road")
        << false << HttpTestReply::status(200) << false << "downloadingFrame" << false << true << tenSeconds;
}

// Checks the run in the order it unfolds: search frame, probe result, hint, then outcome. The
// service double waits 1000 ms before it answers, and that pause is what lets the hint and the
// disabled close button be observed before the next frame replaces them.
void TestKelUpdateMainPageInternet::roads()
{
    QFETCH(bool, reachable);
    QFETCH(HttpTestReply, cloudReply);
    QFETCH(bool, needUI);
    QFETCH(QString, expectedFrame);
    QFETCH(bool, closes);
    QFETCH(bool, askService);
    QFETCH(QString, hint);

    m_cloud->setReply("/" + kVersionPath.toUtf8(), cloudReply);
    start(reachable, needUI);
    // Compared without waiting, because the probes need the event loop and cannot have finished
    // yet.
    QCOMPARE(frame(), QStringLiteral("searchVerFrame"));

    QTRY_COMPARE_WITH_TIMEOUT(m_log->linesStartingWith("TavixInteractiveSoftWidget slotResultNetWorkCheck").size(), 1,
                              20000);
    QCOMPARE(m_log->linesStartingWith("TavixInteractiveSoftWidget slotResultNetWorkCheck").first(),
             QStringLiteral("TavixInteractiveSoftWidget slotResultNetWorkCheck %1").arg(reachable ? "true" : "false"));
    // On the service road after a failed cloud query the hint comes with the cloud's reply, later than the check.
    QTRY_COMPARE_WITH_TIMEOUT(m_page->findChild<QLabel*>("searchTipLabel")->text(), hint, 10000);
    // While the service is asked, the window cannot be closed; it can again once the service answered.
    QCOMPARE(m_page->findChild<QPushButton*>("closeBtn")->isEnabled(), hint.isEmpty());

    if (closes) {
        QTRY_COMPARE_WITH_TIMEOUT(m_log->linesStartingWith(kCloseLine).size(), 1, 10000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(frame(), expectedFrame, 10000);
        QCOMPARE(m_log->linesStartingWith(kCloseLine).size(), 0);
    }
    QTRY_COMPARE(versionRequestsToService(), askService ? 1 : 0);
    // A download may keep the close button locked, so a run that has reached downloadingFrame is
    // exempt here. In the other frames the button must be usable again.
    if (!closes)
        QVERIFY(m_page->findChild<QPushButton*>("closeBtn")->isEnabled() || expectedFrame == "downloadingFrame");
    // The cloud was asked exactly when the Internet was reachable, with the signed version query.
    QCOMPARE(m_cloud->requestCount(), reachable ? 1 : 0);
    if (reachable) {
        const HttpTestRequest request = m_cloud->lastRequest();
        QCOMPARE(request.path(), "/" + kVersionPath.toUtf8());
        // The names are compared as an ordered list, so an additional, missing or reordered query
        // item fails the test. The values are left unchecked.
        QList<QByteArray> keys;
        for (const auto& item : request.queryItems())
            keys << item.first;
        QCOMPARE(keys, (QList<QByteArray>{"buildversion", "productmodel", "restauth", "resttime", "sessionkey"}));
    }
    QCOMPARE(m_log->linesStartingWith("KelUpdateMainPage checkVersionFromWide").size(), reachable ? 1 : 0);
}

void TestKelUpdateMainPageInternet::timeoutFallsBackToService()
{
    // Has to precede start(), and shortens the wait for a cloud that accepts the query but does
    // not reply.
    KelCloudRestClient::setDefaultReplyTimeout(300);
    m_cloud->setReply("/" + kVersionPath.toUtf8(), HttpTestReply::never());
    start(true, true);

    QTRY_COMPARE_WITH_TIMEOUT(versionRequestsToService(), 1, 20000);
    // Read without waiting: the service has just received the request and holds its answer back
    // for 1000 ms, so the hint is still shown.
    QCOMPARE(m_page->findChild<QLabel*>("searchTipLabel")->text(), QStringLiteral("ID_SEARCHING_VERSION_10SEC"));
    QTRY_COMPARE(frame(), QStringLiteral("findNewFrame"));
    // One request means that the page does not repeat the query to the cloud after the timeout.
    QCOMPARE(m_cloud->requestCount(), 1);
}

void TestKelUpdateMainPageInternet::secondCheckResultIsIgnored()
{
    // The cloud has an offer ready although it must not be asked. If the late result were
    // followed, the request count below would become 1.
    m_cloud->setReply("/" + kVersionPath.toUtf8(), HttpTestReply::json(offer("", "2.0")));
    start(false, true);
    QTRY_COMPARE_WITH_TIMEOUT(versionRequestsToService(), 1, 20000);
    QTRY_COMPARE(frame(), QStringLiteral("findNewFrame"));

    // A late second answer of the reachability manager changes nothing.
    QMetaObject::invokeMethod(m_center->wideAreaNetManager()->getObject(), "sglResultNetWorkCheck", Q_ARG(bool, true),
                              Q_ARG(QString, "ClickedLoginButton"));
    // The absence of a reaction cannot be waited for, so the event loop gets 200 ms in which a
    // wrongly started query would reach a server.
    QTest::qWait(200);
    QCOMPARE(m_cloud->requestCount(), 0);
    QCOMPARE(versionRequestsToService(), 1);
    QCOMPARE(m_log->linesStartingWith("TavixInteractiveSoftWidget slotResultNetWorkCheck").size(), 1);
}

QTEST_MAIN(TestKelUpdateMainPageInternet)
#include "tst_kelupdatemainpageinternet.moc"
