// The diagnostic log: file naming, the exact line bytes, the level filter, the switch and the settings read
// for each message, folder creation, and concurrent writers. The handler is called directly, as Qt would.
#include "log/logmessagehandler.h"
#include "testworld.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QtTest>

namespace {

QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

// Everything in the log files of a folder, in file-name order.
QByteArray readLogs(const QString& folder)
{
    QByteArray all;
    const QDir dir(folder);
    // The names start with zero-padded month, day, hour and minute, so name order is time order
    // within a year, and messages that straddle a minute boundary still come back in sequence. A
    // missing folder gives an empty result, not a failure.
    for (const QString& name : dir.entryList({QStringLiteral("log_*.txt")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

// The context is empty, and with it the expected lines end in "( 0)".
void log(QtMsgType type, const QString& message)
{
    logMessageHandler(type, QMessageLogContext(), message);
}

// %1 takes the level label with its colon and %2 a pattern for the message text, so both arguments
// are read as regular expressions.
const QString linePattern = QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\d{3} %1 %2 \\( 0\\)$");

} // namespace

// The naming and line tests call the LogFormat functions with fixed times. The others write
// updater/version.ini into a fresh TestWorld, send messages through the handler or query the
// switch, and mostly judge the result by the files on disk.
class TestLogMessageHandler : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fileName_data();
    void fileName();
    void line_data();
    void line();
    void writtenBytes();
    void levelFilter_data();
    void levelFilter();
    void logSwitch_data();
    void logSwitch();
    void settingsTakeEffectAtTheNextMessage();
    void defaultFolder();
    void uncreatableFolderFallsBackToCurrentDirectory_data();
    void uncreatableFolderFallsBackToCurrentDirectory();
    void concurrentThreads();

private:
    // logGroup holds complete "Key=value" lines, each with its own line end; only the group
    // heading is added here.
    void writeSettings(const QByteArray& logGroup)
    {
        m_world->writeFile(QStringLiteral("updater/version.ini"), "[Log]\n" + logGroup);
    }
    QString folder() const { return m_world->path(QStringLiteral("logs")); }

    // Lives for one data row, since Qt Test runs init() and cleanup() around each row, so settings
    // and logs don't leak into the next.
    std::unique_ptr<TestWorld> m_world;
};

void TestLogMessageHandler::init()
{
    m_world = std::make_unique<TestWorld>();
    QVERIFY(m_world->isValid());
}

void TestLogMessageHandler::cleanup()
{
    // Destroys the old world before init() builds the next. Without this, make_unique would create
    // the new one while the old still existed.
    m_world.reset();
}

void TestLogMessageHandler::fileName_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("expected");
    QTest::newRow("afternoon") << at("2019-12-25 14:03:05.123") << "log_12-25_1403.txt";
    // At 59.999 seconds the name still says 0304: the time is cut to the minute, not rounded.
    QTest::newRow("zero-padded") << at("2020-01-02 03:04:59.999") << "log_01-02_0304.txt";
    QTest::newRow("midnight") << at("2021-07-09 00:00:00.000") << "log_07-09_0000.txt";
    QTest::newRow("last minute of the day") << at("2021-07-09 23:59:30.500") << "log_07-09_2359.txt";
}

void TestLogMessageHandler::fileName()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, expected);
    QCOMPARE(LogFormat::fileName(time), expected);
    // Within the minute the file stays the same; the next minute starts a new one.
    const QDateTime minute(time.date(), QTime(time.time().hour(), time.time().minute()));
    QCOMPARE(LogFormat::fileName(minute), expected);
    QCOMPARE(LogFormat::fileName(minute.addMSecs(59999)), expected);
    // For the 23:59 row this step also crosses into the next day.
    QVERIFY(LogFormat::fileName(minute.addSecs(60)) != expected);
}

