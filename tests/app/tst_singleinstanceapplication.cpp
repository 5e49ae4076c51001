// The single-instance facility with real processes. This test process is itself the running instance for
// its own key; instancehelper processes are the other starts.
#include "app/instanceframereader.h"
#include "app/singleinstanceapplication.h"
#include "childprocess.h"
#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#if !defined(Q_OS_WIN)
#include <unistd.h>
#endif

namespace {

// Keys are visible to other processes of the same user, so the random part keeps parallel or
// earlier test runs from meeting this one.
QString uniqueKey(const char* what)
{
    return QStringLiteral("tst-%1-%2").arg(QLatin1String(what), QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// Builds the line the helper prints for a message it received. Base64 keeps a message with line
// breaks or control characters on one output line.
QByteArray messageLine(const QString& message)
{
    return "message " + message.toUtf8().toBase64();
}

} // namespace

// Drives the running instance that main() created in this process and starts helpers against it or
// against fresh keys. Waiting must go through the QTRY macros or qWait, because they run the event
// loop in which this process serves its peers.
class TestSingleInstanceApplication : public QObject
{
    Q_OBJECT

public:
    explicit TestSingleInstanceApplication(SingleInstanceApplication* app) : m_app(app) {}

private slots:
    void initTestCase();
    void runningInstance();
    void handOver_data();
    void handOver();
    void brokenPeerIsDropped_data();
    void brokenPeerIsDropped();
    void differentKeysRunSideBySide();
    void killedInstanceFreesTheKey();
    void burstGivesOneRunningInstance();
    void lockFileContentIsNotTrusted_data();
    void lockFileContentIsNotTrusted();
    void keyBelongsToTheSystemsUser_data();
    void keyBelongsToTheSystemsUser();
    void handOverWorksWhateverTheTemporaryFolder_data();
    void handOverWorksWhateverTheTemporaryFolder();
    void listenFailureIsLogged();

private:
    // Returns the path of a new file holding the message in UTF-8. The helper gets the path as its
    // second argument, so messages with NUL characters or megabytes of text need not fit on a
    // command line.
    QString writeMessage(const QString& message);

    // Not owned; main() keeps the application alive longer than this object.
    SingleInstanceApplication* m_app;
    QTemporaryDir m_dir;
    // Numbers the message files, so that two helpers running at once, or eight in the burst, do
    // not read each other's text.
    int m_files = 0;
};

// The write is compared with the UTF-8 byte count, not the character count, since the two differ
// for non-ASCII text. A failure aborts the test program, as a helper without its message would
// only give misleading results.
QString TestSingleInstanceApplication::writeMessage(const QString& message)
{
    const QString path = m_dir.filePath(QStringLiteral("message%1.txt").arg(++m_files));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(message.toUtf8()) != message.toUtf8().size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Runs once before the other tests. Without the folder or the helper program they would fail one
// by one with less clear errors.
void TestSingleInstanceApplication::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QFile::exists(QStringLiteral(INSTANCE_HELPER)));
}

// isRunning() asks whether another process holds the key, so it is false in the instance that
// holds it itself.
void TestSingleInstanceApplication::runningInstance()
{
    QVERIFY(!m_app->isRunning());
    // The running instance has no one to forward to.
    QVERIFY(!m_app->sendMessage(QStringLiteral("to myself"), 200));
    QVERIFY(SingleInstanceApplication::instanceName(QStringLiteral("a")) !=
            SingleInstanceApplication::instanceName(QStringLiteral("b")));
}

void TestSingleInstanceApplication::handOver_data()
{
    QTest::addColumn<QString>("message");
    const QByteArray demo = QByteArray(R"({"property":{"appname":"Demo","autoupdate":true}})").toBase64();
    QTest::newRow("launch message") << QString::fromLatin1(demo);
    QTest::newRow("empty") << QString();
    QTest::newRow("pair with separator") << QStringLiteral("colorType|2");
    QTest::newRow("Chinese, emoji, line breaks") << QString::fromUtf8(u8"课堂更新\r\n✓ 😀\n") + QString(QChar(0x2028));
    // The length of 5 counts a, NUL, b, 0x01 and 0x7f; without it the text would end after the a.
    QTest::newRow("NUL and control characters") << QString::fromUtf8("a\0b\x01\x7f", 5);
    // The text is 4194307 characters long. Its different ending makes a message that was cut off
    // or joined wrongly fail the comparison.
    QTest::newRow("four megabytes") << QString(4 * 1024 * 1024, QLatin1Char('Q')) + QStringLiteral("end");
}

void TestSingleInstanceApplication::handOver()
{
    QFETCH(QString, message);
    // The spy must exist before the helper starts, or a quick message would go uncounted.
    QSignalSpy received(m_app, &SingleInstanceApplication::messageReceived);
    ChildProcess second(QStringLiteral(INSTANCE_HELPER), {m_app->key(), writeMessage(message)});
    QTRY_VERIFY_WITH_TIMEOUT(!second.isRunning(), 10000);
    QCOMPARE(second.process().exitCode(), 0);
    // A helper that finds a running instance prints this one line and ends; "primary" here would
    // mean that it took the key itself.
    QCOMPARE(second.outputLines(), QList<QByteArray>{"sent 1"});
    // Checked without further waiting: by the time the helper has ended, its message must already
    // have been announced here, and exactly once.
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toString(), message);
}

