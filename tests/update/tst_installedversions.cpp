/*
 * Checks which version marks installedVersions reads from a package's settings file. Each row gets
 * a TestWorld of its own, places a settings file in it and compares the marks that come back. The
 * file has to be written before the call, and a row without a file or with an unusable name must
 * give an empty list.
 */
#include "testworld.h"
#include "update/installedversions.h"

#include <QtTest>

class TestInstalledVersions : public QObject
{
    Q_OBJECT

private slots:
    void readsChildGroups_data();
    void readsChildGroups();
    void namesThatAreNotPlainReadNoMarks_data();
    void namesThatAreNotPlainReadNoMarks();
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
    // The file is still written for tools, so a lookup for atlas must not pick up its V1.1.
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
    // An empty ini writes no file at all, which the "no file" row relies on.
    if (!ini.isEmpty())
        world.writeSystemSettings("tools", ini);
    QStringList found = installedVersions(package);
    // Sorting frees the comparison from the order in which the groups are read.
    found.sort();
    QCOMPARE(found, marks);
}

// A package name from a download URL that is not a plain name reads no marks, even where a settings file
// at the place it names holds some: the package then counts as not installed.
void TestInstalledVersions::namesThatAreNotPlainReadNoMarks_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("file"); // below the world, where the name would lead
    QTest::newRow("climbs out") << "../../elsewhere/tools"
                                << "elsewhere/tools.conf";
    QTest::newRow("sub-folder") << "sub/tools"
                                << "xdg/Ombrel/sub/tools.conf";
    QTest::newRow("empty") << ""
                           << "xdg/Ombrel/.conf";
}

void TestInstalledVersions::namesThatAreNotPlainReadNoMarks()
{
    QFETCH(QString, package);
    QFETCH(QString, file);
    TestWorld world;
    QVERIFY(world.isValid());
    // The file holds a mark, so a lookup that followed the name to this path would return V1.1 and
    // fail the row.
    world.writeFile(file, "[V1.1]\nInstallPath=/opt/tools\n");
    QCOMPARE(installedVersions(package), QStringList());
}

QTEST_GUILESS_MAIN(TestInstalledVersions)
#include "tst_installedversions.moc"
