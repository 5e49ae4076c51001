/*
 * Drives the KelIPC channel over real local sockets, mostly with server and client as objects on
 * one event loop, and with the ipchelper process where a sender's end, a descriptor limit or
 * memory use matters. A message handler collects the channel's log lines, so tests can wait for
 * and count events that no signal reports. Before each test the log is emptied and a new TestWorld
 * is set up, in which the socket's folder lies. Tests that need a working connection call served()
 * first and create their server spies afterwards, so that its ping is not counted.
 */
#include "childprocess.h"
#include "kelipc.h"
#include "kelipcconstants.h"
#include "kelipcframereader.h"
#include "platform/peercredentials.h"
#include "platform/sanitizerbuild.h"
#include "testworld.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#if !defined(Q_OS_WIN)
#include <csignal>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Must equal the number in ipchelper.cpp, since the socket's name is made from it and the helper
// is reached under that name.
constexpr int kChannel = 23336;
// An upper bound for waits that end as soon as their condition holds, so the length costs time
// only when a test fails.
constexpr int kLongWaitMs = 30000;

// Log lines of the channel, collected while a test runs.
QMutex g_logMutex;
// Guarded by g_logMutex, because Qt calls a message handler on whichever thread logs.
QStringList g_log;
// The handler that was active before initTestCase(); collectLog() passes messages on to it and
// cleanupTestCase() puts it back.
QtMessageHandler g_previousHandler = nullptr;

// Keeps the channel's own lines and forwards every message. The lock ends with the inner block, so
// the previous handler runs without it.
void collectLog(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("KelIPC"))) {
        QMutexLocker locker(&g_logMutex);
        g_log.append(message);
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Counts the lines since init() emptied the log. Suited to the QTRY macros, which call it again
// until the count fits.
int loggedLines(const QString& start)
{
    QMutexLocker locker(&g_logMutex);
    int count = 0;
    for (const QString& line : qAsConst(g_log))
        count += line.startsWith(start) ? 1 : 0;
    return count;
}

// The first argument of each recorded signal in order of arrival, so that one comparison covers
// contents, number and order.
QStringList received(const QSignalSpy& spy)
{
    QStringList texts;
    for (const QList<QVariant>& arguments : spy)
        texts.append(arguments.value(0).toString());
    return texts;
}

// 10 UTF-8 bytes per repetition: characters of two, three and four bytes and one ASCII byte.
QString multiByteText(int bytes)
{
    // Rounds down to whole repetitions. For 5 MiB, 5242880 / 10 gives 524288 repetitions with
    // nothing left over.
    return QString::fromUtf8("é你🎓a").repeated(bytes / 10);
}

#if !defined(Q_OS_WIN)
// A plain connection to the channel that never reads: -1 when the server's queue is full for now.
int rawConnection(const QString& path)
{
    // Non-blocking, so that connect() fails at once when the server's queue is full instead of
    // holding up the test.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    // One byte less than the field at most: the structure was zeroed, so the path always keeps its
    // closing zero.
    memcpy(address.sun_path, encoded.constData(), qMin(size_t(encoded.size()), sizeof(address.sun_path) - 1));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        // Every failed connect gives the same result, also when no socket exists yet;
        // openConnections() simply tries again.
        return -1;
    }
    return fd;
}

// Opens `count` connections (retrying while the server's queue is full); fewer when the server stops
// taking them for longer than the limit.
std::vector<int> openConnections(const QString& path, int count, int limitMs)
{
    // The descriptors belong to the caller, who hands them to closeAll(). Between failed attempts
    // qWait() keeps this process's event loop running.
    std::vector<int> fds;
    QDeadlineTimer deadline(limitMs);
    while (int(fds.size()) < count && !deadline.hasExpired()) {
        const int fd = rawConnection(path);
        if (fd >= 0)
            fds.push_back(fd);
        else
            QTest::qWait(5);
    }
    return fds;
}

void closeAll(std::vector<int>& fds)
{
    for (int fd : fds)
        ::close(fd);
    // Emptied so that a second call cannot close a number which the system has since given to
    // something else.
    fds.clear();
}
#endif

// The lines of a helper's standard error that start with the text.
int countLines(const QByteArray& output, const QByteArray& start)
{
    int count = 0;
    for (const QByteArray& line : output.split('\n'))
        count += line.startsWith(start) ? 1 : 0;
    return count;
}

} // namespace