void TestLogMessageHandler::line_data()
{
    // The message type travels as int, which needs no metatype declaration, and is cast back in
    // line().
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    const QString start = QStringLiteral("14:03:05 123 ");
    QTest::newRow("debug") << int(QtDebugMsg) << "main ScenarioApp.exec()"
                           << start + "Debug: main ScenarioApp.exec() ( 0)";
    QTest::newRow("warning") << int(QtWarningMsg) << "w" << start + "Warning: w ( 0)";
    QTest::newRow("critical") << int(QtCriticalMsg) << "c" << start + "Critical: c ( 0)";
    QTest::newRow("fatal") << int(QtFatalMsg) << "f" << start + "Fatal: f ( 0)";
    QTest::newRow("info") << int(QtInfoMsg) << "i" << start + "Info: i ( 0)";
    // Both spaces remain around the empty text: one after the colon, one before the parenthesis.
    QTest::newRow("empty message") << int(QtDebugMsg) << "" << start + "Debug:  ( 0)";
    // Percent signs in a message must survive; filling the line with chained arg() calls after
    // inserting the message would replace its %1.
    QTest::newRow("placeholders kept") << int(QtDebugMsg) << "%1 %2 50%" << start + "Debug: %1 %2 50% ( 0)";
    QTest::newRow("two spaces of the class log")
        << int(QtDebugMsg) << "ApplicationConfig  initServer" << start + "Debug: ApplicationConfig  initServer ( 0)";
}

void TestLogMessageHandler::line()
{
    QFETCH(int, type);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QCOMPARE(LogFormat::line(at("2019-12-25 14:03:05.123"), QtMsgType(type), QMessageLogContext(), message), expected);
}

void TestLogMessageHandler::writtenBytes()
{
    // NeedLog is left out on purpose of the check: the handler writes without it, and the switch
    // is reported by isLogEnabled().
    writeSettings("Path=" + folder().toUtf8() + "\n");
    const QByteArray before = QTime::currentTime().toString(QStringLiteral("hh:mm:ss")).toLatin1();
    log(QtDebugMsg, QStringLiteral("main ScenarioApp.exec()"));
    log(QtWarningMsg, QString::fromUtf8(u8"课堂 ✓"));
    const QByteArray logs = readLogs(folder());
    const QRegularExpression expected(
        QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d) \\d{3} Debug: main ScenarioApp\\.exec\\(\\) "
                       "\\( 0\\)\\r\\n\\d\\d:\\d\\d:\\d\\d \\d{3} Warning: 课堂 ✓ \\( 0\\)\\r\\n$"));
    const QRegularExpressionMatch match = expected.match(QString::fromUtf8(logs));
    QVERIFY2(match.hasMatch(), logs.constData());
    // Zero-padded times compare correctly as text. Only a run that passes midnight would make the
    // later time smaller, hence the exception for the last minute of the day.
    QVERIFY(match.captured(1).toLatin1() >= before || before.startsWith("23:59"));
    // No file stays open and nothing else appears: exactly one file (two at a minute boundary).
    const int files = QDir(folder()).entryList(QDir::Files).size();
    QVERIFY(files == 1 || files == 2);
}

void TestLogMessageHandler::levelFilter_data()
{
    QTest::addColumn<QByteArray>("level"); // the Level line, empty for none
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("written");
    const QList<QPair<const char*, QByteArray>> levels{{"no Level", QByteArray()},
                                                       {"Level=info", "Level=info\n"},
                                                       {"Level=INFO", "Level=INFO\n"},
                                                       {"Level=Debug", "Level=Debug\n"},
                                                       {"Level=Warning", "Level=Warning\n"},
                                                       {"Level empty", "Level=\n"},
                                                       {"Level=information", "Level=information\n"}};
    const QList<QPair<const char*, QtMsgType>> types{
        {"debug", QtDebugMsg}, {"warning", QtWarningMsg}, {"critical", QtCriticalMsg}, {"info", QtInfoMsg}};
    for (const auto& level : levels) {
        // Comparing the whole lowercased line lets "INFO" pass but not "information". Info is the
        // only type here that depends on the level; debug, warning and critical are expected with
        // every setting.
        const bool infoPasses = level.second.toLower() == "level=info\n";
        for (const auto& type : types) {
            const bool written = type.second != QtInfoMsg || infoPasses;
            QTest::addRow("%s, %s", level.first, type.first) << level.second << int(type.second) << written;
        }
    }
}

