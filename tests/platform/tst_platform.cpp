// Where the platform seam looks for the updater's own version.ini and for the common application-data folder.
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

// The slots share one process, and several of them change its environment, its current folder or
// the stored updater path. A failing QVERIFY or QCOMPARE returns from the slot at once, so a slot
// that changes such state should put it back before it compares results.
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
    void relativeCommonAppDataDirStaysWhereItWasFirstUsed();
    void plainSettingsName_data();
    void plainSettingsName();
    void readRegularFile_data();
    void readRegularFile();
    void settingsForNamesThatAreNotPlain();
};

void TestPlatform::updaterConfigPathIn_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("program folder") << "/opt/tavix/bin"
                                    << "/opt/tavix/bin/version.ini";
    // Joining an empty folder with a slash would give "/version.ini" in the root folder; the bare
    // name stays relative instead.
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
    // An empty path drops the one set above and brings back the default beside the program. Doing
    // this last also leaves the default in place for later slots.
    Platform::setUpdaterConfigPath(QString());
    QCOMPARE(Platform::updaterConfigPath(), QCoreApplication::applicationDirPath() + QStringLiteral("/version.ini"));
}

// The separate "set" column is needed because an empty value and a missing variable are two
// different inputs, although both must lead to /var/lib.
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
    // qgetenv returns an empty array both for an empty and for a missing variable, so this flag
    // decides between putting the value back and unsetting it.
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
    // The lower bound is one millisecond looser because the two clock readings may be cut to
    // milliseconds differently; the upper bound needs no such slack.
    QVERIFY2(read >= before.addMSecs(-1) && read <= after, qPrintable(read.toString(Qt::ISODateWithMs)));
}

void TestPlatform::appendToFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    QVERIFY(Platform::appendToFile(path, "first\r\n"));
    // The explicit length of 5 keeps the zero byte and the "x" after it; without it the array
    // would end after the three bytes e8 af be.
    QVERIFY(Platform::appendToFile(path, QByteArray("\xe8\xaf\xbe\0x", 5)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The 12 bytes are 7 from the first call and 5 from the second: the second call adds to the
    // end, CR LF is not translated, and the zero byte does not cut the data short.
    QCOMPARE(file.readAll(), QByteArray("first\r\n\xe8\xaf\xbe\0x", 12));
    // A folder, or a file in a missing folder, cannot be appended to.
    QVERIFY(!Platform::appendToFile(dir.path(), "x"));
    QVERIFY(!Platform::appendToFile(dir.filePath(QStringLiteral("missing/log.txt")), "x"));
}

// The service's programs are started after changing into their own folders: a relative folder must keep
// meaning the folder it meant when it was first used.
void TestPlatform::relativeCommonAppDataDirStaysWhereItWasFirstUsed()
{
    QTemporaryDir world;
    QVERIFY(world.isValid());
    QVERIFY(QDir(world.path()).mkpath(QStringLiteral("ProgramData")));
    QVERIFY(QDir(world.path()).mkpath(QStringLiteral("elsewhere")));
    const QString before = QDir::currentPath();
    const QByteArray saved = qgetenv("ALLUSERSPROFILE");
    const bool hadValue = qEnvironmentVariableIsSet("ALLUSERSPROFILE");

    QVERIFY(QDir::setCurrent(world.path()));
    // The value is relative and untidy on purpose: the result must be absolute, without the "."
    // part and the trailing slash.
    qputenv("ALLUSERSPROFILE", "ProgramData/./");
    const QString first = Platform::commonAppDataDir();
    // From here the same value, if resolved afresh, would mean <world>/elsewhere/ProgramData. The
    // second call must still return <world>/ProgramData.
    QVERIFY(QDir::setCurrent(world.path() + QStringLiteral("/elsewhere")));
    const QString second = Platform::commonAppDataDir();
    // The test leaves the temporary folder before any comparison can return and before the folder
    // is removed with "world".
    QDir::setCurrent(before);
    if (hadValue)
        qputenv("ALLUSERSPROFILE", saved);
    else
        qunsetenv("ALLUSERSPROFILE");

    const QString expected = QDir(world.path()).absoluteFilePath(QStringLiteral("ProgramData"));
    QCOMPARE(first, expected);
    QCOMPARE(second, expected);
}

void TestPlatform::plainSettingsName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    QTest::newRow("product model") << "TavixClassroom" << true;
    QTest::newRow("with blank and dot") << "Tavix Classroom 2.0" << true;
    // Two dots are refused only when they are the whole name; inside a longer name without
    // separators they cannot climb to a parent folder.
    QTest::newRow("dots inside") << "a..b" << true;
    QTest::newRow("non-ASCII") << QString::fromUtf8("索维") << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("climbs out") << "../../caller/evil" << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("leading slash") << "/etc/evil" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("line feed") << "a\nb" << false;
    // The string is put together from parts because a plain char literal converted to QString
    // would end at the zero character.
    QTest::newRow("NUL") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << false;
    QTest::newRow("DEL") << QString(QStringLiteral("a") + QChar(0x7f)) << false;
    QTest::newRow("C1 control") << QString(QStringLiteral("a") + QChar(0x85)) << false;
}