// Slots run in the order of their declaration, and one with a _data partner runs once for each row
// of it. The init() and cleanup() pair surrounds each of these runs, so rows do not share a world
// or log lines.
class TestKelIpc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void roundTrip_data();
    void roundTrip();
    void sentInfoAcceptance_data();
    void sentInfoAcceptance();
    void manyMessagesArriveInOrder();
    void clientStartedBeforeServerDeliversQueue();
    void serverRestartIsSurvived();
    void broadcastReachesEveryClient();
    void badFrameClosesOnlyThatConnection_data();
    void badFrameClosesOnlyThatConnection();
    void completedFrameKeepsConnection();
    void socketOpenToEveryLocalUser();
    void leftoverSocketFileIsReplaced_data();
    void leftoverSocketFileIsReplaced();
    void liveServerIsNotDisplaced();
    void trustedPeerUid_data();
    void trustedPeerUid();
    void peerWithOtherUidIsRefused();
    void acceptedTextOutlivesTheSender_data();
    void acceptedTextOutlivesTheSender();
    void connectionsAboveTheCapAreClosed();
    void serverListensAgainAfterRunningOutOfDescriptors();
    void peerThatNeverReadsIsDropped();

private:
    // Waits until the server has taken the client's connection.
    bool served(KelIPC& server, KelIPC& client);

    // Set by init() before any channel exists, because the socket path is looked up inside this
    // world.
    std::unique_ptr<TestWorld> m_world;
};

void TestKelIpc::initTestCase()
{
    g_previousHandler = qInstallMessageHandler(collectLog);
}

void TestKelIpc::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
}

void TestKelIpc::init()
{
    m_world = std::make_unique<TestWorld>();
    QVERIFY(m_world->isValid());
    QMutexLocker locker(&g_logMutex);
    // Several tests expect an exact number of log lines, so nothing may be left from the run
    // before.
    g_log.clear();
}

void TestKelIpc::cleanup()
{
    // The channels are local variables of the test functions and are gone by now, so none outlives
    // its world.
    m_world.reset();
}

// A client reports its connection on its own side only, so a text has to make the trip: 4 means
// that "ping" was accepted, perhaps just queued, and its arrival proves that the server reads from
// this client. The count is looked at as well because wait() reports only signals that arrive
// while it waits.
bool TestKelIpc::served(KelIPC& server, KelIPC& client)
{
    QSignalSpy serverGot(&server, &KelIPC::sigRecvInfo);
    if (client.sentInfo(QStringLiteral("ping")) != 4)
        return false;
    return serverGot.wait(kLongWaitMs) || serverGot.count() > 0;
}

void TestKelIpc::roundTrip_data()
{
    QTest::addColumn<QString>("text");

    // An empty text is a message too and has to be delivered as one signal.
    QTest::newRow("0 bytes") << QString();
    QTest::newRow("1 byte") << QStringLiteral("x");
    QTest::newRow("multi-byte UTF-8") << QString::fromUtf8("Grüße, 你好, Сайн уу, 🎓\n\t\"{}\"");
    QTest::newRow("5 MiB") << multiByteText(5 * 1024 * 1024);
    QTest::newRow("exactly the frame limit") << QString(int(KelIpcConstants::kMaxFrameBytes), QLatin1Char('m'));
}

void TestKelIpc::roundTrip()
{
    QFETCH(QString, text);
    const int utf8Bytes = text.toUtf8().size();

    KelIPC server(kChannel, true);
    KelIPC client(kChannel, false);
    QTRY_VERIFY(client.isConnected());
    // Both sides are awaited, because a server accepts a text even with no client connected, and
    // the answer further down would then reach nobody.
    QTRY_VERIFY(server.isConnected());
    QSignalSpy serverGot(&server, &KelIPC::sigRecvInfo);
    QSignalSpy clientGot(&client, &KelIPC::sigRecvInfo);

    QCOMPARE(client.sentInfo(text), utf8Bytes);
    QTRY_COMPARE_WITH_TIMEOUT(serverGot.count(), 1, kLongWaitMs);
    QVERIFY(serverGot.at(0).at(0).toString() == text);

    QCOMPARE(server.sentInfo(text), utf8Bytes);
    QTRY_COMPARE_WITH_TIMEOUT(clientGot.count(), 1, kLongWaitMs);
    QVERIFY(clientGot.at(0).at(0).toString() == text);
    // Still one: the server's own text went to the client and did not come back to the server.
    QCOMPARE(serverGot.count(), 1);
}