// The rows stand for the ways a peer can spoil the protocol: a length no frame can have, a header
// that stops early, and a proper frame whose remainder never comes.
void TestSingleInstanceApplication::brokenPeerIsDropped_data()
{
    QTest::addColumn<QByteArray>("garbage");
    QByteArray impossible(InstanceFrame::headerSize, '\xff');
    QTest::newRow("impossible length") << impossible + QByteArray("xyz");
    // The explicit length is needed because the bytes are NULs, which would otherwise make an
    // empty array.
    QTest::newRow("half a header") << QByteArray("\0\0\0", 3);
    QTest::newRow("frame cut short") << InstanceFrame::encode(QStringLiteral("never complete")).left(12);
}

void TestSingleInstanceApplication::brokenPeerIsDropped()
{
    QFETCH(QByteArray, garbage);
    QSignalSpy received(m_app, &SingleInstanceApplication::messageReceived);
    {
        QLocalSocket peer;
        // Connects to the server directly, because sendMessage() would only ever produce
        // well-formed frames.
        peer.connectToServer(SingleInstanceApplication::serverName(m_app->key()));
        QVERIFY(peer.waitForConnected(2000));
        peer.write(garbage);
        QVERIFY(peer.waitForBytesWritten(2000));
        QTest::qWait(50); // let the instance read the garbage before the peer goes
    }
    // The running instance is unharmed and still takes the next start's message.
    ChildProcess second(QStringLiteral(INSTANCE_HELPER), {m_app->key(), writeMessage(QStringLiteral("after"))});
    QTRY_VERIFY_WITH_TIMEOUT(!second.isRunning(), 10000);
    QCOMPARE(second.outputLines(), QList<QByteArray>{"sent 1"});
    // One signal in total: the garbage produced none, and the later message arrived.
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("after"));
}

void TestSingleInstanceApplication::differentKeysRunSideBySide()
{
    const QString other = uniqueKey("side");
    // Without a message file the helper stays and holds the key until it is told to finish.
    ChildProcess first(QStringLiteral(INSTANCE_HELPER), {other});
    // The key must be taken before the forwarder for it starts, or that forwarder could become the
    // running instance itself.
    QTRY_COMPARE(first.outputLines(), QList<QByteArray>{"primary"});
    // Both this process and the helper are running instances; each key reaches its own.
    QSignalSpy received(m_app, &SingleInstanceApplication::messageReceived);
    ChildProcess toOther(QStringLiteral(INSTANCE_HELPER), {other, writeMessage(QStringLiteral("for other"))});
    ChildProcess toMine(QStringLiteral(INSTANCE_HELPER), {m_app->key(), writeMessage(QStringLiteral("for me"))});
    QTRY_VERIFY_WITH_TIMEOUT(!toOther.isRunning() && !toMine.isRunning(), 10000);
    QCOMPARE(toOther.outputLines(), QList<QByteArray>{"sent 1"});
    QCOMPARE(toMine.outputLines(), QList<QByteArray>{"sent 1"});
    // The helper's output reaches this process through a pipe and may lag behind the forwarder's
    // end, hence the retry.
    QTRY_COMPARE(first.outputLines(), (QList<QByteArray>{"primary", messageLine(QStringLiteral("for other"))}));
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("for me"));
    QVERIFY(first.finishCleanly(5000));
}

