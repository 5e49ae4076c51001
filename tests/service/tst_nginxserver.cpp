/*
 * Tests NginxServer, which runs a real nginx for other tests, by fetching from it over HTTP. Each
 * test writes files below the server's root, starts it and compares the answers with what was
 * written. The helper get() blocks in a local event loop until the reply is finished, so the
 * requests reach the server one by one and the access log can be checked by index.
 */
#include "nginxserver.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// What get() saw of a reply. status stays 0 if no HTTP answer came, for example when the
// connection was refused.
struct Answer
{
    int status = 0;
    QByteArray body;
    QByteArray contentType;
};

// Each call has its own manager, so no connection is kept open from one request to the next.
Answer get(const QString& url, const QByteArray& range = QByteArray())
{
    QNetworkAccessManager manager;
    // With parentheses in place of the braces this line would declare a function.
    QNetworkRequest request{QUrl(url)};
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait after 20 seconds if the reply does not finish. The loop is the timer's
    // context, so a timer that fires after the loop is gone does nothing.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    // Deleted while its manager is still alive; status, body and type have been copied out by now.
    delete reply;
    return answer;
}

} // namespace

// The fixture other service tests stand on: what it serves and what its access log says must be exact.
class TestNginxServer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void servesPrivateRootWithRangesAndLogsThem();
    void answersCatalogueByProductModel();
    void restartKeepsPortAndAppliesRateLimit();
};

// Runs before each test, so without nginx each of them is reported as skipped.
void TestNginxServer::init()
{
    if (!NginxServer::isAvailable())
        QSKIP("nginx is not installed");
}

// A test's temporary folder can be entered by its owner only; a server started by root must still read it.
void TestNginxServer::servesPrivateRootWithRangesAndLogsThem()
{
    QTemporaryDir world;
    QVERIFY(world.isValid());
    QFile::setPermissions(world.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Declared after the folder, so the server object is destroyed first and its root still exists
    // at that point.
    NginxServer server(world.path() + QStringLiteral("/root"));
    QByteArray content(10000, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7);
    QVERIFY(!server.writeFile(QStringLiteral("packages/p.tar.gz"), content).isEmpty());
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));

    const Answer whole = get(server.url(QStringLiteral("packages/p.tar.gz")));
    QCOMPARE(whole.status, 200);
    QCOMPARE(whole.body, content);
    // The query does not change which file is served, but it must show up in the log. From offset
    // 4000 of 10000 bytes, 6000 remain.
    const Answer rest = get(server.url(QStringLiteral("packages/p.tar.gz?x=1")), "bytes=4000-");
    QCOMPARE(rest.status, 206);
    QCOMPARE(rest.body, content.mid(4000));
    QCOMPARE(get(server.url(QStringLiteral("packages/none"))).status, 404);

    // nginx logs a request after sending the answer, so the client can be ahead of the log; the
    // check is repeated until the third entry is there.
    QTRY_COMPARE(server.accessLog().size(), 3);
    const QList<NginxAccessLogEntry> log = server.accessLog();
    QCOMPARE(log[0].method, QByteArray("GET"));
    QCOMPARE(log[0].target, QByteArray("/packages/p.tar.gz"));
    QCOMPARE(log[0].status, 200);
    // The body alone is counted, without the headers; for the range request below that is 6000.
    QCOMPARE(log[0].bytesSent, qint64(10000));
    QCOMPARE(log[0].range, QByteArray());
    QCOMPARE(log[1].target, QByteArray("/packages/p.tar.gz?x=1"));
    QCOMPARE(log[1].status, 206);
    QCOMPARE(log[1].bytesSent, qint64(6000));
    QCOMPARE(log[1].range, QByteArray("bytes=4000-"));
    QCOMPARE(log[2].status, 404);
    // The filter matches the plain target and the one with a query, but not the 404 one.
    QCOMPARE(server.accessLog("/packages/p.tar.gz").size(), 2);

    server.clearAccessLog();
    QCOMPARE(get(server.url(QStringLiteral("packages/p.tar.gz"))).status, 200);
    QTRY_COMPARE(server.accessLog().size(), 1);
}

void TestNginxServer::answersCatalogueByProductModel()
{
    NginxServer server;
    server.writeFile(QStringLiteral("catalogue/ModelA.json"), "{\"success\":true,\"data\":{\"version\":\"2.0\"}}");
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));

    // The product model in the query picks the file catalogue/ModelA.json, wherever it stands
    // among the other parameters.
    const Answer answer =
        get(server.url(QStringLiteral("api/firewares/upwarenew?buildversion=1.0&productmodel=ModelA&sign=abc")));
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.body, QByteArray("{\"success\":true,\"data\":{\"version\":\"2.0\"}}"));
    QCOMPARE(answer.contentType, QByteArray("application/json"));
    // A mirror may live below a base path.
    QCOMPARE(get(server.url(QStringLiteral("mirror/api/firewares/upwarenew?productmodel=ModelA"))).status, 200);
    QCOMPARE(get(server.url(QStringLiteral("api/firewares/upwarenew?productmodel=ModelB"))).status, 404);
}

void TestNginxServer::restartKeepsPortAndAppliesRateLimit()
{
    NginxServer server;
    server.writeFile(QStringLiteral("big.bin"), QByteArray(120000, 'x'));
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    const quint16 port = server.port();

    server.setLimitRate(30000);
    // Starting again while the server runs applies the new rate. The port must not change, so that
    // URLs handed out before stay good.
    QVERIFY2(server.start(&error), qPrintable(error));
    QCOMPARE(server.port(), port);
    QElapsedTimer timer;
    timer.start();
    // The whole body must arrive in spite of the limit; the 20 seconds of get() leave ample room.
    QCOMPARE(get(server.url(QStringLiteral("big.bin"))).body.size(), 120000);
    // nginx lets rate x (whole seconds elapsed + 1) bytes through: 120000 bytes at 30000 a second need three
    // whole seconds on its clock, so more than two in real time, however fast the machine.
    QVERIFY2(timer.elapsed() > 1500, qPrintable(QString::number(timer.elapsed())));

    server.stop();
    QVERIFY(!server.isRunning());
    // Nothing listens on the port any more, so there is no HTTP status and get() reports 0.
    QCOMPARE(get(server.url(QStringLiteral("big.bin"))).status, 0);
}

QTEST_GUILESS_MAIN(TestNginxServer)
#include "tst_nginxserver.moc"