void TestKelIpc::sentInfoAcceptance_data()
{
    QTest::addColumn<bool>("isServer");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");

    const QString atLimit(int(KelIpcConstants::kMaxFrameBytes), QLatin1Char('a'));
    const QString aboveLimit = atLimit + QLatin1Char('a');
    // Two bytes per character: fewer characters than the limit, more bytes.
    const QString aboveLimitInBytes(int(KelIpcConstants::kMaxFrameBytes / 2 + 1), QChar(0x00e9));

    // The bytes are 2 + 3 + 4 = 9, while the QString holds 4 units, as the last character takes
    // two of them.
    QTest::newRow("client, bytes counted in UTF-8") << false << QString::fromUtf8("é你🎓") << 9;
    QTest::newRow("client, empty text") << false << QString() << 0;
    QTest::newRow("client, at the limit") << false << atLimit << int(KelIpcConstants::kMaxFrameBytes);
    QTest::newRow("client, one byte above the limit") << false << aboveLimit << -1;
    QTest::newRow("client, above the limit in bytes only") << false << aboveLimitInBytes << -1;
    // With nobody connected the text still counts as accepted and the result is its length, not an
    // error.
    QTest::newRow("server without clients") << true << QStringLiteral("nobody listens") << 14;
    QTest::newRow("server, above the limit") << true << aboveLimit << -1;
}

// No partner is ever started, so the result shows acceptance alone: the number of UTF-8 bytes, or
// -1 for a refused text.
void TestKelIpc::sentInfoAcceptance()
{
    QFETCH(bool, isServer);
    QFETCH(QString, text);
    QFETCH(int, expected);

    KelIPC channel(kChannel, isServer);
    QCOMPARE(channel.sentInfo(text), expected);
}

