// Start-up of the real program: the single-instance decision and the log switch. Each case runs a copy of
// the built program in a temporary folder, with its own version.ini beside it.
#include "app/launchmessage.h"
#include "app/singleinstanceapplication.h"
#include "childprocess.h"
#include "log/logmessagehandler.h"
#include "testworld.h"

#include <QDir>
#include <QUuid>
#include <QtTest>

namespace {

// Text the program logs once it goes on as the running instance. The tests look for it in the
// error output: its presence means a start came up, its absence in an ended process means the
// start only forwarded.
const QByteArray execLine = "main ScenarioApp.exec()";

// Puts the name into the JSON text without escaping, so it must contain no quotes or backslashes.
// The names from uniqueAppName() consist of letters and digits only.
QString launchMessage(const QString& appName)
{
    const QByteArray json = QByteArray(R"({"scenario":"","property":{"appname":")") + appName.toUtf8() +
                            QByteArray(R"(","autoupdate":true}})");
    return QString::fromLatin1(json.toBase64());
}

// The Id128 form is 32 hex digits without dashes or braces, so "One" gives TstOne followed by
// those digits.
QString uniqueAppName(const char* what)
{
    return QStringLiteral("Tst%1%2").arg(QLatin1String(what), QUuid::createUuid().toString(QUuid::Id128));
}

} // namespace

// Runs the built program in a fresh TestWorld for every test and data row. Processes are held by
// local variables of the tests, so they are gone before cleanup() removes the files they used.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void secondStartForwardsTheIdenticalMessage();
    void runningProgramTakesForwardedMessages();
    void secondStartEndsWithZero();
    void differentAppNamesRunSideBySide();
    void killedInstanceFreesTheKey();
    void burstGivesOneRunningInstance();
    void keyComesFromTheLaunchArgument_data();
    void keyComesFromTheLaunchArgument();
    void secondStartInAnotherEnvironmentForwards_data();
    void secondStartInAnotherEnvironmentForwards();
    void logSwitch_data();
    void logSwitch();

private:
    // Valid only between init() and cleanup(), as it depends on the current world.
    QString program() const { return m_world->path(QStringLiteral("bin/TavixSoftwareUpdate")); }
    // Has to be called before start(), so that the file is in place when the program comes up.
    void writeOwnIni(const QByteArray& content) { m_world->writeFile(QStringLiteral("bin/version.ini"), content); }
    // The message becomes the only argument. The caller owns the process object and must keep it
    // for as long as the instance is needed.
    std::unique_ptr<ChildProcess> start(const QString& message)
    {
        return std::make_unique<ChildProcess>(program(), QStringList{message});
    }
    std::unique_ptr<ChildProcess>
    start(const QStringList& arguments,
          const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        return std::make_unique<ChildProcess>(program(), arguments, environment);
    }
    // Marks the key as used so that cleanup() removes what a killed instance leaves in the temporary folder.
    QString track(const QString& appName)
    {
        // Uses the program's own key function on a complete message, so the clean-up works on the
        // same names as the program.
        m_keys << singleInstanceKey(launchMessage(appName));
        return appName;
    }

    std::unique_ptr<TestWorld> m_world;
    // Keys used by the current test; a key may appear twice without harm, since removing a missing
    // file merely fails.
    QStringList m_keys;
};

// Qt Test calls this before each test function and again for each data row, so no version.ini or
// log folder is carried over.
void TestStartup::init()
{
    m_world = std::make_unique<TestWorld>();
    QVERIFY(m_world->isValid());
    // Start-up goes on only when the update service is installed.
    QVERIFY(m_world->installServiceStandIn());
    QDir().mkpath(m_world->path(QStringLiteral("bin")));
    // The copy lies in the world's bin folder so that the program finds the version.ini of this
    // test and no other. QFile::copy creates no folders, which is why bin is made first.
    QVERIFY(QFile::copy(QStringLiteral(TAVIX_PROGRAM), program()));
    QVERIFY(QFile::setPermissions(program(), QFile::permissions(QStringLiteral(TAVIX_PROGRAM))));
}

// Also runs after a failed test. The server and lock files lie outside the world, so dropping the
// world would not remove them.
void TestStartup::cleanup()
{
    for (const QString& key : qAsConst(m_keys)) {
        QFile::remove(SingleInstanceApplication::serverName(key));
        QFile::remove(SingleInstanceApplication::lockFilePath(key));
    }
    m_keys.clear();
    m_world.reset();
}

