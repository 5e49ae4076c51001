/*
 * Checks the reachability probes against loopback servers, so the results do not depend on the
 * machine's Internet access. writeNetworkSettings puts two site addresses and a ping host into the
 * world's version.ini, and a probe started afterwards, directly or through the manager, takes its
 * targets from there. TinyHttpServer answers on the test's own thread, while ThreadedHttpServer
 * serves the case where that thread blocks. Request counts show which site was asked, and the
 * return value or the manager's signal gives the verdict. Tests that need a ping program are
 * skipped where initTestCase found none.
 */
#include "network/kelinternetstatusutils.h"
#include "network/kelwideareanetmanager.h"
#include "network/networkmonitorthreadbyping.h"
#include "network/networkprobesettings.h"
#include "testworld.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Answers every connection with a minimal HTTP response and counts the requests.
class TinyHttpServer : public QTcpServer
{
public:
    explicit TinyHttpServer(QByteArray statusLine = "HTTP/1.1 404 Not Found") : m_statusLine(std::move(statusLine))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may arrive in pieces, so the bytes are gathered until the blank
                    // line that ends the HTTP header; answering earlier could count one request
                    // twice.
                    m_lastRequest += socket->readAll();
                    if (!m_lastRequest.contains("\r\n\r\n"))
                        return;
                    ++m_requests;
                    socket->write(m_statusLine + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost);
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(serverPort()); }
    int requests() const { return m_requests; }
    QByteArray lastRequest() const { return m_lastRequest; }

private:
    QByteArray m_statusLine;
    QByteArray m_lastRequest;
    int m_requests = 0;
};

// The same server on a thread of its own, for tests whose main thread blocks while a probe runs.
class ThreadedHttpServer : public QThread
{
public:
    // Waits until run() has a listening server and has stored its port, so url() is valid as soon
    // as the constructor returns.
    ThreadedHttpServer()
    {
        start();
        m_ready.acquire();
    }
    // Ends the event loop and waits for run() to return, because run() uses the semaphore, the
    // counter and the port of this object.
    ~ThreadedHttpServer() override
    {
        quit();
        wait();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }
    int requests() const { return m_requests.loadAcquire(); }

protected:
    // The server is created here, not in the constructor, so that it belongs to this thread and
    // exec() below handles its events. The counting lambda runs in this thread while requests() is
    // called from another, hence the atomic counter. It counts connections, not parsed requests.
    void run() override
    {
        TinyHttpServer server;
        connect(&server, &QTcpServer::newConnection, [this] { m_requests.fetchAndAddOrdered(1); });
        m_port = server.serverPort();
        m_ready.release();
        exec();
    }

private:
    QSemaphore m_ready;
    QAtomicInt m_requests;
    quint16 m_port = 0;
};

// A loopback address with nothing listening on it.
QString closedSite()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
}

// Running "ping" processes whose parent is this test.
int childPings()
{
    int count = 0;
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& pid : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...
        const QString text = QString::fromLocal8Bit(stat.readAll());
        // The program name may itself contain spaces or a ')', so the fields are counted from the
        // last ')'. In "812 (ping) S 790 ..." that is position 9, and the text from 11 on splits
        // into S, 790 and so on: the state is field 0 and the parent field 1. A zombie, state Z,
        // has already ended and is not counted.
        const int close = text.lastIndexOf(QLatin1Char(')'));
        const QStringList fields = text.mid(close + 2).split(QLatin1Char(' '));
        if (text.contains(QLatin1String("(ping)")) && fields.value(0) != QLatin1String("Z") && fields.value(1) == self)
            ++count;
    }
    return count;
}

void writeNetworkSettings(const TestWorld& world, const QString& first, const QString& second, const QString& ping)
{
    world.writeFile(
        QStringLiteral("updater/version.ini"),
        QStringLiteral("[Network]\nprobeUrl1=%1\nprobeUrl2=%2\npingHost=%3\n").arg(first, second, ping).toUtf8());
}

} // namespace