void TestKelIpc::manyMessagesArriveInOrder()
{
    KelIPC server(kChannel, true);
    KelIPC client(kChannel, false);
    QVERIFY(served(server, client));
    QSignalSpy serverGot(&server, &KelIPC::sigRecvInfo);
    QSignalSpy clientGot(&client, &KelIPC::sigRecvInfo);

    // Lengths vary so that frames end at ever different places in the stream. Number 100 gets 100
    // % 97 = 3 Chinese characters after its 12 ASCII ones, 21 bytes in all.
    QStringList sent;
    for (int i = 0; i < 10000; ++i)
        sent.append(QStringLiteral("message %1 ").arg(i) + QString(i % 97, QChar(0x4e00 + i % 500)));
    // The loop never returns to the event loop, so 10000 texts pile up in each direction before
    // the test starts waiting.
    for (const QString& text : qAsConst(sent)) {
        QVERIFY(client.sentInfo(text) > 0);
        QVERIFY(server.sentInfo(text) > 0);
    }

    // Waiting for the numbers first lets the comparisons below look at complete lists; a lost,
    // doubled or swapped text fails them.
    QTRY_COMPARE_WITH_TIMEOUT(serverGot.count(), sent.size(), kLongWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(clientGot.count(), sent.size(), kLongWaitMs);
    QCOMPARE(received(serverGot), sent);
    QCOMPARE(received(clientGot), sent);
}

void TestKelIpc::clientStartedBeforeServerDeliversQueue()
{
    KelIPC client(kChannel, false);
    QVERIFY(!client.isConnected());
    QStringList sent;
    // Fills the queue to its last place. The texts are ASCII, so the number of characters is also
    // the expected number of bytes.
    for (int i = 0; i < KelIpcConstants::kMaxQueuedTexts; ++i) {
        sent.append(QStringLiteral("queued %1").arg(i));
        QCOMPARE(client.sentInfo(sent.last()), sent.last().size());
    }
    // A full queue refuses the new text and keeps the old ones: the server later receives exactly
    // the texts accepted before.
    QCOMPARE(client.sentInfo(QStringLiteral("one too many")), -1);
    // Let at least one retry find nobody.
    QTRY_VERIFY(loggedLines(QStringLiteral("KelIPC server not reachable")) > 0);
    // The line before names the socket that was looked for.
    {
        // The block ends the lock before the server is created. The channel logs through
        // collectLog(), which takes the same mutex, and QMutex does not let one thread lock it
        // twice.
        QMutexLocker locker(&g_logMutex);
        // The pattern has to match a whole entry, hence its open end. A position above 0 makes
        // sure that there is a line before it.
        const int at = g_log.indexOf(QRegularExpression(QStringLiteral("^KelIPC server not reachable.*")));
        QVERIFY(at > 0);
        QCOMPARE(g_log.at(at - 1), QStringLiteral("KelIPC socket not found: %1 (the update service is not running)")
                                       .arg(KelIPC::serverName(kChannel)));
    }

    KelIPC server(kChannel, true);
    // The spy is in place before the event loop runs again, so it sees the queue from its first
    // text.
    QSignalSpy serverGot(&server, &KelIPC::sigRecvInfo);
    QTRY_COMPARE_WITH_TIMEOUT(serverGot.count(), sent.size(), kLongWaitMs);
    QCOMPARE(received(serverGot), sent);
    QVERIFY(client.isConnected());

    // Once connected, texts are no longer limited by the queue.
    QCOMPARE(client.sentInfo(QStringLiteral("after")), 5);
    QTRY_COMPARE(serverGot.count(), sent.size() + 1);
    QCOMPARE(serverGot.last().at(0).toString(), QStringLiteral("after"));
}

void TestKelIpc::serverRestartIsSurvived()
{
    KelIPC client(kChannel, false);
    QSignalSpy clientGot(&client, &KelIPC::sigRecvInfo);
    QSignalSpy lost(&client, &KelIPC::disconnected);
    {
        // The first server lives only in this block; its destruction is what ends the client's
        // connection.
        KelIPC first(kChannel, true);
        QVERIFY(served(first, client));
    }
    QTRY_COMPARE(lost.count(), 1);
    QVERIFY(!client.isConnected());
    // Accepted without a connection: the same client object keeps the text and delivers it once it
    // has found the next server.
    QCOMPARE(client.sentInfo(QStringLiteral("while away")), 10);

    KelIPC second(kChannel, true);
    QSignalSpy secondGot(&second, &KelIPC::sigRecvInfo);
    QTRY_COMPARE_WITH_TIMEOUT(secondGot.count(), 1, kLongWaitMs);
    QCOMPARE(secondGot.at(0).at(0).toString(), QStringLiteral("while away"));

    // The arrival of the queued text has shown that the new server holds the connection, so both
    // directions can be used at once.
    QVERIFY(client.sentInfo(QStringLiteral("later")) > 0);
    QVERIFY(second.sentInfo(QStringLiteral("back")) > 0);
    QTRY_COMPARE(secondGot.count(), 2);
    QCOMPARE(secondGot.at(1).at(0).toString(), QStringLiteral("later"));
    QTRY_COMPARE(clientGot.count(), 1);
    QCOMPARE(clientGot.at(0).at(0).toString(), QStringLiteral("back"));
}

void TestKelIpc::broadcastReachesEveryClient()
{
    KelIPC server(kChannel, true);
    KelIPC first(kChannel, false);
    KelIPC second(kChannel, false);
    // Each client is awaited separately, since a broadcast reaches only the connections the server
    // has already taken.
    QVERIFY(served(server, first));
    QVERIFY(served(server, second));
    QSignalSpy firstGot(&first, &KelIPC::sigRecvInfo);
    QSignalSpy secondGot(&second, &KelIPC::sigRecvInfo);

    // The result is the length of the text, 6, and not a sum over the two receivers.
    QCOMPARE(server.sentInfo(QStringLiteral("to all")), 6);
    QTRY_COMPARE(firstGot.count(), 1);
    QTRY_COMPARE(secondGot.count(), 1);
    QCOMPARE(firstGot.at(0).at(0).toString(), QStringLiteral("to all"));
    QCOMPARE(secondGot.at(0).at(0).toString(), QStringLiteral("to all"));
}

void TestKelIpc::badFrameClosesOnlyThatConnection_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("logStart");

    QByteArray aboveLimit = KelIpcFrameReader::encode(QByteArray(1, 'x'));
    // Overwrites the length with 16777217, one more than 16 MiB. Only one byte of payload follows,
    // so the server has to judge by the length without waiting for the rest.
    aboveLimit.replace(0, 4, QByteArray::fromHex("01000001"));
    QByteArray incomplete = KelIpcFrameReader::encode("0123456789");
    // The length still announces 10 bytes of payload, but only 6 are sent.
    incomplete.chop(4);

    QTest::newRow("length above 16 MiB") << aboveLimit << QStringLiteral("KelIPC frame too large");
    QTest::newRow("payload never completed") << incomplete << QStringLiteral("KelIPC frame incomplete");
    QTest::newRow("header never completed") << QByteArray::fromHex("0000") << QStringLiteral("KelIPC frame incomplete");
}