void TestStartup::secondStartForwardsTheIdenticalMessage()
{
    // The running instance here is the helper holding the key the program makes of the app name.
    const QString appName = track(uniqueAppName("Forward"));
    // The key is spelled out instead of computed, which pins the rule that it is the app name
    // followed by "Update".
    ChildProcess running(QStringLiteral(INSTANCE_HELPER), {appName + QStringLiteral("Update")});
    QTRY_COMPARE(running.outputLines(), QList<QByteArray>{"primary"});
    const QString message = launchMessage(appName);
    const auto second = start(message);
    QTRY_VERIFY_WITH_TIMEOUT(!second->isRunning(), 4000);
    QCOMPARE(second->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->process().exitCode(), 0);
    QVERIFY(!second->standardError().contains(execLine));
    // The launch message is already base64 and the helper encodes what it received once more, so
    // equality here means that the text arrived unchanged.
    QTRY_COMPARE(running.outputLines(), (QList<QByteArray>{"primary", "message " + message.toUtf8().toBase64()}));
    QVERIFY(running.finishCleanly(5000));
}

// The reverse of the previous test: here the program is the running instance and the helper
// forwards to it.
void TestStartup::runningProgramTakesForwardedMessages()
{
    const QString appName = track(uniqueAppName("Take"));
    const auto first = start(launchMessage(appName));
    // Waits until the program is up, since a helper started earlier could take the key itself.
    QTRY_VERIFY(first->standardError().contains(execLine));
    const QString file = m_world->writeFile(QStringLiteral("message.txt"), launchMessage(appName).toLatin1());
    ChildProcess forwarder(QStringLiteral(INSTANCE_HELPER), {appName + QStringLiteral("Update"), file});
    QTRY_VERIFY_WITH_TIMEOUT(!forwarder.isRunning(), 10000);
    QCOMPARE(forwarder.outputLines(), QList<QByteArray>{"sent 1"});
    // Taking a message must not end the running program.
    QVERIFY(first->isRunning());
}

// Both sides are the real program here. The second one must end normally with code 0 and without
// ever logging the line of a full start.
void TestStartup::secondStartEndsWithZero()
{
    const QString appName = track(uniqueAppName("Again"));
    const auto first = start(launchMessage(appName));
    QTRY_VERIFY(first->standardError().contains(execLine));
    const auto second = start(launchMessage(appName));
    QTRY_VERIFY_WITH_TIMEOUT(!second->isRunning(), 4000);
    QCOMPARE(second->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->process().exitCode(), 0);
    QVERIFY(!second->standardError().contains(execLine));
    QVERIFY(first->isRunning());
}

void TestStartup::differentAppNamesRunSideBySide()
{
    const auto first = start(launchMessage(track(uniqueAppName("One"))));
    const auto other = start(launchMessage(track(uniqueAppName("Two"))));
    // Both starts must reach this line; if they shared a key, one would forward and end without
    // it.
    QTRY_VERIFY(first->standardError().contains(execLine));
    QTRY_VERIFY(other->standardError().contains(execLine));
    QVERIFY(first->isRunning());
    QVERIFY(other->isRunning());
}

void TestStartup::killedInstanceFreesTheKey()
{
    const QString message = launchMessage(track(uniqueAppName("Killed")));
    const auto first = start(message);
    QTRY_VERIFY(first->standardError().contains(execLine));
    // The kill gives the program no chance to release anything, so the next start with the same
    // message meets whatever was left.
    first->killNow();
    const auto next = start(message);
    // The new instance must be up before the third start, or the two would race for the key and
    // either could end.
    QTRY_VERIFY(next->standardError().contains(execLine));
    const auto forwarder = start(message);
    QTRY_VERIFY_WITH_TIMEOUT(!forwarder->isRunning(), 4000);
    QCOMPARE(forwarder->process().exitCode(), 0);
    QVERIFY(next->isRunning());
}

