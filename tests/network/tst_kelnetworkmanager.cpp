/*
 * Tests the network manager as a caller sees it: the three services it hands out, the casts by
 * class and interface name, the data folder its constructor creates, and the translation it loads
 * for a language. Tests that construct a manager create a TestWorld first, because construction
 * creates the data folder on disk and publishes its path as a property of the application object.
 * The translation tests run from tables: the slot ending in _data fills the rows and its partner
 * runs once for each row.
 */
#include "cloud/ikelcloudcommon.h"
#include "cloud/ikelsoftwareupdate.h"
#include "network/ikelwideareanetmanager.h"
#include "network/kelnetworkmanager.h"
#include "platform/platform.h"
#include "testworld.h"
#include "ui/tavixresources.h"

#include <QCoreApplication>
#include <QDir>
#include <QtTest>

class TestKelNetWorkManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void servicesAreCreatedOnceAndOwned();
    void metaCast();
    void dataDirectory();
    void dataDirectoryFollowsCommonFolder();
    void translationFile_data();
    void translationFile();
    void loadTranslator_data();
    void loadTranslator();
};

void TestKelNetWorkManager::initTestCase()
{
    initTavixResources();
}

// Each service must come back as the same pointer on a second call and have the manager as its
// QObject parent, so it goes away with the manager. The world is declared before the owner, so the
// owner and everything below it are destroyed first.
void TestKelNetWorkManager::servicesAreCreatedOnceAndOwned()
{
    TestWorld world;
    QObject owner;
    IKelNetWorkManager* manager = createNetWorkManager(&owner);
    QCOMPARE(manager->getObject()->parent(), &owner);

    IKelSoftWareUpdate* update = manager->softWareUpdate();
    IKelWideAreaNetManager* wide = manager->wideAreaNetManager();
    IKelCloudCommon* cloud = manager->cloudCommon();
    QVERIFY(update && wide && cloud);
    QCOMPARE(manager->softWareUpdate(), update);
    QCOMPARE(manager->wideAreaNetManager(), wide);
    QCOMPARE(manager->cloudCommon(), cloud);
    QCOMPARE(update->getObject()->parent(), manager->getObject());
    QCOMPARE(wide->getObject()->parent(), manager->getObject());
    QCOMPARE(cloud->getObject()->parent(), manager->getObject());
}

// An interface base need not start at the same address as the whole object, so the second check
// casts to the interface before comparing as void*. The third name belongs to a service that the
// manager hands out but does not implement, so the cast must give null.
void TestKelNetWorkManager::metaCast()
{
    TestWorld world;
    KelNetWorkManager manager;
    QCOMPARE(manager.qt_metacast("KelNetWorkManager"), static_cast<void*>(&manager));
    QCOMPARE(manager.qt_metacast("IKelNetWorkManager"), static_cast<void*>(static_cast<IKelNetWorkManager*>(&manager)));
    QCOMPARE(manager.qt_metacast("IKelSoftWareUpdate"), nullptr);
}

void TestKelNetWorkManager::dataDirectory()
{
    TestWorld world;
    const QString expected = world.commonAppData() + QStringLiteral("/Ombrel/NetWorkCenter");
    QVERIFY(!QDir(expected).exists());
    {
        KelNetWorkManager manager;
        QVERIFY(QDir(expected).exists());
        QCOMPARE(QCoreApplication::instance()->property("netWorkCenterDir").toString(), expected);
    }
    // An existing folder stays as it is, with what it holds, and the property is set again.
    world.writeFile(QStringLiteral("ProgramData/Ombrel/NetWorkCenter/keep.txt"), "kept");
    // Clears the value left by the first manager; otherwise the comparison below would pass even
    // if the second constructor set nothing.
    QCoreApplication::instance()->setProperty("netWorkCenterDir", QString());
    KelNetWorkManager again;
    QCOMPARE(QCoreApplication::instance()->property("netWorkCenterDir").toString(), expected);
    QVERIFY(QFile::exists(expected + QStringLiteral("/keep.txt")));
}

// Without $ALLUSERSPROFILE the folder lies below the system's common application-data folder, not at the root
// of the file system (checked without constructing the manager, which would create it on the real system).
void TestKelNetWorkManager::dataDirectoryFollowsCommonFolder()
{
    const bool hadValue = qEnvironmentVariableIsSet("ALLUSERSPROFILE");
    const QByteArray saved = qgetenv("ALLUSERSPROFILE");
    qunsetenv("ALLUSERSPROFILE");
    const QString common = Platform::commonAppDataDir();
    const QString folder = KelNetWorkManager::dataDirectory();
    // Restored before the checks, since a failing check returns from the function at once and
    // would leave the variable unset for the tests that follow.
    if (hadValue)
        qputenv("ALLUSERSPROFILE", saved);
    QVERIFY(!common.isEmpty());
    QCOMPARE(folder, common + QStringLiteral("/Ombrel/NetWorkCenter"));
}

// Case is ignored in the language, but the file name keeps its own spelling: EN_us gives en_US and
// MN gives mn. An unknown language such as fr_FR and an empty one both fall back to zh_CN.
void TestKelNetWorkManager::translationFile_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("file");
    QTest::newRow("en_US") << "en_US"
                           << ":/translations/NetWorkCenter_en_US.qm";
    QTest::newRow("EN_us") << "EN_us"
                           << ":/translations/NetWorkCenter_en_US.qm";
    QTest::newRow("zh_cn") << "zh_cn"
                           << ":/translations/NetWorkCenter_zh_CN.qm";
    QTest::newRow("MN") << "MN"
                        << ":/translations/NetWorkCenter_mn.qm";
    QTest::newRow("fr_FR") << "fr_FR"
                           << ":/translations/NetWorkCenter_zh_CN.qm";
    QTest::newRow("empty") << ""
                           << ":/translations/NetWorkCenter_zh_CN.qm";
}

void TestKelNetWorkManager::translationFile()
{
    QFETCH(QString, language);
    QFETCH(QString, file);
    QCOMPARE(KelNetWorkManager::translationFile(language), file);
}

void TestKelNetWorkManager::loadTranslator_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("EN_us") << "EN_us"
                           << "QObject"
                           << "ID_DOWNLOAD_FAIL"
                           << "Download Failed";
    QTest::newRow("en_US, second context") << "en_US"
                                           << "UpdatePage"
                                           << "ID_UPDATE_NOW"
                                           << "update now";
    QTest::newRow("fr_FR gives Chinese") << "fr_FR"
                                         << "QObject"
                                         << "ID_FINISHED" << QString::fromUtf8("完成");
    // QCoreApplication::translate returns the key itself when no installed translator knows it.
    // The row before loads the Chinese text for this same key, so a translator left installed from
    // there would make this row fail.
    QTest::newRow("mn has no file") << "mn"
                                    << "QObject"
                                    << "ID_FINISHED"
                                    << "ID_FINISHED";
}

void TestKelNetWorkManager::loadTranslator()
{
    QFETCH(QString, language);
    QFETCH(QString, context);
    QFETCH(QString, key);
    QFETCH(QString, text);
    TestWorld world;
    KelNetWorkManager manager;
    manager.loadTranslator(language);
    QCOMPARE(QCoreApplication::translate(context.toUtf8().constData(), key.toUtf8().constData()), text);
}

QTEST_GUILESS_MAIN(TestKelNetWorkManager)
#include "tst_kelnetworkmanager.moc"