void TestKelIpc::badFrameClosesOnlyThatConnection()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, logStart);

    KelIPC server(kChannel, true);
    // Shortened so that the rows with unfinished frames end soon; the limit applies to the whole
    // server, the well-behaved client included.
    server.setIncompleteFrameTimeout(300);
    KelIPC client(kChannel, false);
    QVERIFY(served(server, client));
    QSignalSpy serverGot(&server, &KelIPC::sigRecvInfo);
    QSignalSpy clientGot(&client, &KelIPC::sigRecvInfo);

    // A bare socket, because a KelIPC client sends whole frames and could not produce these bytes.
    QLocalSocket rogue;
    rogue.connectToServer(KelIPC::serverName(kChannel));
    QVERIFY(rogue.waitForConnected(kLongWaitMs));
    rogue.write(bytes);
    QTRY_COMPARE_WITH_TIMEOUT(rogue.state(), QLocalSocket::UnconnectedState, kLongWaitMs);
    // The log line names the reason, so a connection closed for another cause does not pass as
    // success.
    QCOMPARE(loggedLines(logStart), 1);
    QCOMPARE(serverGot.count(), 0);

    // The other client must keep its connection and not merely come back: texts are exchanged in
    // both directions afterwards.
    QVERIFY(client.isConnected());
    QVERIFY(client.sentInfo(QStringLiteral("still here")) > 0);
    QVERIFY(server.sentInfo(QStringLiteral("still serving")) > 0);
    QTRY_COMPARE(serverGot.count(), 1);
    QCOMPARE(serverGot.at(0).at(0).toString(), QStringLiteral("still here"));
    QTRY_COMPARE(clientGot.count(), 1);
    QCOMPARE(clientGot.at(0).at(0).toString(), QStringLiteral("still serving"));
}

void TestKelIpc::completedFrameKeepsConnection()
{
    KelIPC server(kChannel, true);
    const int limitMs = 1000;
    server.setIncompleteFrameTimeout(limitMs);
    QSignalSpy serverGot(&server, &KelIPC::sigRecvInfo);

    // A frame written in two parts and completed in time is delivered, and the limit that started with its
    // first part does not close the connection afterwards.
    const QByteArray frame = KelIpcFrameReader::encode("in two parts");
    QLocalSocket peer;
    peer.connectToServer(KelIPC::serverName(kChannel));
    QVERIFY(peer.waitForConnected(kLongWaitMs));
    // The cut lies behind the four length bytes, so the server knows what is still to come.
    // Waiting for the connection runs the event loop before the rest is written.
    peer.write(frame.left(6));
    QTRY_VERIFY(server.isConnected());
    peer.write(frame.mid(6));
    QTRY_COMPARE(serverGot.count(), 1);
    QCOMPARE(serverGot.at(0).at(0).toString(), QStringLiteral("in two parts"));

    // Waits 2500 ms against a limit of 1000 ms, so a timer left running from the first part would
    // have closed the connection by now.
    QTest::qWait(limitMs * 2 + 500);
    QCOMPARE(peer.state(), QLocalSocket::ConnectedState);
    QVERIFY(server.isConnected());
    QCOMPARE(loggedLines(QStringLiteral("KelIPC frame incomplete")), 0);
}

void TestKelIpc::socketOpenToEveryLocalUser()
{
#if defined(Q_OS_WIN)
    QCOMPARE(KelIPC::serverName(kChannel), QStringLiteral("kelipc-23336"));
#else
    const QString folder = m_world->commonAppData() + QStringLiteral("/Ombrel/TavixUpdateService");
    const QString socketPath = folder + QStringLiteral("/kelipc-23336.sock");
    QCOMPARE(KelIPC::serverName(kChannel), socketPath);
    // The folder must not exist yet, otherwise the permissions checked below would not be those
    // the server gave it.
    QVERIFY(!QFileInfo::exists(folder));

    // Even a service started with a strict file-creation mask must open its socket to every user.
    const mode_t oldMask = ::umask(077);
    // The mask applies to the whole process and is put back right after the constructor, so folder
    // and socket have to be complete by then. Under 077 a plain creation would leave nothing for
    // other users.
    KelIPC server(kChannel, true);
    ::umask(oldMask);
    QVERIFY(QFileInfo::exists(socketPath));
    const QFile::Permissions socketPermissions = QFileInfo(socketPath).permissions();
    // On Linux a client needs write permission on the socket file to connect.
    QVERIFY(socketPermissions.testFlag(QFile::ReadOther));
    QVERIFY(socketPermissions.testFlag(QFile::WriteOther));
    // Other users have to pass through both folders to reach the socket, but must not write there,
    // as that would let them remove or replace the socket file.
    for (const QString& created : {folder, QFileInfo(folder).path()}) {
        const QFile::Permissions permissions = QFileInfo(created).permissions();
        QVERIFY2(permissions.testFlag(QFile::ExeOther) && permissions.testFlag(QFile::ReadOther), qPrintable(created));
        QVERIFY2(!permissions.testFlag(QFile::WriteOther), qPrintable(created));
    }
#endif
}

void TestKelIpc::leftoverSocketFileIsReplaced_data()
{
    QTest::addColumn<bool>("asSocket");

    QTest::newRow("socket of an ended server") << true;
    QTest::newRow("plain file") << false;
}