void TestStartup::burstGivesOneRunningInstance()
{
    const QString message = launchMessage(track(uniqueAppName("Burst")));
    std::vector<std::unique_ptr<ChildProcess>> starts;
    for (int i = 0; i < 8; ++i)
        starts.push_back(start(message));
    QTRY_VERIFY_WITH_TIMEOUT(
        std::count_if(starts.begin(), starts.end(), [](const auto& p) { return p->isRunning(); }) == 1, 15000);
    int running = 0;
    for (const auto& process : starts) {
        if (process->isRunning()) {
            ++running;
            // The survivor's output can arrive later than the others' end, so this is retried,
            // while the ended processes can be checked at once.
            QTRY_VERIFY(process->standardError().contains(execLine));
        } else {
            QCOMPARE(process->process().exitStatus(), QProcess::NormalExit);
            QCOMPARE(process->process().exitCode(), 0);
            QVERIFY(!process->standardError().contains(execLine));
        }
    }
    // Counts again because the survivor could have ended after the wait above, which would leave
    // no running instance.
    QCOMPARE(running, 1);
}

// The rows mix launches with and without Qt's own options, which Qt removes from the arguments. A
// key taken from a raw "-platform" would hold no app name and be just "Update": two products
// started that way would meet, and one product started both ways would not.
void TestStartup::keyComesFromTheLaunchArgument_data()
{
    QTest::addColumn<QStringList>("firstOptions"); // Qt's own options before the launch message
    QTest::addColumn<QStringList>("secondOptions");
    QTest::addColumn<bool>("sameProduct");
    QTest::addColumn<bool>("forwards");
    const QStringList platform{"-platform", "offscreen"};
    QTest::newRow("other products, both with Qt options") << platform << platform << false << false;
    QTest::newRow("other products, the second with Qt options") << QStringList() << platform << false << false;
    QTest::newRow("same product, the second with Qt options") << QStringList() << platform << true << true;
    QTest::newRow("same product, the first with Qt options") << platform << QStringList() << true << true;
}

void TestStartup::keyComesFromTheLaunchArgument()
{
    QFETCH(QStringList, firstOptions);
    QFETCH(QStringList, secondOptions);
    QFETCH(bool, sameProduct);
    QFETCH(bool, forwards);
    const QString firstName = track(uniqueAppName("First"));
    // The same product reuses the first name and with it the key; another product gets a name and
    // a key of its own.
    const QString secondName = sameProduct ? firstName : track(uniqueAppName("Second"));
    const auto first = start(firstOptions + QStringList{launchMessage(firstName)});
    QTRY_VERIFY(first->standardError().contains(execLine));
    const auto second = start(secondOptions + QStringList{launchMessage(secondName)});
    if (forwards) {
        QTRY_VERIFY_WITH_TIMEOUT(!second->isRunning(), 4000);
        QCOMPARE(second->process().exitCode(), 0);
        QVERIFY(!second->standardError().contains(execLine));
        // This line in the first program's output is the sign that it acted on the message handed
        // over.
        QTRY_VERIFY(first->standardError().contains("KelScenarioManager showUI"));
    } else {
        // The other product's launch comes up on its own instead of being handed into the first one.
        QTRY_VERIFY(second->standardError().contains(execLine));
        QVERIFY(second->isRunning());
        // Looked at after the second program is up, when a wrong hand-over would already have
        // happened.
        QVERIFY(!first->standardError().contains("KelScenarioManager showUI"));
    }
    QVERIFY(first->isRunning());
}

void TestStartup::secondStartInAnotherEnvironmentForwards_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value"); // empty: the variable is unset
    QTest::newRow("USER unset") << QStringLiteral("USER") << QString();
    QTest::newRow("USER another name") << QStringLiteral("USER") << QStringLiteral("somebody-else");
    QTest::newRow("HOME elsewhere") << QStringLiteral("HOME") << QStringLiteral("/nonexistent/home");
    // Only a folder name of 90 characters; the test creates it inside its world, so the complete
    // path is longer still.
    QTest::newRow("long TMPDIR") << QStringLiteral("TMPDIR") << QString(90, QLatin1Char('d'));
}