void TestLogMessageHandler::levelFilter()
{
    QFETCH(QByteArray, level);
    QFETCH(int, type);
    QFETCH(bool, written);
    writeSettings("Path=" + folder().toUtf8() + "\n" + level);
    log(QtMsgType(type), QStringLiteral("filtered?"));
    const QByteArray logs = readLogs(folder());
    QCOMPARE(logs.contains("filtered?"), written);
    // Asks the rule directly as well, without the ini file. mid(6) drops "Level=" and trimmed()
    // the line end, so "Level=INFO\n" becomes "INFO"; a missing Level line becomes an empty text.
    QCOMPARE(LogFormat::isWritten(QtMsgType(type), QString::fromUtf8(level.mid(6).trimmed())), written);
}

// Only the value 1 in the Log group turns the switch on; other numbers, words and a missing key
// leave it off.
void TestLogMessageHandler::logSwitch_data()
{
    QTest::addColumn<QByteArray>("ini"); // empty: no file at all
    QTest::addColumn<bool>("enabled");
    QTest::newRow("no version.ini") << QByteArray() << false;
    QTest::newRow("no Log group") << QByteArray("[Other]\nNeedLog=1\n") << false;
    QTest::newRow("NeedLog missing") << QByteArray("[Log]\nPath=/x\n") << false;
    QTest::newRow("NeedLog=0") << QByteArray("[Log]\nNeedLog=0\n") << false;
    QTest::newRow("NeedLog=2") << QByteArray("[Log]\nNeedLog=2\n") << false;
    QTest::newRow("NeedLog=yes") << QByteArray("[Log]\nNeedLog=yes\n") << false;
    QTest::newRow("NeedLog=1") << QByteArray("[Log]\nNeedLog=1\n") << true;
    QTest::newRow("NeedLog=1 after other groups")
        << QByteArray("[Cloud]\nhost=a\n[Log]\nLevel=info\nNeedLog=1\n") << true;
}

void TestLogMessageHandler::logSwitch()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, enabled);
    if (!ini.isEmpty())
        m_world->writeFile(QStringLiteral("updater/version.ini"), ini);
    QCOMPARE(isLogEnabled(), enabled);
}

// The settings change between messages with no restart or reload call, so a handler that kept the
// first Path or Level would fail here. The second folder is two levels deep, which also exercises
// creating its parent.
void TestLogMessageHandler::settingsTakeEffectAtTheNextMessage()
{
    const QString first = m_world->path(QStringLiteral("first"));
    const QString second = m_world->path(QStringLiteral("second/folder"));
    writeSettings("Path=" + first.toUtf8() + "\n");
    log(QtInfoMsg, QStringLiteral("info dropped"));
    log(QtDebugMsg, QStringLiteral("to first"));
    writeSettings("Path=" + second.toUtf8() + "\nLevel=info\n");
    log(QtInfoMsg, QStringLiteral("info kept"));
    log(QtDebugMsg, QStringLiteral("to second"));
    const QByteArray a = readLogs(first);
    const QByteArray b = readLogs(second);
    QVERIFY2(a.contains("Debug: to first") && !a.contains("to second") && !a.contains("info"), a.constData());
    QVERIFY2(b.contains("Info: info kept") && b.contains("Debug: to second") && !b.contains("to first"), b.constData());
}

void TestLogMessageHandler::defaultFolder()
{
    writeSettings("NeedLog=1\n");
    log(QtDebugMsg, QStringLiteral("default place"));
    const QString expected = m_world->commonAppData() + QStringLiteral("/Ombrel/TavixSoftwareUpdate/Log");
    QCOMPARE(LogFormat::defaultPath(), expected);
    QVERIFY(readLogs(expected).contains("default place"));
}