void TestKelIpc::leftoverSocketFileIsReplaced()
{
#if defined(Q_OS_WIN)
    QSKIP("Named pipes leave no file behind");
#else
    QFETCH(bool, asSocket);
    const QString socketPath = KelIPC::serverName(kChannel);
    // Only a server creates this folder, and none has run in this world, so the test makes it
    // before it places the file.
    QVERIFY(QDir().mkpath(QFileInfo(socketPath).path()));
    if (asSocket) {
        // Bound and never listened on, then closed: the file stays and nobody answers on it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(socketPath);
        QVERIFY(size_t(encoded.size()) < sizeof(address.sun_path));
        memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
        // It is bind() that creates the socket file; closing the descriptor does not remove it.
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    } else {
        QFile file(socketPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Without a file in the way the rest would pass without testing the replacement.
    QVERIFY(QFileInfo::exists(socketPath));

    KelIPC server(kChannel, true);
    KelIPC client(kChannel, false);
    QVERIFY(served(server, client));
#endif
}

void TestKelIpc::liveServerIsNotDisplaced()
{
    KelIPC first(kChannel, true);
    KelIPC second(kChannel, true);
    // The second server has to find out that the socket is in use and leave it alone, in contrast
    // to the leftover file above. It has already reported this when its constructor returns.
    QCOMPARE(loggedLines(QStringLiteral("KelIPC listen failed")), 1);

    KelIPC client(kChannel, false);
    // New clients still reach the first server while the second object is alive.
    QVERIFY(served(first, client));
    QSignalSpy clientGot(&client, &KelIPC::sigRecvInfo);
    QVERIFY(first.sentInfo(QStringLiteral("from the first")) > 0);
    QTRY_COMPARE(clientGot.count(), 1);
    QCOMPARE(clientGot.at(0).at(0).toString(), QStringLiteral("from the first"));
}

void TestKelIpc::trustedPeerUid_data()
{
    QTest::addColumn<qint64>("peerUid");
    QTest::addColumn<qint64>("ownUid");
    QTest::addColumn<bool>("trusted");

    // Accepted are root and the client's own user, no one else. The row with 65534 and 0 shows
    // that the rule is one-sided: a root client does not accept just any server.
    QTest::newRow("server runs as root") << qint64(0) << qint64(1000) << true;
    QTest::newRow("server runs as the same user") << qint64(1000) << qint64(1000) << true;
    QTest::newRow("both root") << qint64(0) << qint64(0) << true;
    QTest::newRow("server runs as another user") << qint64(1001) << qint64(1000) << false;
    QTest::newRow("root client, server as nobody") << qint64(65534) << qint64(0) << false;
    // A uid of -1 stands for a failed query and must not count as a match.
    QTest::newRow("credentials not known") << qint64(-1) << qint64(1000) << false;
}

void TestKelIpc::trustedPeerUid()
{
    QFETCH(qint64, peerUid);
    QFETCH(qint64, ownUid);
    QFETCH(bool, trusted);

    QCOMPARE(Platform::isTrustedPeerUid(peerUid, ownUid), trusted);
}

void TestKelIpc::peerWithOtherUidIsRefused()
{
#if defined(Q_OS_WIN)
    QSKIP("The named pipe's own security applies on Windows");
#else
    if (geteuid() != 0)
        QSKIP("Needs root to run a server as another user");
    const passwd* nobody = getpwnam("nobody");
    if (!nobody)
        QSKIP("No user 'nobody' on this machine");
    // Copied out because getpwnam() returns a pointer to storage that a later call may overwrite.
    const uid_t nobodyUid = nobody->pw_uid;
    const gid_t nobodyGid = nobody->pw_gid;

    // The server's folder belongs to nobody, and every folder above it can be entered.
    const QString socketPath = KelIPC::serverName(kChannel);
    const QString folder = QFileInfo(socketPath).path();
    QVERIFY(QDir().mkpath(folder));
    // The child binds its socket after giving up root, so its user needs the right to create files
    // here.
    QCOMPARE(::chown(QFile::encodeName(folder).constData(), nobodyUid, nobodyGid), 0);
    for (QString up = QFileInfo(folder).path(); up.startsWith(m_world->root()); up = QFileInfo(up).path())
        QVERIFY(QFile::setPermissions(up, QFileInfo(up).permissions() | QFile::ExeOther | QFile::ExeGroup));

    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socketPath);
    QVERIFY(size_t(encoded.size()) < sizeof(address.sun_path));
    memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    // Address and frame are prepared before the fork, which leaves the child with nothing but
    // system calls.
    const QByteArray greeting = KelIpcFrameReader::encode("from nobody");

    // The child becomes nobody and serves the channel with plain system calls: every client that connects
    // gets one frame at once.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The group goes first: once the user has changed, the process may no longer change its
        // group. The child leaves with _exit() so that it does not run the test program's exit
        // handlers.
        if (setgid(nobodyGid) != 0 || setuid(nobodyUid) != 0)
            _exit(2);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listener, 16) != 0)
            _exit(3);
        for (;;) {
            const int connection = ::accept(listener, nullptr, nullptr);
            if (connection < 0)
                continue;
            (void)::send(connection, greeting.constData(), size_t(greeting.size()), MSG_NOSIGNAL);
            ::close(connection);
        }
    }
    // A failed check returns from the test function early, and the child's loop has no end of its
    // own. The destructor stops it on every path and collects its exit status, so no zombie
    // remains.
    struct ChildGuard
    {
        pid_t pid;
        ~ChildGuard()
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } guard{child};

    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socketPath), kLongWaitMs);
    // Makes sure that the child really changed its user; a server still running as root would be
    // accepted.
    QVERIFY(QFileInfo(socketPath).ownerId() == nobodyUid);

    KelIPC client(kChannel, false);
    QSignalSpy clientGot(&client, &KelIPC::sigRecvInfo);
    QSignalSpy up(&client, &KelIPC::connected);
    // The refusal is logged with the uid found on the other end.
    const QString refusal = QStringLiteral("KelIPC peer refused %1").arg(nobodyUid);
    // Refused, and refused again on the next retry.
    QTRY_VERIFY_WITH_TIMEOUT(loggedLines(refusal) >= 2, kLongWaitMs);
    // Gives a signal that is still pending the chance to arrive before the zero counts are
    // checked.
    QCoreApplication::processEvents();
    QVERIFY(!client.isConnected());
    QCOMPARE(up.count(), 0);
    // The child sends its frame as soon as a client connects, so zero means that bytes already
    // sent by a refused server are not passed on.
    QCOMPARE(clientGot.count(), 0);