void TestStartup::secondStartInAnotherEnvironmentForwards()
{
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (value.isEmpty()) {
        environment.remove(variable);
    } else if (variable == QLatin1String("TMPDIR")) {
        // The folder must exist, since a program cannot place anything in a temporary folder that
        // is missing.
        const QString folder = m_world->path(value);
        QVERIFY(QDir().mkpath(folder));
        environment.insert(variable, folder);
    } else {
        environment.insert(variable, value);
    }
    // Both starts run in that environment except the first one's variable under test (TMPDIR aside, which
    // both share): the same user's same product has one instance however the environment looks.
    QProcessEnvironment firstEnvironment =
        variable == QLatin1String("TMPDIR") ? environment : QProcessEnvironment::systemEnvironment();
    const QString message = launchMessage(track(uniqueAppName("Env")));
    const auto first = start(QStringList{message}, firstEnvironment);
    QTRY_VERIFY(first->standardError().contains(execLine));
    const auto second = start(QStringList{message}, environment);
    QTRY_VERIFY_WITH_TIMEOUT(!second->isRunning(), 4000);
    QCOMPARE(second->process().exitCode(), 0);
    QVERIFY(!second->standardError().contains(execLine));
    QVERIFY(first->isRunning());
    // The end of the second start is not enough; the first one must also have acted on its
    // message.
    QTRY_VERIFY(first->standardError().contains("KelScenarioManager showUI"));
}

// Only the value 1 switches the log file on. The row with 2 shows that not just any number other
// than zero will do, and a missing entry or file means off.
void TestStartup::logSwitch_data()
{
    QTest::addColumn<QByteArray>("ini"); // %1 is replaced by the log folder
    QTest::addColumn<bool>("logged");
    QTest::newRow("NeedLog=1") << QByteArray("[Log]\nNeedLog=1\nPath=%1\n") << true;
    QTest::newRow("NeedLog=1, Level=info") << QByteArray("[Log]\nNeedLog=1\nPath=%1\nLevel=info\n") << true;
    QTest::newRow("NeedLog=2") << QByteArray("[Log]\nNeedLog=2\nPath=%1\n") << false;
    QTest::newRow("NeedLog=0") << QByteArray("[Log]\nNeedLog=0\nPath=%1\n") << false;
    QTest::newRow("NeedLog missing") << QByteArray("[Log]\nPath=%1\n") << false;
    QTest::newRow("no version.ini") << QByteArray() << false;
}

void TestStartup::logSwitch()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, logged);
    // None of these three levels exists yet, so the program has to create the whole path itself.
    const QString folder = m_world->path(QStringLiteral("logs/deep/folder"));
    // An empty value writes no file at all, which is the row without version.ini.
    if (!ini.isEmpty())
        writeOwnIni(QString::fromLatin1(ini).arg(folder).toUtf8());

    const auto first = start(launchMessage(track(uniqueAppName("Log"))));
    if (logged) {
        // Exactly one file is expected, so a start that spread its log over several would fail.
        QTRY_VERIFY(QDir(folder).entryList(QDir::Files).size() == 1);
        const QString name = QDir(folder).entryList(QDir::Files).value(0);
        // Accepts a name such as log_03-07_1415.txt: two digits, a dash, two digits, an underscore
        // and four digits.
        QVERIFY2(QRegularExpression(QStringLiteral("^log_\\d\\d-\\d\\d_\\d{4}\\.txt$")).match(name).hasMatch(),
                 qPrintable(name));
        const QString path = QDir(folder).filePath(name);
        // Opens the file anew on each call, because the program is still writing and the retry
        // below needs the current content. A file that cannot be opened counts as empty.
        const auto content = [&path] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QTRY_VERIFY(content().contains(execLine + " ( 0)\r\n"));
        // Matches a complete line such as "09:05:03 042 Debug: main ScenarioApp.exec() ( 0)" with
        // its carriage return. The group at the front ties the match to the start of a line, so
        // nothing may stand before the time.
        const QRegularExpression line(QStringLiteral("(^|\\n)\\d\\d:\\d\\d:\\d\\d \\d{3} Debug: main "
                                                     "ScenarioApp\\.exec\\(\\) \\( 0\\)\\r\\n"));
        QVERIFY2(line.match(QString::fromUtf8(content())).hasMatch(), content().constData());
        // With the log file on, messages go there instead of to the error output, so the two ways
        // exclude each other.
        QVERIFY(!first->standardError().contains(execLine));
    } else {
        // Waiting for this line first makes the checks below meaningful: by then the program has
        // logged something and would have created its folder.
        QTRY_VERIFY(first->standardError().contains(execLine));
        QVERIFY(!QDir(folder).exists());
        // The default folder must not appear either. This requires that it does not exist before
        // the test, for instance from an earlier run of the program.
        QVERIFY(!QDir(LogFormat::defaultPath()).exists());
    }
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