class TestNetworkProbes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pingOutput_data();
    void pingOutput();
    void openUrl_data();
    void openUrl();
    void answerMustBeHttp_data();
    void answerMustBeHttp();
    void requestForm_data();
    void requestForm();
    void defaultsWithoutSettings();
    void managerReturnsMarks();
    void modeIsCaseSensitive();
    void managerGoesAwayDuringCheck();

private:
    bool m_havePing = false;
};

void TestNetworkProbes::initTestCase()
{
    QProcess which;
    which.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("command -v ping")});
    which.waitForFinished();
    m_havePing = which.exitCode() == 0;
    // Keeps a proxy set on the machine from taking the loopback requests. The proxy row of
    // requestForm asks for probe.invalid, which is not on this list, so it still goes through its
    // proxy.
    qputenv("no_proxy", "127.0.0.1,localhost");
}

// The expected values fit a plain, case-sensitive search for both the marker and the text "0%".
// "50%" contains "0%" and passes, "25%" does not, and "100%" contains it but comes without a reply
// line and so without "ttl=".
void TestNetworkProbes::pingOutput_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<bool>("reachable");

    const QString linuxReplies = QStringLiteral("PING host (10.0.0.1) 56(84) bytes of data.\n"
                                                "64 bytes from 10.0.0.1: icmp_seq=1 ttl=64 time=0.040 ms\n"
                                                "64 bytes from 10.0.0.1: icmp_seq=2 ttl=64 time=0.051 ms\n\n"
                                                "--- host ping statistics ---\n");
    const QString windowsReplies = QStringLiteral("Reply from 10.0.0.1: bytes=32 time<1ms TTL=128\r\n");

    QTest::newRow("linux, no loss") << linuxReplies + "4 packets transmitted, 4 received, 0% packet loss, time 3004ms\n"
                                    << "ttl=" << true;
    QTest::newRow("linux, 50% loss has a 0%") << linuxReplies + "4 packets transmitted, 2 received, 50% packet loss\n"
                                              << "ttl=" << true;
    QTest::newRow("linux, 25% loss") << linuxReplies + "4 packets transmitted, 3 received, 25% packet loss, time 3ms\n"
                                     << "ttl=" << false;
    QTest::newRow("linux, no reply line")
        << QStringLiteral("4 packets transmitted, 0 received, 100% packet loss, time 3062ms\n") << "ttl=" << false;
    QTest::newRow("linux output, windows marker")
        << linuxReplies + "4 packets transmitted, 4 received, 0% packet loss\n"
        << "TTL=" << false;
    QTest::newRow("windows, no loss") << windowsReplies + "Packets: Sent = 4, Received = 4, Lost = 0 (0% loss),\r\n"
                                      << "TTL=" << true;
    QTest::newRow("windows, 25% loss") << windowsReplies + "Packets: Sent = 4, Received = 3, Lost = 1 (25% loss),\r\n"
                                       << "TTL=" << false;
    QTest::newRow("unknown host") << QStringLiteral("ping: nowhere: Name or service not known\n") << "ttl=" << false;
    QTest::newRow("empty") << QString() << "ttl=" << false;
}

void TestNetworkProbes::pingOutput()
{
    QFETCH(QString, output);
    QFETCH(QString, marker);
    QFETCH(bool, reachable);
    QCOMPARE(pingOutputShowsReply(output, marker), reachable);
}

void TestNetworkProbes::openUrl_data()
{
    QTest::addColumn<bool>("firstOpen");
    QTest::addColumn<bool>("secondOpen");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<int>("firstRequests");
    QTest::addColumn<int>("secondRequests");

    QTest::newRow("first open: second never asked") << true << true << true << 1 << 0;
    QTest::newRow("first closed, second open") << false << true << true << 0 << 1;
    QTest::newRow("both closed") << false << false << false << 0 << 0;
}

// Both servers live on this thread, so they can answer only if checkInternetStatus keeps events
// running while it waits. For a closed site the settings name another port, so the server made for
// it must count 0 requests.
void TestNetworkProbes::openUrl()
{
    QFETCH(bool, firstOpen);
    QFETCH(bool, secondOpen);
    QFETCH(bool, reachable);
    QFETCH(int, firstRequests);
    QFETCH(int, secondRequests);

    TestWorld world;
    TinyHttpServer first;
    TinyHttpServer second;
    writeNetworkSettings(world, firstOpen ? first.url() : closedSite(), secondOpen ? second.url() : closedSite(),
                         QStringLiteral("127.0.0.1"));

    // Any HTTP response counts, a 404 too.
    QCOMPARE(KelInternetStatusUtils::checkInternetStatus(), reachable);
    QCOMPARE(first.requests(), firstRequests);
    QCOMPARE(second.requests(), secondRequests);
}

