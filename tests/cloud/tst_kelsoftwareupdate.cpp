// The version query against a loopback cloud: the request it sends, the answer it passes on, the kind of
// failure it reports, its log lines, and its worker thread.
#include "cloud/kelcloudrestclient.h"
#include "cloud/kelctrlobject.h"
#include "cloud/kelsoftwareupdate.h"
#include "cloud/kelupwarethread.h"

#include "httptestserver.h"
#include "logcapture.h"
#include "testworld.h"

#include <QtTest>

#include <memory>

namespace {

// This is the path as the server sees it, with a leading slash; the marks used further down are
// written without one.
const QByteArray kPath = "/api/firewares/upwarenew";

// Every signal of one version-check object, in the order they arrived.
struct Results
{
    // Works with two sets of connections, as one list is needed for the order and one spy per
    // signal for the arguments. The update object must not emit once this object is gone.
    explicit Results(KelSoftWareUpdate* update)
        : error(update, &KelSoftWareUpdate::signalError)
        , version(update, &KelSoftWareUpdate::sigVersionCheckResult)
        , authenticate(update, &KelSoftWareUpdate::sigHttpAuthenticateError)
        , http(update, &KelSoftWareUpdate::sigHttpError)
    {
        QObject::connect(update, &KelSoftWareUpdate::signalError, [this] { order << "signalError"; });
        QObject::connect(update, &KelSoftWareUpdate::sigVersionCheckResult, [this] { order << "version"; });
        QObject::connect(update, &KelSoftWareUpdate::sigHttpAuthenticateError, [this] { order << "authenticate"; });
        QObject::connect(update, &KelSoftWareUpdate::sigHttpError, [this] { order << "httpError"; });
    }

    QSignalSpy error;
    QSignalSpy version;
    QSignalSpy authenticate;
    QSignalSpy http;
    QStringList order;
};

// The "ignored" entry is there to prove that unknown keys are not passed on, and the space in "TX
// 100" to make the encoding visible in the request.
QJsonObject query(const QString& host)
{
    return {{"host", host}, {"productmodel", "TX 100"}, {"buildversion", "1.0.3"}, {"ignored", "x"}};
}

// Null means that no controller or no worker exists yet. A test uses this to show that a refused
// query did not start a thread.
KelUpwareThread* workerOf(KelSoftWareUpdate& update)
{
    auto* ctrl = update.findChild<KelCtrlObject*>();
    return ctrl ? ctrl->upwareThread() : nullptr;
}

} // namespace

// No settings file is written here, since the host is part of each query. Replies are registered
// by path, so a request to the wrong path does not get the answer the test expects.
class TestKelSoftWareUpdate : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void requestAndAnswer_data();
    void requestAndAnswer();
    void noHostIsAFailedQuery_data();
    void noHostIsAFailedQuery();
    void failures_data();
    void failures();
    void lateReplyAfterTimeout();
    void answerUnderTheHostsOwnPath_data();
    void answerUnderTheHostsOwnPath();
    void versionQueryMark_data();
    void versionQueryMark();

private:
    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<HttpTestServer> m_server;
};

void TestKelSoftWareUpdate::init()
{
    m_world = std::make_unique<TestWorld>();
    m_server = std::make_unique<HttpTestServer>();
    QVERIFY(m_server->isListening());
}

// The default reply timeout is shared by the whole process. Without this reset, the 100 or 200 ms
// set by some tests would also apply to those that run later.
void TestKelSoftWareUpdate::cleanup()
{
    m_server.reset();
    m_world.reset();
    KelCloudRestClient::setDefaultReplyTimeout(KelCloudRestClient::kReplyTimeoutMs);
}

// An answer with success false is still an answer: both rows expect the version signal with the
// object unchanged, and its meaning is left to the receiver.
void TestKelSoftWareUpdate::requestAndAnswer_data()
{
    QTest::addColumn<bool>("trailingSlash");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("host with slash, a package") << true << QByteArray(R"({"success":true,"data":{"version":"2.0"}})");
    QTest::newRow("host without slash, nothing offered") << false << QByteArray(R"({"success":false})");
}