#endif
}

void TestKelIpc::acceptedTextOutlivesTheSender_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("mode");
    QTest::newRow("short text, event loop quits") << 30 << QStringLiteral("quit");
    QTest::newRow("short text, object deleted") << 30 << QStringLiteral("delete");
    // A text of 8 MiB is far more than a local socket usually buffers, so the sender can end only
    // after the server has read much of it.
    QTest::newRow("8 MiB, event loop quits") << 8 * 1024 * 1024 << QStringLiteral("quit");
    QTest::newRow("8 MiB, object deleted") << 8 * 1024 * 1024 << QStringLiteral("delete");
}

void TestKelIpc::acceptedTextOutlivesTheSender()
{
    QFETCH(int, bytes);
    QFETCH(QString, mode);
    KelIPC server(kChannel, true);
    QSignalSpy serverGot(&server, &KelIPC::sigRecvInfo);
    // The sender ends right after its last text, as the updater does after a confirmed stop.
    ChildProcess sender(QStringLiteral(IPC_HELPER), {QStringLiteral("client"), QString::number(bytes), mode});
    // The wait keeps the event loop running, which the server in this process needs to read. A
    // blocking wait would leave the large rows stuck.
    QTRY_VERIFY_WITH_TIMEOUT(!sender.isRunning(), kLongWaitMs);
    // The helper returns 2 when it found no server within 10 s, which separates that case from a
    // lost text.
    QCOMPARE(sender.process().exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(serverGot.count(), 1, 5000);
    QCOMPARE(serverGot.at(0).at(0).toString().size(), bytes);
}

void TestKelIpc::connectionsAboveTheCapAreClosed()
{
#if defined(Q_OS_WIN)
    QSKIP("Uses plain Unix-domain sockets");
#else
    // The 0 leaves the helper's descriptor limit as it is, so the cap on connections is what takes
    // effect.
    ChildProcess helper(QStringLiteral(IPC_HELPER), {QStringLiteral("server"), QStringLiteral("0")});
    QTRY_COMPARE(helper.outputLines(), QList<QByteArray>{"ready"});
    const int extra = 6;
    std::vector<int> flood =
        openConnections(KelIPC::serverName(kChannel), KelIpcConstants::kMaxConnections + extra, kLongWaitMs);
    // All connects succeed, the surplus ones too: the system completes a connection before the
    // server accepts it, and the refusal follows afterwards.
    QCOMPARE(int(flood.size()), KelIpcConstants::kMaxConnections + extra);
    QTRY_COMPARE(countLines(helper.standardError(), "KelIPC connection refused"), extra);
    closeAll(flood);

    // Once the flood is gone, a client is served again. (Until the server has seen every flooding
    // connection end, a client may still be one too many and be closed at once; it connects again.)
    KelIPC client(kChannel, false);
    QSignalSpy clientGot(&client, &KelIPC::sigRecvInfo);
    // The macro evaluates the lambda anew on each attempt, so the ping is repeated until one is
    // answered. Several answers may arrive, hence the search for one instead of a count.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (client.isConnected())
                client.sentInfo(QStringLiteral("ping"));
            return received(clientGot).contains(QStringLiteral("echo ping"));
        }(),
        kLongWaitMs);
    QVERIFY(helper.finishCleanly(5000));
