#include "testworld.h"
#include "update/installedversions.h"

#include <QtTest>

class TestInstalledVersions : public QObject
{
    Q_OBJECT

private slots:
    void readsChildGroups_data();
    void readsChildGroups();
};

void TestInstalledVersions::readsChildGroups_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("package");
    QTest::addColumn<QStringList>("marks");

    QTest::newRow("two versions") << QByteArray("[V1.1]\nInstallPath=/opt/tools\n[V2.0]\nInstallPath=/opt/tools2\n")
                                  << "tools" << QStringList{"V1.1", "V2.0"};
    QTest::newRow("top-level values are no versions")
        << QByteArray("[General]\nName=tools\n[V3]\nInstallPath=x\n") << "tools" << QStringList{"V3"};
    QTest::newRow("another package's file") << QByteArray("[V1.1]\nInstallPath=x\n") << "atlas" << QStringList();
    QTest::newRow("no file") << QByteArray() << "missing" << QStringList();
}

void TestInstalledVersions::readsChildGroups()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, package);
    QFETCH(QStringList, marks);

    TestWorld world;
    QVERIFY(world.isValid());
    if (!ini.isEmpty())
        world.writeSystemSettings("tools", ini);
    QStringList found = installedVersions(package);
    found.sort();
    QCOMPARE(found, marks);
}

QTEST_GUILESS_MAIN(TestInstalledVersions)
#include "tst_installedversions.moc"