void TestKelSoftWareUpdate::requestAndAnswer()
{
    QFETCH(bool, trailingSlash);
    QFETCH(QByteArray, answer);
    m_server->setReply(kPath, HttpTestReply::json(answer));
    QString host = m_server->url();
    // The server's URL ends in a slash. Both spellings of the host must lead to the same path,
    // with neither a doubled nor a missing slash.
    if (!trailingSlash)
        host.chop(1);

    // Declared before the update object and so destroyed after it, which keeps the capture in
    // place while the worker is shut down.
    LogCapture log;
    KelSoftWareUpdate update;
    Results results(&update);
    update.checkSoftwareVersion(query(host));
    QTRY_COMPARE(results.order.size(), 1);
    QCOMPARE(results.order, QStringList{"version"});
    QCOMPARE(results.version.at(0).at(0).toJsonObject(), QJsonDocument::fromJson(answer).object());

    // One GET of host + path, its query in ascending key order with the signing keys merged in.
    QCOMPARE(m_server->requestCount(), 1);
    const HttpTestRequest request = m_server->lastRequest();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path(), kPath);
    QList<QByteArray> keys;
    for (const auto& item : request.queryItems())
        keys << item.first;
    // Neither "host" nor "ignored" is in the list. The positions used below follow from this
    // order: 0 is buildversion, 1 is productmodel and 4 is sessionkey.
    QCOMPARE(keys, (QList<QByteArray>{"buildversion", "productmodel", "restauth", "resttime", "sessionkey"}));
    QCOMPARE(request.queryItems().at(0).second, QByteArray("1.0.3"));
    QCOMPARE(request.queryItems().at(1).second, QByteArray("TX+100"));
    QCOMPARE(request.queryItems().at(4).second, QByteArray("phpclient"));

    // The log shows the parameters before encoding and signing, so it has "TX 100" where the
    // request has "TX+100".
    const QString params = QStringLiteral(R"(QMap(("buildversion", "1.0.3")("productmodel", "TX 100")))");
    QCOMPARE(log.linesStartingWith("KelCtrlObject::upwares"),
             QStringList{QStringLiteral("KelCtrlObject::upwares %1 \"%2\"").arg(params, host)});
    QCOMPARE(log.linesStartingWith("-----check").size(), 1);
    QCOMPARE(log.linesStartingWith("----------thread run").size(), 1);
    QCOMPARE(log.linesStartingWith("KelCtrlObject sltRequestReturn").size(), 1);
    // The expected text is built by parsing and writing the answer again, because QJsonObject
    // sorts its keys: the first row's answer is logged with "data" ahead of "success".
    QCOMPARE(log.linesStartingWith("KelCtrlObject handleVersions"),
             QStringList{QStringLiteral("KelCtrlObject handleVersions QJsonObject(%1)")
                             .arg(QString::fromUtf8(QJsonDocument::fromJson(answer).toJson(QJsonDocument::Compact)))});

    // The worker has ended its run once its request produced its result.
    QVERIFY(workerOf(update));
    // The result can arrive shortly before the thread has ended, so this waits instead of checking
    // once.
    QTRY_VERIFY(!workerOf(update)->isRunning());
}

// An empty host, a missing one and one that is a number must all be treated the same way.
void TestKelSoftWareUpdate::noHostIsAFailedQuery_data()
{
    QTest::addColumn<QJsonObject>("info");
    QTest::newRow("empty host") << query(QString());
    QTest::newRow("missing host") << QJsonObject{{"productmodel", "M"}, {"buildversion", "1"}};
    QTest::newRow("host not a string") << QJsonObject{{"host", 42}, {"productmodel", "M"}};
}

// Nothing can be asked without a host; the query fails at once (so the page takes the service road) and
// sends nothing.
void TestKelSoftWareUpdate::noHostIsAFailedQuery()
{
    QFETCH(QJsonObject, info);
    LogCapture log;
    KelSoftWareUpdate update;
    Results results(&update);
    // The slot is called directly and the results are compared without running the event loop, so
    // both signals have to be emitted before it returns, the general error first.
    update.sltCheckSoftwareVersion(info);
    QCOMPARE(results.order, (QStringList{"signalError", "httpError"}));
    QCOMPARE(results.error.at(0).at(0).value<ErrorInfo>(), ErrorInfo(0));
    QCOMPARE(workerOf(update), nullptr);
    QCOMPARE(log.lines(), QStringList());
    // Leaves time for a delayed request or signal, so the two checks below cover more than the
    // moment of the call.
    QTest::qWait(50);
    QCOMPARE(m_server->requestCount(), 0);
    QCOMPARE(results.order.size(), 2);
}

// An empty logLine means that no line with the KelSoftWareUpdate prefix may appear at all, as in
// the 401 row. That row also has a body that says success, which must not turn it into an answer.
void TestKelSoftWareUpdate::failures_data()
{
    QTest::addColumn<HttpTestReply>("reply");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("500") << HttpTestReply::status(500) << "httpError"
                         << "KelSoftWareUpdate::sltHttpRequestError emit sigHttpError";
    QTest::newRow("200 with garbage") << HttpTestReply::json("<html>") << "httpError"
                                      << "KelSoftWareUpdate::sltHttpRequestError emit sigHttpError";
    QTest::newRow("401") << HttpTestReply::status(401, R"({"success":true})") << "authenticate"
                         << "";
    QTest::newRow("no reply in time") << HttpTestReply::never() << "httpError"
                                      << "KelSoftWareUpdate::slthttptimeout emit sigHttpError";
}