void TestNetworkProbes::answerMustBeHttp_data()
{
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<bool>("reachable");

    QTest::newRow("redirect") << QByteArray("HTTP/1.1 302 Found") << true;
    QTest::newRow("HTTP/1.0 without a reason") << QByteArray("HTTP/1.0 204") << true;
    QTest::newRow("another protocol") << QByteArray("SSH-2.0-OpenSSH_9.2") << false;
    QTest::newRow("no status code") << QByteArray("HTTP/1.1 OK") << false;
}

// The second site is closed, so it cannot make up for a refused answer from the first. The request
// count of 1 shows that a false result came from the answer itself, not from a failed connection.
void TestNetworkProbes::answerMustBeHttp()
{
    QFETCH(QByteArray, statusLine);
    QFETCH(bool, reachable);

    TestWorld world;
    TinyHttpServer site(statusLine);
    writeNetworkSettings(world, site.url(), closedSite(), QStringLiteral("127.0.0.1"));
    QCOMPARE(KelInternetStatusUtils::checkInternetStatus(), reachable);
    QCOMPARE(site.requests(), 1);
}

void TestNetworkProbes::requestForm_data()
{
    // "PORT" stands for the port of the loopback server, which is the site or, with a proxy, the proxy.
    QTest::addColumn<QString>("site");
    QTest::addColumn<bool>("throughProxy");
    QTest::addColumn<QByteArray>("requestLine");
    QTest::addColumn<QByteArray>("host");

    QTest::newRow("site root") << "http://127.0.0.1:PORT/" << false << QByteArray("GET / HTTP/1.1")
                               << QByteArray("127.0.0.1:PORT");
    QTest::newRow("path and query, no fragment")
        << "http://127.0.0.1:PORT/probe/check?a=1#top" << false << QByteArray("GET /probe/check?a=1 HTTP/1.1")
        << QByteArray("127.0.0.1:PORT");
    // The .invalid domain is reserved and does not resolve, so this row can pass only if the
    // request goes to the proxy. The site uses the default HTTP port, so the Host header carries
    // no port.
    QTest::newRow("through the HTTP proxy: absolute URI")
        << "http://probe.invalid/check" << true << QByteArray("GET http://probe.invalid/check HTTP/1.1")
        << QByteArray("probe.invalid");
}

void TestNetworkProbes::requestForm()
{
    QFETCH(QString, site);
    QFETCH(bool, throughProxy);
    QFETCH(QByteArray, requestLine);
    QFETCH(QByteArray, host);

    TestWorld world;
    TinyHttpServer server("HTTP/1.1 500 Internal Server Error");
    const QByteArray port = QByteArray::number(server.serverPort());
    writeNetworkSettings(world, site.replace(QLatin1String("PORT"), QString::fromLatin1(port)), closedSite(),
                         QStringLiteral("127.0.0.1"));
    if (throughProxy)
        qputenv("http_proxy", "http://127.0.0.1:" + port);
    const bool reachable = KelInternetStatusUtils::checkInternetStatus();
    // Removed before the checks, because a failing check returns from the function and would leave
    // the proxy set for later tests.
    qunsetenv("http_proxy");

    QVERIFY(reachable);
    const QByteArray request = server.lastRequest();
    QVERIFY2(request.startsWith(requestLine + "\r\n"), request.constData());
    QVERIFY2(request.contains("\r\nHost: " + host.replace("PORT", port) + "\r\n"), request.constData());
    QVERIFY2(request.contains("\r\nUser-Agent: SP_InetStatus/1.0\r\n"), request.constData());
    // Never from a cache on the way.
    QVERIFY2(request.contains("\r\nCache-Control: no-cache\r\n"), request.constData());
    QVERIFY2(request.contains("\r\nPragma: no-cache\r\n"), request.constData());
}