void TestPlatform::plainSettingsName()
{
    QFETCH(QString, name);
    QFETCH(bool, plain);
    QCOMPARE(Platform::isPlainSettingsName(name), plain);
}

void TestPlatform::readRegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("read");
    QTest::newRow("regular file") << "file" << true;
    QTest::newRow("link to a regular file") << "link" << true;
    QTest::newRow("missing") << "missing" << false;
    QTest::newRow("folder") << "folder" << false;
    // An ordinary blocking open of a FIFO for reading waits until a writer comes, so a reader that
    // opened it that way would hang this row instead of returning false.
    QTest::newRow("FIFO without writer") << "fifo" << false;
    QTest::newRow("link to a FIFO") << "fifolink" << false;
    QTest::newRow("character device") << "device" << false;
    QTest::newRow("larger than allowed") << "large" << false;
}

// Except for the "device" and "large" rows, the kind is also the name of the entry in the
// temporary folder; nothing is created under "missing". Links are judged by their target, so
// "link" is read and "fifolink" is refused.
void TestPlatform::readRegularFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, read);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("file"));
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    {
        // The inner block closes the file, so its content is on disk before it is read back.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("[versionInformation]\nversion=1.0\n");
    }
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QVERIFY(QFile::link(file, dir.filePath(QStringLiteral("link"))));
    QVERIFY(QFile::link(fifo, dir.filePath(QStringLiteral("fifolink"))));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));

    QString path = dir.filePath(kind);
    qint64 maxBytes = 1024;
    if (kind == QLatin1String("device"))
        path = QStringLiteral("/dev/zero");
    if (kind == QLatin1String("large")) {
        path = file;
        // The file holds 33 bytes, 21 in the first line and 12 in the second, so a limit of 10
        // refuses it.
        maxBytes = 10;
    }
    // The marker shows that a refused read leaves the caller's buffer alone; even the file that is
    // too large must not deliver its first bytes.
    QByteArray content("untouched");
    QCOMPARE(Platform::readRegularFile(path, maxBytes, &content), read);
    QCOMPARE(content, read ? QByteArray("[versionInformation]\nversion=1.0\n") : QByteArray("untouched"));
}

// A product model or package name that is not a plain name reads no settings, even where a file of that
// name exists.
void TestPlatform::settingsForNamesThatAreNotPlain()
{
    QTemporaryDir world;
    QVERIFY(world.isValid());
    const QString xdg = world.filePath(QStringLiteral("xdg"));
    QVERIFY(QDir().mkpath(xdg + QStringLiteral("/Ombrel")));
    QVERIFY(QDir().mkpath(world.filePath(QStringLiteral("caller"))));
    // Both files have the same content, so only the name decides the outcome. Seen from
    // <world>/xdg/Ombrel, "../../caller/evil" leads to <world>/caller/evil, and evil.conf really
    // is there: a null result cannot come from a file that was not found.
    for (const QString& file :
         {xdg + QStringLiteral("/Ombrel/Good.conf"), world.filePath(QStringLiteral("caller/evil.conf"))}) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("[General]\nInstallPath=/somewhere\n");
    }
    const QByteArray saved = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(xdg));
    const std::unique_ptr<QSettings> good = Platform::openSystemSettings(QStringLiteral("Good"));
    const std::unique_ptr<QSettings> evil = Platform::openSystemSettings(QStringLiteral("../../caller/evil"));
    qputenv("XDG_CONFIG_DIRS", saved);
    QVERIFY(good);
    QCOMPARE(good->value(QStringLiteral("InstallPath")).toString(), QStringLiteral("/somewhere"));
    QVERIFY(!evil);
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