// Follows one key through a kill, a new holder, a clean end and another holder. Each step waits
// for "primary" before the next process starts, so the order of holders is certain.
void TestSingleInstanceApplication::killedInstanceFreesTheKey()
{
    const QString key = uniqueKey("killed");
    {
        ChildProcess first(QStringLiteral(INSTANCE_HELPER), {key});
        QTRY_COMPARE(first.outputLines(), QList<QByteArray>{"primary"});
        first.killNow();
        // Confirms that the helper really died without its own clean-up, which is what leaves the
        // remains checked below.
        QCOMPARE(first.process().exitStatus(), QProcess::CrashExit);
    }
    // The dead instance left its lock file and server name behind.
    QVERIFY(QFile::exists(SingleInstanceApplication::lockFilePath(key)));
    QVERIFY(QFileInfo::exists(SingleInstanceApplication::serverName(key)));

    // The new start must take the lock and also replace the dead server name, otherwise the
    // forwarder after it could not connect.
    ChildProcess next(QStringLiteral(INSTANCE_HELPER), {key});
    QTRY_COMPARE(next.outputLines(), QList<QByteArray>{"primary"});
    ChildProcess forwarder(QStringLiteral(INSTANCE_HELPER), {key, writeMessage(QStringLiteral("to the new one"))});
    QTRY_VERIFY_WITH_TIMEOUT(!forwarder.isRunning(), 10000);
    QCOMPARE(forwarder.outputLines(), QList<QByteArray>{"sent 1"});
    QTRY_COMPARE(next.outputLines(), (QList<QByteArray>{"primary", messageLine(QStringLiteral("to the new one"))}));
    QVERIFY(next.finishCleanly(5000));
    // A clean end takes its server away; the lock file stays (removing it could let two processes lock
    // two different files) and holds no one up.
    QVERIFY(!QFileInfo::exists(SingleInstanceApplication::serverName(key)));
    ChildProcess after(QStringLiteral(INSTANCE_HELPER), {key});
    QTRY_COMPARE(after.outputLines(), QList<QByteArray>{"primary"});
    QVERIFY(after.finishCleanly(5000));
    // Removed only after the last holder has ended, as the file must not vanish while processes
    // still compete for the key.
    QFile::remove(SingleInstanceApplication::lockFilePath(key));
}

// Starts eight helpers on one key without waiting in between. One must win the key; the others
// must reach the winner even if it has only just begun to listen.
void TestSingleInstanceApplication::burstGivesOneRunningInstance()
{
    const QString key = uniqueKey("burst");
    constexpr int starts = 8;
    std::vector<std::unique_ptr<ChildProcess>> processes;
    QStringList messages;
    for (int i = 0; i < starts; ++i) {
        messages << QStringLiteral("start %1").arg(i);
        processes.push_back(std::make_unique<ChildProcess>(QStringLiteral(INSTANCE_HELPER),
                                                           QStringList{key, writeMessage(messages.last())}));
    }
    // Every start but one forwards and ends; the one that stays is the running instance.
    ChildProcess* running = nullptr;
    // Waits until one process is left. The time limit covers the losers' attempts to connect as
    // well as their start-up.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::count_if(processes.begin(), processes.end(), [](const auto& p) { return p->isRunning(); }) == 1, 15000);
    QStringList forwarded;
    for (int i = 0; i < starts; ++i) {
        ChildProcess* process = processes[static_cast<size_t>(i)].get();
        if (process->isRunning()) {
            running = process;
            continue;
        }
        // A loser has to report success and not merely end, since a message lost in the race would
        // otherwise go unnoticed.
        QCOMPARE(process->process().exitCode(), 0);
        QCOMPARE(process->outputLines(), QList<QByteArray>{"sent 1"});
        forwarded << messages.at(i);
    }
    // Guards the uses of the pointer below, in case the last process ended between the wait and
    // the loop.
    QVERIFY(running);
    QList<QByteArray> expected{"primary"};
    for (const QString& message : forwarded)
        expected << messageLine(message);
    // With one winner and seven forwarders this waits for eight lines: "primary" and seven
    // messages.
    QTRY_COMPARE(running->outputLines().size(), expected.size());
    QList<QByteArray> lines = running->outputLines();
    // The forwarders finish in no fixed order, so the messages are sorted on both sides. Sorting
    // starts at the second line because "primary" has to be the first one printed.
    std::sort(lines.begin() + 1, lines.end());
    std::sort(expected.begin() + 1, expected.end());
    QCOMPARE(lines, expected);
    QVERIFY(running->finishCleanly(5000));
}