void TestKelSoftWareUpdate::failures()
{
    QFETCH(HttpTestReply, reply);
    QFETCH(QString, expected);
    QFETCH(QString, logLine);
    // Set before the update object exists, so that the client used for the query picks it up. It
    // is short enough for the row without a reply to fail quickly.
    KelCloudRestClient::setDefaultReplyTimeout(200);
    m_server->setReply(kPath, reply);

    LogCapture log;
    KelSoftWareUpdate update;
    Results results(&update);
    update.checkSoftwareVersion(query(m_server->url()));
    QTRY_COMPARE(results.order.size(), 1);
    // A failure must be reported once; the extra wait gives a second signal the chance to show up.
    QTest::qWait(100);
    QCOMPARE(results.order, QStringList{expected});
    QCOMPARE(log.linesStartingWith("KelSoftWareUpdate"), logLine.isEmpty() ? QStringList() : QStringList{logLine});
    QCOMPARE(log.linesStartingWith("KelCtrlObject handleVersions").size(), 0);
}

void TestKelSoftWareUpdate::lateReplyAfterTimeout()
{
    KelCloudRestClient::setDefaultReplyTimeout(100);
    // The reply comes 700 ms after the timeout. The query first reports a failure and then still
    // passes on the answer, so a receiver has to cope with a version result that follows an error.
    m_server->setReply(kPath, HttpTestReply::json(R"({"success":true})").after(800));
    KelSoftWareUpdate update;
    Results results(&update);
    update.checkSoftwareVersion(query(m_server->url()));
    QTRY_COMPARE(results.order.size(), 2);
    QCOMPARE(results.order, (QStringList{"httpError", "version"}));
    QCOMPARE(results.version.at(0).at(0).toJsonObject(), (QJsonObject{{"success", true}}));
    // The worker has to stay alive past the timeout to deliver the late reply, and must end after
    // it.
    QTRY_VERIFY(!workerOf(update)->isRunning());
}

// A host with a path of its own puts that path into the reply's mark; the answer is still the answer to the
// query, and a reply to anything else ends the query as a failure instead of leaving it unanswered.
void TestKelSoftWareUpdate::answerUnderTheHostsOwnPath_data()
{
    QTest::addColumn<QString>("hostPath");
    QTest::newRow("one folder") << "prefix";
    QTest::newRow("two folders, trailing slash") << "a/b/";
}

void TestKelSoftWareUpdate::answerUnderTheHostsOwnPath()
{
    QFETCH(QString, hostPath);
    // The folder without its trailing slash gives the path to expect: "a/b/" becomes
    // "/a/b/api/firewares/upwarenew".
    QString folder = hostPath;
    if (folder.endsWith('/'))
        folder.chop(1);
    m_server->setReply("/" + folder.toUtf8() + kPath, HttpTestReply::json(R"({"success":true})"));
    KelSoftWareUpdate update;
    Results results(&update);
    update.checkSoftwareVersion(query(m_server->url(hostPath)));
    QTRY_COMPARE(results.order.size(), 1);
    QCOMPARE(results.order, QStringList{"version"});
    QCOMPARE(results.version.at(0).at(0).toJsonObject(), (QJsonObject{{"success", true}}));
    QCOMPARE(m_server->lastRequest().path(), "/" + folder.toUtf8() + kPath);

    // A reply under any other mark is a failed query.
    KelCtrlObject* ctrl = update.findChild<KelCtrlObject*>();
    QSignalSpy errors(ctrl, &KelCtrlObject::sglHttpRequestError);
    // The slot is called directly with an object that says success, so the mark alone makes this a
    // failure. The error appears on the controller and, through the update object, as httpError.
    ctrl->sltRequestReturn(QStringLiteral("api/other"), QJsonObject{{"success", true}}, m_server->url());
    QCOMPARE(errors.size(), 1);
    QCOMPARE(results.order, (QStringList{"version", "httpError"}));
}

// A mark is accepted if it is the path itself or ends in '/' plus the path, compared with case.
// "a/b/api/firewares/upwarenew" fits, while "xapi/firewares/upwarenew" ends in the same letters
// but lacks the slash.
void TestKelSoftWareUpdate::versionQueryMark_data()
{
    QTest::addColumn<QString>("mark");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("the path") << "api/firewares/upwarenew" << true;
    QTest::newRow("under one folder") << "prefix/api/firewares/upwarenew" << true;
    QTest::newRow("under two folders") << "a/b/api/firewares/upwarenew" << true;
    QTest::newRow("glued to a folder name") << "xapi/firewares/upwarenew" << false;
    QTest::newRow("path continues") << "api/firewares/upwarenew/x" << false;
    QTest::newRow("other case") << "api/firewares/UPWARENEW" << false;
    QTest::newRow("empty") << "" << false;
}

void TestKelSoftWareUpdate::versionQueryMark()
{
    QFETCH(QString, mark);
    QFETCH(bool, accepted);
    QCOMPARE(KelCtrlObject::isVersionQueryMark(mark), accepted);
}

QTEST_GUILESS_MAIN(TestKelSoftWareUpdate)
#include "tst_kelsoftwareupdate.moc"
