/*
 * Drives a downloader object against local HTTP servers and checks the file left on disk, its
 * signals and the server's log. Before every case init() makes a new cache directory and fresh
 * content. A case that downloads publishes that content through nginx with START_SERVER, or uses
 * RawServer for answers nginx would not give. A Run then wraps the download; it must exist before
 * start() so that no signal is missed. QTRY macros spin the event loop until finished arrives,
 * after which the part file, error text and access log are compared.
 */
#include "nginxserver.h"
#include "service/packagedownload.h"
#include "testfiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

using TestFiles::readAll;
using TestFiles::writeAll;

// The bytes follow from the index alone, so equal sizes give equal data and a piece at the wrong
// offset shows in a comparison. The product wraps modulo 2^32, the shift leaves 9 bits and the
// cast keeps the low 8: for i = 1, 2654435761 >> 23 is 316, stored as 316 - 256 = 60.
QByteArray pattern(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 2654435761u) >> 23);
    return data;
}

// QFileInfo reports 0 for a file that does not exist, so this can be polled before the part file
// has been created.
qint64 sizeOf(const QString& path)
{
    return QFileInfo(path).size();
}

QList<int> statuses(const QList<NginxAccessLogEntry>& entries)
{
    QList<int> result;
    for (const NginxAccessLogEntry& entry : entries)
        result.append(entry.status);
    return result;
}

// A download with its signals recorded; progress comes with the time it arrived.
struct Run
{
    // The spy needs the address of download, so download must stay declared before finished:
    // members are initialised in declaration order. The progress lambda has no context object,
    // which works because its sender belongs to the same Run.
    Run(const QStringList& urls, const QString& cacheDir)
        : download(urls, cacheDir, QStringLiteral("p.bin")), finished(&download, &PackageDownload::finished)
    {
        clock.start();
        QObject::connect(&download, &PackageDownload::progress, [this](int percent) {
            percents.append(percent);
            times.append(clock.elapsed());
        });
    }
    // Reads the first finished signal. With no signal yet, value(0) yields an empty list and then
    // an invalid QVariant, which converts to false. After a second start() the tests must read
    // finished.at(1) instead.
    bool ok() const { return finished.value(0).value(0).toBool(); }
    QString error() const { return finished.value(0).value(1).toString(); }

    PackageDownload download;
    QSignalSpy finished;
    QElapsedTimer clock;
    QList<int> percents;
    QList<qint64> times;
};

// A server that speaks only as much HTTP as a test needs: it reads the request and writes `answer`, then keeps
// the connection open (or closes it when asked).
class RawServer : public QObject
{
public:
    // Answers each connection once, at the first bytes that arrive, without checking that the
    // request is complete. An empty answer with closeAfter left false gives a server that accepts
    // a connection and then stays silent.
    explicit RawServer(const QByteArray& answer, bool closeAfter = false)
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this, answer, closeAfter]() {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket, answer, closeAfter]() {
                    socket->readAll();
                    // A request can arrive in pieces and raise readyRead more than once; the
                    // property stops a second copy of the answer. Before it is set, the missing
                    // property reads as false.
                    if (socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    socket->write(answer);
                    if (closeAfter)
                        socket->disconnectFromHost();
                });
            }
        });
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()) + path;
    }

    QTcpServer server;
};

const int kFinishMs = 30000;

} // namespace

// QtTest runs init() before every test and before every data row. A slot with the suffix _data
// fills the table for its namesake before init() has run, so it cannot rely on the members init()
// sets.
class TestPackageDownload : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void wholeDownloadWithProgress();
    void resumeAfterCutConnection();
    void resumeAnswers_data();
    void resumeAnswers();
    void rangeFromAnotherOffset();
    void abortKeepsPartFile();
    void stall_data();
    void stall();
    void oversize_data();
    void oversize();
    void nextCandidateAfterFailure();
    void redirects_data();
    void redirects();
    void signatureFile_data();
    void signatureFile();
    void signatureUrl_data();
    void signatureUrl();
    void signatureOfEncodedName();

private:
    std::unique_ptr<NginxServer> m_server;
    std::unique_ptr<QTemporaryDir> m_cache;
    QByteArray m_content;
    QString cacheDir() const { return m_cache->path() + QStringLiteral("/cache"); }
    // The cache directory does not exist at first, so a test that plants a part file creates it.
    // The name is the p.bin that Run passes on, plus .part.
    QString partFile() const { return cacheDir() + QStringLiteral("/p.bin.part"); }
    bool startServer(qint64 limitRate = 0, const QByteArray& extra = QByteArray());
};