void TestSingleInstanceApplication::lockFileContentIsNotTrusted_data()
{
    QTest::addColumn<QByteArray>("content");
    const QByteArray thisHost = QHostInfo::localHostName().toUtf8();
    // This test's own process id is certain to belong to a live process, so code that judged the
    // lock by the recorded id would wrongly take it as held.
    const QByteArray livePid = QByteArray::number(QCoreApplication::applicationPid());
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("garbage") << QByteArray("\xff\xfe not a lock \x01\n\n\n\n");
    QTest::newRow("names another host") << QByteArray("4242\ninstancehelper\nclassroom-pc-17\n");
    QTest::newRow("names a live process here")
        << livePid + "\n" + QCoreApplication::applicationName().toUtf8() + "\n" + thisHost + "\n";
}

void TestSingleInstanceApplication::lockFileContentIsNotTrusted()
{
    QFETCH(QByteArray, content);
    const QString key = uniqueKey("lockfile");
    const QString lockPath = SingleInstanceApplication::lockFilePath(key);
    // No instance has used this key yet, so the folder for lock files may not exist.
    QVERIFY(QDir().mkpath(QFileInfo(lockPath).path()));
    {
        // The inner scope closes the file, so its content is written out and no handle remains
        // open when the helper starts.
        QFile lock(lockPath);
        QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(lock.write(content), qint64(content.size()));
    }
    // Whatever the file says, nobody holds the lock: the start becomes the running instance and takes
    // the next start's message.
    ChildProcess first(QStringLiteral(INSTANCE_HELPER), {key});
    // The short limit also rules out a start that gets the lock only after a long wait for a stale
    // holder.
    QTRY_COMPARE_WITH_TIMEOUT(first.outputLines(), QList<QByteArray>{"primary"}, 4000);
    ChildProcess forwarder(QStringLiteral(INSTANCE_HELPER), {key, writeMessage(QStringLiteral("after the lock"))});
    QTRY_VERIFY_WITH_TIMEOUT(!forwarder.isRunning(), 10000);
    QCOMPARE(forwarder.outputLines(), QList<QByteArray>{"sent 1"});
    QTRY_COMPARE(first.outputLines(), (QList<QByteArray>{"primary", messageLine(QStringLiteral("after the lock"))}));
    QVERIFY(first.finishCleanly(5000));
    QFile::remove(lockPath);
}

void TestSingleInstanceApplication::keyBelongsToTheSystemsUser_data()
{
    QTest::addColumn<QStringList>("unset");
    QTest::addColumn<QStringList>("set"); // NAME=value
    QTest::newRow("USER unset") << QStringList{"USER"} << QStringList();
    QTest::newRow("USER and USERNAME unset") << QStringList{"USER", "USERNAME"} << QStringList();
    QTest::newRow("another USER") << QStringList() << QStringList{"USER=somebody-else"};
    QTest::newRow("another HOME") << QStringList() << QStringList{"HOME=/nonexistent/elsewhere"};
}

// This process keeps its normal environment and only the helper's is changed. "sent 1" therefore
// shows that both derive the same lock and server name without relying on these variables.
void TestSingleInstanceApplication::keyBelongsToTheSystemsUser()
{
    QFETCH(QStringList, unset);
    QFETCH(QStringList, set);
    // The second start of the same user and key, with a different environment, still finds this instance.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : unset)
        environment.remove(name);
    // Splits at the first equals sign: "HOME=/nonexistent/elsewhere" gives the name HOME and the
    // rest as value, and further equals signs would stay in the value.
    for (const QString& pair : set)
        environment.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    QSignalSpy received(m_app, &SingleInstanceApplication::messageReceived);
    ChildProcess second(QStringLiteral(INSTANCE_HELPER), {m_app->key(), writeMessage(QStringLiteral("same user"))},
                        environment);
    QTRY_VERIFY_WITH_TIMEOUT(!second.isRunning(), 10000);
    QCOMPARE(second.outputLines(), QList<QByteArray>{"sent 1"});
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("same user"));
}

