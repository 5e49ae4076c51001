// Where the platform seam looks for the updater's own version.ini and for the common application-data folder.
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>

class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void updaterConfigPathIn_data();
    void updaterConfigPathIn();
    void updaterConfigPathFollowsTheProgram();
    void commonAppDataDir_data();
    void commonAppDataDir();
    void localTimeNowIsTheLocalClock();
    void appendToFile();
};

void TestPlatform::updaterConfigPathIn_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("program folder") << "/opt/tavix/bin"
                                    << "/opt/tavix/bin/version.ini";
    QTest::newRow("folder not known: the bare name") << ""
                                                     << "version.ini";
}

void TestPlatform::updaterConfigPathIn()
{
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    QCOMPARE(Platform::updaterConfigPathIn(folder), expected);
}

void TestPlatform::updaterConfigPathFollowsTheProgram()
{
    Platform::setUpdaterConfigPath(QStringLiteral("/elsewhere/version.ini"));
    QCOMPARE(Platform::updaterConfigPath(), QStringLiteral("/elsewhere/version.ini"));
    Platform::setUpdaterConfigPath(QString());
    QCOMPARE(Platform::updaterConfigPath(), QCoreApplication::applicationDirPath() + QStringLiteral("/version.ini"));
}

void TestPlatform::commonAppDataDir_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("variable set") << true << QByteArray("/tmp/world/ProgramData") << "/tmp/world/ProgramData";
    QTest::newRow("variable empty: the system folder") << true << QByteArray() << "/var/lib";
    QTest::newRow("variable missing: the system folder") << false << QByteArray() << "/var/lib";
}

void TestPlatform::commonAppDataDir()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);
    const bool hadValue = qEnvironmentVariableIsSet("ALLUSERSPROFILE");
    const QByteArray saved = qgetenv("ALLUSERSPROFILE");
    if (set)
        qputenv("ALLUSERSPROFILE", value);
    else
        qunsetenv("ALLUSERSPROFILE");
    const QString folder = Platform::commonAppDataDir();
    if (hadValue)
        qputenv("ALLUSERSPROFILE", saved);
    else
        qunsetenv("ALLUSERSPROFILE");
    QCOMPARE(folder, expected);
}

void TestPlatform::localTimeNowIsTheLocalClock()
{
    // The same local time as Qt's own conversion, to the millisecond field's range.
    const QDateTime before = QDateTime::currentDateTime();
    const Platform::LocalTime now = Platform::localTimeNow();
    const QDateTime after = QDateTime::currentDateTime();
    QVERIFY(now.date.isValid() && now.time.isValid());
    const QDateTime read(now.date, now.time);
    QVERIFY2(read >= before.addMSecs(-1) && read <= after, qPrintable(read.toString(Qt::ISODateWithMs)));
}

void TestPlatform::appendToFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    QVERIFY(Platform::appendToFile(path, "first\r\n"));
    QVERIFY(Platform::appendToFile(path, QByteArray("\xe8\xaf\xbe\0x", 5)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("first\r\n\xe8\xaf\xbe\0x", 12));
    // A folder, or a file in a missing folder, cannot be appended to.
    QVERIFY(!Platform::appendToFile(dir.path(), "x"));
    QVERIFY(!Platform::appendToFile(dir.filePath(QStringLiteral("missing/log.txt")), "x"));
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