void TestPackageDownload::init()
{
    m_server.reset();
    m_cache.reset(new QTemporaryDir);
    m_content = pattern(1000000);
}

// Files, rate and configuration are in place before start(). False covers both a missing nginx and
// a failed start, which is why START_SERVER asks isAvailable() first: the one skips the test, the
// other fails it.
bool TestPackageDownload::startServer(qint64 limitRate, const QByteArray& extra)
{
    if (!NginxServer::isAvailable())
        return false;
    m_server.reset(new NginxServer);
    m_server->writeFile(QStringLiteral("packages/p.bin"), m_content);
    m_server->writeFile(QStringLiteral("packages/p.bin.minisig"), "untrusted comment: test\nsig\n");
    m_server->setLimitRate(limitRate);
    m_server->setExtraServerConfig(extra);
    QString error;
    if (!m_server->start(&error)) {
        qWarning() << error;
        return false;
    }
    return true;
}

// QSKIP and QVERIFY work by returning from the function they stand in, so this has to be a macro
// used directly in a test: in a helper they would leave just the helper and the test would go on.
#define START_SERVER(...)                                                                                              \
    do {                                                                                                               \
        if (!NginxServer::isAvailable())                                                                               \
            QSKIP("nginx is not installed");                                                                           \
        QVERIFY(startServer(__VA_ARGS__));                                                                             \
    } while (false)

// nginx counts limit_rate in bytes per second, so 1000000 bytes at 400000 take about 2.5 s. That
// leaves room for five progress signals even at no more than ten a second.
void TestPackageDownload::wholeDownloadWithProgress()
{
    START_SERVER(400000);
    Run run({m_server->url(QStringLiteral("packages/p.bin"))}, cacheDir());
    run.download.start();
    QVERIFY(run.download.isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(run.finished.count(), 1, kFinishMs);
    QVERIFY2(run.ok(), qPrintable(run.error()));
    QVERIFY(readAll(partFile()) == m_content);
    QCOMPARE(run.download.signature(), QByteArray("untrusted comment: test\nsig\n"));
    QCOMPARE(run.download.bytesReceived(), qint64(m_content.size()));

    // Whole percents, rising, ending at 100, never more than ten a second (the last one may come at once).
    QVERIFY2(run.percents.size() >= 5, qPrintable(QString::number(run.percents.size())));
    QCOMPARE(run.percents.last(), 100);
    for (int i = 1; i < run.percents.size(); ++i) {
        QVERIFY(run.percents[i] > run.percents[i - 1]);
        // The gap before the last percent is left out, since the download may end right after an
        // earlier signal. The bound is 95 and not 100 ms to allow for clock readings in whole
        // milliseconds.
        if (i < run.percents.size() - 1)
            QVERIFY2(run.times[i] - run.times[i - 1] >= 95,
                     qPrintable(QString::number(run.times[i] - run.times[i - 1])));
    }
    // nginx writes a log line when a request is over, which can be after the client has its bytes,
    // so the log is polled. Two entries mean one request for the package and one for the
    // signature.
    QTRY_COMPARE(m_server->accessLog().size(), 2);
    QCOMPARE(m_server->accessLog("/packages/p.bin").value(0).bytesSent, qint64(m_content.size()));
    QCOMPARE(m_server->accessLog("/packages/p.bin.minisig").value(0).status, 200);
    QTest::qWait(200);
    QCOMPARE(run.finished.count(), 1);
}

void TestPackageDownload::resumeAfterCutConnection()
{
    START_SERVER(200000);
    Run run({m_server->url(QStringLiteral("packages/p.bin"))}, cacheDir());
    run.download.start();
    QTRY_VERIFY_WITH_TIMEOUT(sizeOf(partFile()) >= 300000, kFinishMs);
    m_server->stop(); // the connection is cut
    QTRY_COMPARE_WITH_TIMEOUT(run.finished.count(), 1, kFinishMs);
    QVERIFY(!run.ok());
    const qint64 kept = sizeOf(partFile());
    QVERIFY2(kept >= 300000 && kept < m_content.size(), qPrintable(QString::number(kept)));
    // What is kept must be an exact beginning of the file, because the resumed request continues
    // at this offset.
    QVERIFY(readAll(partFile()) == m_content.left(int(kept)));

    m_server->setLimitRate(0);
    m_server->clearAccessLog();
    QString error;
    QVERIFY2(m_server->start(&error), qPrintable(error));
    // The same object is started again and still holds its first URL, so the restarted server has
    // to answer on the same port. Its result is the second finished signal, index 1.
    run.download.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.finished.count(), 2, kFinishMs);
    QVERIFY2(run.finished.at(1).at(0).toBool(), qPrintable(run.finished.at(1).at(1).toString()));
    QVERIFY(readAll(partFile()) == m_content);
    // The second request asked for the rest, and only the rest was served.
    QTRY_COMPARE(m_server->accessLog("/packages/p.bin").size(), 1);
    const NginxAccessLogEntry second = m_server->accessLog("/packages/p.bin").first();
    QCOMPARE(second.range, "bytes=" + QByteArray::number(kept) + '-');
    QCOMPARE(second.status, 206);
    QCOMPARE(second.bytesSent, m_content.size() - kept);
}