// An empty value stands for an unset TMPDIR. The long row adds 60 + 1 + 60 + 1 + 60 = 182
// characters to the path of the test folder.
void TestSingleInstanceApplication::handOverWorksWhateverTheTemporaryFolder_data()
{
    QTest::addColumn<QString>("tmpdir");
    QTest::newRow("unset") << QString();
    QTest::newRow("short") << m_dir.path();
    // Far above what a local socket's path may hold (108 bytes on Linux).
    QTest::newRow("long") << m_dir.filePath(QString(60, QLatin1Char('t')) + QLatin1Char('/') +
                                            QString(60, QLatin1Char('m')) + QLatin1Char('/') +
                                            QString(60, QLatin1Char('p')));
}

void TestSingleInstanceApplication::handOverWorksWhateverTheTemporaryFolder()
{
    QFETCH(QString, tmpdir);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An inherited value is removed first, so the unset row really runs without the variable.
    environment.remove(QStringLiteral("TMPDIR"));
    if (!tmpdir.isEmpty()) {
        QVERIFY(QDir().mkpath(tmpdir));
        environment.insert(QStringLiteral("TMPDIR"), tmpdir);
    }
    const QString key = uniqueKey("tmpdir");
    ChildProcess first(QStringLiteral(INSTANCE_HELPER), {key}, environment);
    QTRY_COMPARE(first.outputLines(), QList<QByteArray>{"primary"});
    ChildProcess forwarder(QStringLiteral(INSTANCE_HELPER), {key, writeMessage(QStringLiteral("over"))}, environment);
    QTRY_VERIFY_WITH_TIMEOUT(!forwarder.isRunning(), 10000);
    QCOMPARE(forwarder.outputLines(), QList<QByteArray>{"sent 1"});
    QTRY_COMPARE(first.outputLines(), (QList<QByteArray>{"primary", messageLine(QStringLiteral("over"))}));
    QVERIFY(first.finishCleanly(5000));
    // Printing "primary" does not prove that the server came up, as listenFailureIsLogged() shows,
    // so the error output is checked too.
    QVERIFY(!first.standardError().contains("listen failed"));
    QFile::remove(SingleInstanceApplication::lockFilePath(key));

#if !defined(Q_OS_WIN)
    // The socket lives in a folder only this user may enter, far below the path limit.
    const QString name = SingleInstanceApplication::serverName(key);
    // Measured in encoded bytes, not characters, because the system limits the bytes of a socket
    // path.
    QVERIFY2(QFile::encodeName(name).size() < 100, qPrintable(name));
    const QFileInfo folder(QFileInfo(name).path());
    QCOMPARE(folder.absoluteFilePath(), Platform::userRuntimeDir());
    QVERIFY(folder.isDir() && !folder.isSymLink());
    QCOMPARE(folder.ownerId(), uint(::geteuid()));
    // Qt reports the rights of the current user next to those of the owner. With the user bits
    // masked out, exactly read, write and enter for the owner may remain, which is mode 0700.
    QCOMPARE(folder.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#endif
}

void TestSingleInstanceApplication::listenFailureIsLogged()
{
#if defined(Q_OS_WIN)
    QSKIP("A named pipe's name cannot be occupied by a folder");
#else
    // Something that is not a socket sits where the server would listen and cannot be cleared away.
    const QString key = uniqueKey("occupied");
    const QString name = SingleInstanceApplication::serverName(key);
    // The subfolder makes the occupying folder non-empty, so neither removing a file nor removing
    // an empty folder can clear the name.
    QVERIFY(QDir().mkpath(name + QStringLiteral("/inside")));
    ChildProcess first(QStringLiteral(INSTANCE_HELPER), {key});
    // The lock alone decides who is the running instance, so the helper still becomes it although
    // it cannot listen.
    QTRY_COMPARE(first.outputLines(), QList<QByteArray>{"primary"});
    QTRY_VERIFY(first.standardError().contains("SingleInstanceApplication listen failed on \"" +
                                               QFile::encodeName(name) + "\""));
    QVERIFY(first.finishCleanly(5000));
    QDir(name).removeRecursively();
    QFile::remove(SingleInstanceApplication::lockFilePath(key));
#endif
}

// A main of its own is needed because the application under test takes a key and must exist before
// the test object. Declared first, it is destroyed last, which keeps the pointer in the test
// valid.
int main(int argc, char* argv[])
{
    // The fresh key has no other holder, so this process becomes the running instance.
    SingleInstanceApplication app(argc, argv, uniqueKey("self"));
    TestSingleInstanceApplication test(&app);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstanceapplication.moc"