#endif
}

void TestKelIpc::serverListensAgainAfterRunningOutOfDescriptors()
{
#ifdef TAVIX_ASAN_BUILD
    // Under AddressSanitizer the helper's memory and descriptors include the sanitizer's own.
    QSKIP("Descriptor and memory limits are measured in the normal build only");
#endif
#if defined(Q_OS_WIN)
    QSKIP("Uses plain Unix-domain sockets and descriptor limits");
#else
    // Fewer descriptors than the connection cap: accepting runs out of them first.
    ChildProcess helper(QStringLiteral(IPC_HELPER), {QStringLiteral("server"), QStringLiteral("40")});
    QTRY_COMPARE(helper.outputLines(), QList<QByteArray>{"ready"});
    // Asks for more than the helper can take and does not check how many it got, because the
    // server stops listening on the way.
    std::vector<int> flood = openConnections(KelIPC::serverName(kChannel), 120, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(helper.standardError().contains("KelIPC stopped listening on"), kLongWaitMs);
    // Closing these ends gives the helper its descriptors back, without which it could not accept
    // anyone.
    closeAll(flood);

    KelIPC client(kChannel, false);
    QSignalSpy clientGot(&client, &KelIPC::sigRecvInfo);
    // An echoed text proves more than a connection: the server accepts, reads and answers again.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (client.isConnected())
                client.sentInfo(QStringLiteral("after the flood"));
            return received(clientGot).contains(QStringLiteral("echo after the flood"));
        }(),
        kLongWaitMs);
    QVERIFY2(helper.standardError().contains("KelIPC listening on"), helper.standardError().constData());
    QVERIFY(helper.finishCleanly(5000));
#endif
}

void TestKelIpc::peerThatNeverReadsIsDropped()
{
#ifdef TAVIX_ASAN_BUILD
    // Under AddressSanitizer the helper's memory and descriptors include the sanitizer's own.
    QSKIP("Descriptor and memory limits are measured in the normal build only");
#endif
#if defined(Q_OS_WIN)
    QSKIP("Uses plain Unix-domain sockets and /proc");
#else
    ChildProcess helper(QStringLiteral(IPC_HELPER), {QStringLiteral("server"), QStringLiteral("0")});
    QTRY_COMPARE(helper.outputLines(), QList<QByteArray>{"ready"});
    // The peer asks for 48 answers of 8 MiB (384 MiB) and reads none of them.
    std::vector<int> peer = openConnections(KelIPC::serverName(kChannel), 1, kLongWaitMs);
    QCOMPARE(int(peer.size()), 1);
    // The requests are tiny compared with the answers, so one non-blocking send takes them all,
    // which the check on its result confirms.
    QByteArray requests;
    for (int i = 0; i < 48; ++i)
        requests += KelIpcFrameReader::encode("big 8");
    QCOMPARE(::send(peer.front(), requests.constData(), size_t(requests.size()), MSG_NOSIGNAL),
             ssize_t(requests.size()));
    QTRY_VERIFY_WITH_TIMEOUT(helper.standardError().contains("KelIPC peer does not read, connection closed:"),
                             kLongWaitMs);
    closeAll(peer);

    // The flooded connection is gone, so the figure is asked for over a new one. The helper
    // reports its peak, which still covers the time before.
    KelIPC client(kChannel, false);
    QSignalSpy clientGot(&client, &KelIPC::sigRecvInfo);
    QTRY_VERIFY_WITH_TIMEOUT(client.isConnected(), kLongWaitMs);
    QVERIFY(client.sentInfo(QStringLiteral("memory")) > 0);
    QString answer;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QString& text : received(clientGot)) {
                // The helper sends its answers to every client, so only a text with this start
                // counts as the figure.
                if (text.startsWith(QLatin1String("memory ")))
                    answer = text;
            }
            return !answer.isEmpty();
        }(),
        kLongWaitMs);
    // 64 MiB of unsent data and an answer being built at most, never the 384 MiB asked for.
    const qint64 peakKb = answer.mid(7).toLongLong();
    QVERIFY2(peakKb > 0 && peakKb < 200 * 1024, qPrintable(answer));
    QVERIFY(helper.finishCleanly(5000));
#endif
}

// Sockets and timers need an event loop but no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestKelIpc)
#include "tst_kelipc.moc"