// Each row plants a part file and lists the statuses the package requests must get, in order. Part
// files of 1000000 and 1000004 bytes both ask for a range past the last byte, 999999, so both get
// 416. The first must then count as complete, while the second must be fetched anew.
void TestPackageDownload::resumeAnswers_data()
{
    QTest::addColumn<QByteArray>("serverConfig");
    QTest::addColumn<QByteArray>("partContent");
    QTest::addColumn<QList<int>>("expectedStatuses");
    const QByteArray content = pattern(1000000);
    // max_ranges 0 makes nginx answer a range request with 200 and the whole file. The Z bytes
    // would spoil the comparison if they were kept in front.
    QTest::newRow("server ignores the range: starts over")
        << QByteArray("max_ranges 0;") << QByteArray(5000, 'Z') << QList<int>{200};
    QTest::newRow("part file already whole") << QByteArray() << content << QList<int>{416};
    QTest::newRow("part file longer than the file: starts over")
        << QByteArray() << content + "more" << QList<int>{416, 200};
}

void TestPackageDownload::resumeAnswers()
{
    QFETCH(QByteArray, serverConfig);
    QFETCH(QByteArray, partContent);
    QFETCH(QList<int>, expectedStatuses);
    START_SERVER(0, serverConfig);
    QVERIFY(QDir().mkpath(cacheDir()));
    QVERIFY(writeAll(partFile(), partContent));

    Run run({m_server->url(QStringLiteral("packages/p.bin"))}, cacheDir());
    run.download.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.finished.count(), 1, kFinishMs);
    QVERIFY2(run.ok(), qPrintable(run.error()));
    QVERIFY(readAll(partFile()) == m_content);
    QCOMPARE(run.percents.last(), 100);
    QVERIFY(!run.download.signature().isEmpty());
    QTRY_COMPARE(statuses(m_server->accessLog("/packages/p.bin")), expectedStatuses);
    QCOMPARE(m_server->accessLog("/packages/p.bin").first().range,
             "bytes=" + QByteArray::number(partContent.size()) + '-');
}

// A server that answers a range with other bytes than asked for: the part file is fetched again from its start,
// and replaced, not appended to.
void TestPackageDownload::rangeFromAnotherOffset()
{
    // The planted part file has 10 bytes, so the request starts at offset 10 while the answer
    // covers 0 to 99. Appending would leave 110 bytes that begin with ten Z. A repeated request
    // gets this same answer again.
    const QByteArray body = pattern(100);
    RawServer server("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-99/100\r\nContent-Length: 100\r\n"
                     "Connection: close\r\n\r\n" +
                         body,
                     true);
    QVERIFY(QDir().mkpath(cacheDir()));
    QVERIFY(writeAll(partFile(), QByteArray(10, 'Z')));
    Run run({server.url(QStringLiteral("p.bin"))}, cacheDir());
    run.download.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.finished.count(), 1, kFinishMs);
    QCOMPARE(readAll(partFile()), body);
}

void TestPackageDownload::abortKeepsPartFile()
{
    START_SERVER(100000);
    Run run({m_server->url(QStringLiteral("packages/p.bin"))}, cacheDir());
    run.download.start();
    QTRY_VERIFY_WITH_TIMEOUT(sizeOf(partFile()) >= 50000, kFinishMs);
    // abort() emits finished before it returns: the count is compared at once, without running the
    // event loop.
    run.download.abort();
    QCOMPARE(run.finished.count(), 1);
    QVERIFY(!run.ok());
    QVERIFY(!run.download.isRunning());
    const qint64 kept = sizeOf(partFile());
    const int progressCount = run.percents.size();
    QTest::qWait(500);
    QCOMPARE(run.finished.count(), 1);
    QCOMPARE(run.percents.size(), progressCount);
    QCOMPARE(sizeOf(partFile()), kept);
    QVERIFY(readAll(partFile()) == m_content.left(int(kept)));

    // A later start resumes from there.
    m_server->setLimitRate(0);
    QString error;
    QVERIFY2(m_server->start(&error), qPrintable(error));
    run.download.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.finished.count(), 2, kFinishMs);
    QVERIFY(run.finished.at(1).at(0).toBool());
    QVERIFY(readAll(partFile()) == m_content);
}