// No settings are written here, so read() must fall back to the defaults. These have to be two
// different http sites ending in a slash, and a ping host without a scheme, since ping takes a
// host and not a URL.
void TestNetworkProbes::defaultsWithoutSettings()
{
    TestWorld world;
    const NetworkProbeSettings settings = NetworkProbeSettings::read();
    QCOMPARE(settings.firstSite, NetworkProbeSettings::defaults().firstSite);
    QVERIFY(settings.firstSite.startsWith("http://") && settings.firstSite.endsWith('/'));
    QVERIFY(settings.secondSite.startsWith("http://") && settings.secondSite.endsWith('/'));
    QVERIFY(settings.firstSite != settings.secondSite);
    QVERIFY(!settings.pingHost.isEmpty() && !settings.pingHost.contains("://"));
}

// The first site is closed, so each probe moves on to the second, and two checks give two
// connections there. The server needs a thread of its own: the second checkNetWork blocks this one
// until the first probe ends, and a server living here could not answer that probe meanwhile.
void TestNetworkProbes::managerReturnsMarks()
{
    TestWorld world;
    ThreadedHttpServer site;
    writeNetworkSettings(world, closedSite(), site.url(), QStringLiteral("127.0.0.1"));

    KelWideAreaNetManager manager;
    QCOMPARE(static_cast<IKelWideAreaNetManager*>(manager.qt_metacast("IKelWideAreaNetManager")),
             static_cast<IKelWideAreaNetManager*>(&manager));
    QSignalSpy results(manager.getObject(), SIGNAL(sglResultNetWorkCheck(bool, QString)));

    // The second call waits for the first probe to finish; both results arrive, each with its own mark.
    manager.checkNetWork(QStringLiteral("ClickedLoginButton"), QStringLiteral("openUrl"));
    manager.checkNetWork(QStringLiteral("second"), QStringLiteral("openUrl"));
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 2, 20000);
    QCOMPARE(results.at(0), (QVariantList{true, QStringLiteral("ClickedLoginButton")}));
    QCOMPARE(results.at(1), (QVariantList{true, QStringLiteral("second")}));
    QCOMPARE(site.requests(), 2);
}

// Written as OpenUrl, the mode does not match openUrl, and the manager runs the ping probe. Both
// sites point to the same server, so an open-URL probe would be counted whichever site it asked.
// The reachability value is left unchecked; only the mark and the count matter.
void TestNetworkProbes::modeIsCaseSensitive()
{
    if (!m_havePing)
        QSKIP("no ping program on this machine");
    TestWorld world;
    TinyHttpServer site;
    writeNetworkSettings(world, site.url(), site.url(), QStringLiteral("127.0.0.1"));

    KelWideAreaNetManager manager;
    QSignalSpy results(&manager, &KelWideAreaNetManager::sglResultNetWorkCheck);
    manager.checkNetWork(QStringLiteral("mark"), QStringLiteral("OpenUrl"));
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 30000);
    QCOMPARE(results.at(0).at(1).toString(), QStringLiteral("mark"));
    // The ping probe ran, not the open-URL probe.
    QCOMPARE(site.requests(), 0);
}

// The inner scope destroys the manager while ping runs. The count after it is taken once, without
// a retry, so the process must be gone by the time the destructor returns.
void TestNetworkProbes::managerGoesAwayDuringCheck()
{
    if (!m_havePing)
        QSKIP("no ping program on this machine");
    TestWorld world;
    writeNetworkSettings(world, closedSite(), closedSite(), QStringLiteral("127.0.0.1"));
    {
        KelWideAreaNetManager manager;
        manager.checkNetWork(QStringLiteral("mark"), QStringLiteral("ping"));
        // Waits until ping is really running, so the manager is destroyed in the middle of a check
        // and not before it started.
        QTRY_COMPARE(childPings(), 1);
    }
    // Four echo requests take three seconds; the probe was stopped and its ping ended with it.
    QCOMPARE(childPings(), 0);
}

QTEST_GUILESS_MAIN(TestNetworkProbes)
#include "tst_networkprobes.moc"
