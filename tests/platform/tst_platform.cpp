// Where the platform seam looks for the updater's own version.ini and for the common application-data folder.
#include "platform/platform.h"

#include <QCoreApplication>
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

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