// The second row announces 1000 bytes and sends 100, which must stay in the part file. Zero kept
// bytes in the first row fits a missing file as well, as sizeOf() reports 0 for it.
void TestPackageDownload::stall_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<qint64>("keptBytes");
    QTest::newRow("no answer at all") << QByteArray() << qint64(0);
    QTest::newRow("the body stops") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n") +
                                           QByteArray(100, 'a')
                                    << qint64(100);
}

void TestPackageDownload::stall()
{
    QFETCH(QByteArray, answer);
    QFETCH(qint64, keptBytes);
    RawServer server(answer);
    Run run({server.url(QStringLiteral("p.bin"))}, cacheDir());
    run.download.setStallTimeoutMs(700);
    run.download.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.finished.count(), 1, kFinishMs);
    QVERIFY(!run.ok());
    QVERIFY2(run.error().contains(QLatin1String("nothing received for 0.7 s")), qPrintable(run.error()));
    QCOMPARE(sizeOf(partFile()), keptBytes);
}

void TestPackageDownload::oversize_data()
{
    QTest::addColumn<bool>("announced");
    QTest::newRow("Content-Length over the limit") << true;
    QTest::newRow("no length, body over the limit") << false;
}

// The limit must hold on two paths. A Content-Length of 1000000 shows the excess in the header;
// without a length the closed connection marks the end, so the bytes have to be counted as they
// arrive.
void TestPackageDownload::oversize()
{
    QFETCH(bool, announced);
    std::unique_ptr<RawServer> raw;
    QString url;
    if (announced) {
        START_SERVER();
        url = m_server->url(QStringLiteral("packages/p.bin"));
    } else {
        raw.reset(new RawServer("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + m_content, true));
        url = raw->url(QStringLiteral("p.bin"));
    }
    Run run({url}, cacheDir());
    run.download.setMaxBytes(300000);
    run.download.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.finished.count(), 1, kFinishMs);
    QVERIFY(!run.ok());
    QVERIFY2(run.error().contains(QLatin1String("300000 bytes allowed")), qPrintable(run.error()));
    // Unlike after an abort or a cut connection, no part file may remain, or a later start could
    // resume from it.
    QVERIFY(!QFile::exists(partFile()));
}

void TestPackageDownload::nextCandidateAfterFailure()
{
    START_SERVER();
    const QString good = m_server->url(QStringLiteral("packages/p.bin"));
    const QString missing = m_server->url(QStringLiteral("mirror/packages/p.bin"));
    Run run({missing, QStringLiteral("ftp://127.0.0.1/p.bin"), good}, cacheDir());
    run.download.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.finished.count(), 1, kFinishMs);
    QVERIFY2(run.ok(), qPrintable(run.error()));
    QCOMPARE(run.download.url(), good);
    QVERIFY(readAll(partFile()) == m_content);
    QVERIFY(!run.download.signature().isEmpty());
    QTRY_COMPARE(statuses(m_server->accessLog("/mirror/packages/p.bin")), QList<int>{404});

    // When every candidate fails, the error names each one.
    Run failing({missing, m_server->url(QStringLiteral("other/p.bin"))}, cacheDir());
    failing.download.start();
    QTRY_COMPARE_WITH_TIMEOUT(failing.finished.count(), 1, kFinishMs);
    QVERIFY(!failing.ok());
    QVERIFY2(failing.error().contains(missing + QStringLiteral(": HTTP 404")), qPrintable(failing.error()));
    QVERIFY2(failing.error().contains(QStringLiteral("other/p.bin: HTTP 404")), qPrintable(failing.error()));
}

void TestPackageDownload::redirects_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("five redirects are followed") << "r1" << true << "";
    QTest::newRow("a loop ends") << "loop" << false << "more than 5 redirects";
    QTest::newRow("to ftp is refused") << "ftp" << false << "not an http or https URL";
}