void TestLogMessageHandler::uncreatableFolderFallsBackToCurrentDirectory_data()
{
    QTest::addColumn<QString>("path"); // below the test world; "<blocker>" is a file there
    QTest::newRow("below a file") << "<blocker>/sub";
    QTest::newRow("a file itself") << "<blocker>";
    // An empty Path differs from a missing one: it leads to the current directory, while
    // defaultFolder() shows that a missing key leads to the default folder.
    QTest::newRow("empty Path") << "";
}

void TestLogMessageHandler::uncreatableFolderFallsBackToCurrentDirectory()
{
    QFETCH(QString, path);
    const QString blocker = m_world->writeFile(QStringLiteral("blocker"), "a file, not a folder");
    // The placeholder becomes the blocker's path. No folder can be made below a regular file or in
    // its place.
    writeSettings("Path=" + path.replace(QLatin1String("<blocker>"), blocker).toUtf8() + "\n");
    const QString here = m_world->path(QStringLiteral("cwd"));
    QVERIFY(QDir().mkpath(here));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(here));
    log(QtDebugMsg, QStringLiteral("beside the process"));
    // The current directory belongs to the whole process, so it is restored before the checks: a
    // failing check returns at once and would leave later tests running in this world's folder.
    QDir::setCurrent(previous);
    QVERIFY(readLogs(here).contains("Debug: beside the process ( 0)\r\n"));
    // The blocker's text is 20 bytes long, so an unchanged size shows that no log line was
    // appended to it.
    QCOMPARE(QFile(blocker).size(), qint64(20));
}

void TestLogMessageHandler::concurrentThreads()
{
    writeSettings("Path=" + folder().toUtf8() + "\n");
    // The pattern below reads the thread number as one digit and the padding letter as a to h, so
    // more than 8 threads would need a wider pattern.
    constexpr int threads = 8;
    constexpr int messages = 150;
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop variable changes and is gone before the threads
        // finish.
        workers.emplace_back(QThread::create([t] {
            // A long message makes a torn write visible.
            const QString padding(300, QLatin1Char('a' + t));
            for (int i = 0; i < messages; ++i)
                log(QtDebugMsg, QStringLiteral("thread %1 message %2 %3").arg(t).arg(i).arg(padding));
        }));
    }
    // Starting only after all threads exist brings their writes closer together and makes
    // collisions likelier.
    for (auto& worker : workers)
        worker->start();
    for (auto& worker : workers)
        QVERIFY(worker->wait(60000));

    const QByteArray logs = readLogs(folder());
    QVERIFY(logs.endsWith("\r\n"));
    QList<QByteArray> lines = logs.split('\n');
    lines.removeLast(); // after the last line end
    QCOMPARE(lines.size(), threads * messages);
    // One captured letter plus 299 repeats of it make up the 300 padding characters, so a line
    // with another thread's text mixed in does not match.
    const QRegularExpression pattern(
        linePattern.arg(QStringLiteral("Debug:"), QStringLiteral("thread (\\d) message (\\d+) ([a-h])\\3{299}")));
    QSet<QString> seen;
    for (const QByteArray& raw : lines) {
        QVERIFY2(raw.endsWith('\r'), raw.constData());
        const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(raw.left(raw.size() - 1)));
        QVERIFY2(match.hasMatch(), raw.constData());
        // Ties the padding to its thread: thread 2 must carry "c", and 'c' - 'a' is 2.
        QCOMPARE(match.captured(3).at(0).unicode() - 'a', match.captured(1).toInt());
        seen.insert(match.captured(1) + QLatin1Char('/') + match.captured(2));
    }
    // Together with the line count of 8 * 150 = 1200, 1200 distinct thread and message pairs mean
    // that none was lost or written twice.
    QCOMPARE(seen.size(), threads * messages);
}

QTEST_GUILESS_MAIN(TestLogMessageHandler)
#include "tst_logmessagehandler.moc"