void TestPackageDownload::redirects()
{
    QFETCH(QString, path);
    QFETCH(bool, ok);
    QFETCH(QString, errorPart);
    // r1 to r5 form a chain of exactly five redirects, the most allowed, with a different status
    // at each step. The loop location sends the client back to itself.
    START_SERVER(0, "location = /r1 { return 302 /r2; }\n"
                    "location = /r2 { return 301 /r3; }\n"
                    "location = /r3 { return 307 /r4; }\n"
                    "location = /r4 { return 308 /r5; }\n"
                    "location = /r5 { return 303 /packages/p.bin; }\n"
                    "location = /loop { return 302 /loop; }\n"
                    "location = /ftp { return 302 ftp://127.0.0.1/p.bin; }\n");
    Run run({m_server->url(path)}, cacheDir());
    run.download.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.finished.count(), 1, kFinishMs);
    QCOMPARE(run.ok(), ok);
    QVERIFY2(run.error().contains(errorPart), qPrintable(run.error()));
    if (ok)
        QVERIFY(readAll(partFile()) == m_content);
    if (path == QLatin1String("loop"))
        QTRY_COMPARE(m_server->accessLog("/loop").size(), 6); // the first request and five redirects followed
}

void TestPackageDownload::signatureFile_data()
{
    QTest::addColumn<QByteArray>("signature"); // empty: none on the server
    QTest::addColumn<bool>("ok");
    QTest::newRow("none on the server") << QByteArray() << true;
    QTest::newRow("larger than 64 KiB") << QByteArray(65 * 1024, 's') << false;
}

void TestPackageDownload::signatureFile()
{
    QFETCH(QByteArray, signature);
    QFETCH(bool, ok);
    START_SERVER();
    // startServer() has already published a signature, so the row without one has to delete it.
    // nginx reads files at request time, so this works with the server running.
    QFile::remove(m_server->rootDir() + QStringLiteral("/packages/p.bin.minisig"));
    if (!signature.isEmpty())
        m_server->writeFile(QStringLiteral("packages/p.bin.minisig"), signature);
    Run run({m_server->url(QStringLiteral("packages/p.bin"))}, cacheDir());
    run.download.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.finished.count(), 1, kFinishMs);
    QCOMPARE(run.ok(), ok);
    // Empty in both rows, but with different meaning: a missing signature leaves the download
    // successful and is told through signatureError(), while one that is too large fails the whole
    // run.
    QCOMPARE(run.download.signature(), QByteArray());
    if (ok) {
        QVERIFY(run.download.signatureError().contains(QLatin1String("no signature at")));
        QVERIFY(readAll(partFile()) == m_content);
    } else {
        QVERIFY2(run.error().contains(QLatin1String("larger than 65536 bytes")), qPrintable(run.error()));
    }
}

void TestPackageDownload::signatureUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("signatureUrl");
    QTest::newRow("plain") << "http://h:81/packages/p.tgz"
                           << "http://h:81/packages/p.tgz.minisig";
    QTest::newRow("encoded space") << "http://h/packages/p%201.tgz"
                                   << "http://h/packages/p%201.tgz.minisig";
    // Decoded on the way, %2F would turn into a path separator and %25 into a bare percent sign,
    // giving another URL. The suffix has to be added to the encoded path.
    QTest::newRow("encoded slash and percent") << "http://h/a%2Fb%25c.zip"
                                               << "http://h/a%2Fb%25c.zip.minisig";
    QTest::newRow("query and fragment stay") << "https://h/p%C3%BC.tgz?token=a%20b#x"
                                             << "https://h/p%C3%BC.tgz.minisig?token=a%20b#x";
}

void TestPackageDownload::signatureUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, signatureUrl);
    QCOMPARE(PackageDownload::signatureUrlOf(QUrl(url)).toString(QUrl::FullyEncoded), signatureUrl);
}

void TestPackageDownload::signatureOfEncodedName()
{
    // A mirror's candidate URL carries the file name percent-encoded; its signature sits beside it.
    START_SERVER();
    m_server->writeFile(QStringLiteral("packages/p 1.bin"), m_content);
    m_server->writeFile(QStringLiteral("packages/p 1.bin.minisig"), "untrusted comment: beside p 1.bin\n");
    Run run({m_server->url(QStringLiteral("packages/p%201.bin"))}, cacheDir());
    run.download.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.finished.count(), 1, kFinishMs);
    QVERIFY2(run.ok(), qPrintable(run.error()));
    QCOMPARE(run.download.signature(), QByteArray("untrusted comment: beside p 1.bin\n"));
}

QTEST_GUILESS_MAIN(TestPackageDownload)
#include "tst_packagedownload.moc"
