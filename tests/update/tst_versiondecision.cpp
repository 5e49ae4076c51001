/*
 * Tests the decisions taken after a version check, once for an answer from the service and once
 * for a result from the Internet, plus the list of reference packages still to be installed. The
 * helpers build input in the shape the decisions read and the entries expected back; installed
 * versions are supplied through a callback, so no real system is consulted. Each _data slot fills
 * the rows that its partner runs one by one. Both decision tests start from a copy of the same
 * launch data and change only the installed mark, which keeps rows independent.
 */
#include "update/versiondecision.h"

#include <QJsonDocument>
#include <QtTest>

using VersionDecision::Outcome;

// QTest columns keep their values in a QVariant, which needs the enum registered. The macro has to
// stand at global scope and before the first column of this type.
Q_DECLARE_METATYPE(VersionDecision::Outcome)

namespace {

using Marks = QMap<QString, QStringList>;

// Turns a map into the lookup callback the decisions take. The map is captured by copy, so a
// temporary such as marksOf({}) may be gone before the callback runs. A package not in the map
// yields an empty list, meaning nothing installed.
VersionDecision::InstalledVersions marksOf(const Marks& marks)
{
    return [marks](const QString& package) {
        return marks.value(package);
    };
}

// One element of a reference list as it is received. Its keys differ from those of a pending
// entry, and it has no package name of its own.
QJsonObject reference(const QString& displayName, const QString& url, const QString& version)
{
    return {{"firewarename", displayName}, {"firewareurl", url}, {"version", version}};
}

// The expected form after conversion: firewareurl has become url, firewarename has become
// displayname, and appname is taken from the file name in the URL.
QJsonObject pendingEntry(const QString& url, const QString& name, const QString& displayName, const QString& version)
{
    return {{"url", url}, {"appname", name}, {"displayname", displayName}, {"version", version}};
}

// The answer carries its reference data as JSON text inside a string, so the document is
// serialised here. Both the display name and the list sit under "data".
QString referenceText(const QJsonArray& list, const QString& displayName = "Classroom")
{
    const QJsonObject document{{"data", QJsonObject{{"firewarename", displayName}, {"reference", list}}}};
    return QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact));
}

// Unless a row passes its own text, the answer has a valid reference with an empty list, so the
// outcome depends on product and version alone.
QJsonObject checkFinish(const QString& appname, const QString& version, const QString& text = referenceText({}))
{
    return {{"eventid", "ID_Check_Finish"}, {"appname", appname}, {"version", version}, {"reference", text}};
}

// The local version "1.0" and the installed mark "V1.0" are separate values. Tests replace the
// mark in a copy and leave the local version alone.
const VersionDecision::Launch kLaunch{"TavixClassroom", "1.0", "V1.0"};

} // namespace

class TestVersionDecision : public QObject
{
    Q_OBJECT

private slots:
    void serviceAnswer_data();
    void serviceAnswer();
    void serviceAnswerStoresMainPackage_data();
    void serviceAnswerStoresMainPackage();
    void internetResult_data();
    void internetResult();
    void pendingReferences_data();
    void pendingReferences();
};

void TestVersionDecision::serviceAnswer_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QString>("regeditVersion");
    QTest::addColumn<bool>("needUI");
    QTest::addColumn<Outcome>("outcome");

    // Every case runs in both modes, and the mode in the row name keeps the names distinct.
    // Without UI, the outcomes that would be shown to the user become DownloadNow or EndRun.
    for (const bool ui : {true, false}) {
        const char* mode = ui ? "with UI" : "silent";
        QTest::addRow("another product, %s", mode)
            << checkFinish("TavixOther", "2.0") << "V1.0" << ui << Outcome::Dropped;
        // The product name must match exactly, including case, before any version is looked at.
        QTest::addRow("product in another case, %s", mode)
            << checkFinish("tavixclassroom", "2.0") << "V1.0" << ui << Outcome::Dropped;
        // A missing appname reads as an empty string, which is not the launched product, so the
        // answer is dropped in both modes.
        QTest::addRow("no product in the answer, %s", mode)
            << QJsonObject{{"eventid", "ID_Check_Finish"}, {"version", "2.0"}} << "V1.0" << ui << Outcome::Dropped;
        QTest::addRow("server version equals local, %s", mode)
            << checkFinish("TavixClassroom", "1.0") << "V1.0" << ui << (ui ? Outcome::NetworkError : Outcome::EndRun);
        // The mark "V0.9" shows that equality is judged against the local version "1.0", not
        // against the mark.
        QTest::addRow("server version equals local, mark of another version, %s", mode)
            << checkFinish("TavixClassroom", "1.0") << "V0.9" << ui << (ui ? Outcome::NetworkError : Outcome::EndRun);
        // The mark equals "V" plus the server version, "V2.0" for "2.0". With UI this leads to
        // InstalledAfterRestart, while the silent run still gets DownloadNow.
        QTest::addRow("new version already installed, %s", mode)
            << checkFinish("TavixClassroom", "2.0") << "V2.0" << ui
            << (ui ? Outcome::InstalledAfterRestart : Outcome::DownloadNow);
        QTest::addRow("lower-case mark does not count, %s", mode)
            << checkFinish("TavixClassroom", "2.0") << "v2.0" << ui
            << (ui ? Outcome::NewVersion : Outcome::DownloadNow);
        QTest::addRow("mark without V does not count, %s", mode)
            << checkFinish("TavixClassroom", "2.0") << "2.0" << ui << (ui ? Outcome::NewVersion : Outcome::DownloadNow);
        QTest::addRow("new version, %s", mode) << checkFinish("TavixClassroom", "2.0") << "V1.0" << ui
                                               << (ui ? Outcome::NewVersion : Outcome::DownloadNow);
        QTest::addRow("versions differing only in case, %s", mode)
            << checkFinish("TavixClassroom", "1.0A") << "V1.0" << ui
            << (ui ? Outcome::NewVersion : Outcome::DownloadNow);
        // An empty version differs from the local "1.0", and the mark "V1.0" differs from a bare
        // "V", so the answer counts as a new version.
        QTest::addRow("no version in the answer, %s", mode) << checkFinish("TavixClassroom", QString()) << "V1.0" << ui
                                                            << (ui ? Outcome::NewVersion : Outcome::DownloadNow);
    }
}

void TestVersionDecision::serviceAnswer()
{
    QFETCH(QJsonObject, answer);
    QFETCH(QString, regeditVersion);
    QFETCH(bool, needUI);
    QFETCH(Outcome, outcome);

    VersionDecision::Launch launch = kLaunch;
    launch.regeditVersion = regeditVersion;
    const VersionDecision::Result result = VersionDecision::decideServiceAnswer(answer, launch, marksOf({}), needUI);
    QCOMPARE(result.outcome, outcome);
    // The installed flag is checked apart from the outcome, because a silent run hides the
    // difference: mark "V2.0" with version "2.0" gives DownloadNow, yet installed must be true.
    QCOMPARE(result.installed, regeditVersion == "V" + answer.value("version").toString());
    // A dropped answer must leave no package or references behind for a caller to act on.
    if (outcome == Outcome::Dropped) {
        QVERIFY(result.package.isEmpty());
        QVERIFY(result.pendingReferences.isEmpty());
    }
}

void TestVersionDecision::serviceAnswerStoresMainPackage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QStringList>("pending");

    // The list is deliberately out of order. The URLs give the names "b" and "a", and the pending
    // map returns them as "a", "b"; the display names play no part in the order.
    const QJsonArray list{reference("Tools", "http://files/b.zip", "1.0"),
                          reference("Atlas", "http://files/a.zip", "2")};
    QTest::newRow("display name and references")
        << referenceText(list, "Classroom") << "Classroom" << QStringList{"a", "b"};
    // Unreadable reference text does not stop the decision: the main package is still stored, with
    // an empty display name and no references.
    QTest::newRow("reference text not JSON") << "not json {" << QString() << QStringList();
    // Valid JSON, but a list outside "data" is not picked up.
    QTest::newRow("reference text without data") << "{\"reference\": []}" << QString() << QStringList();
    QTest::newRow("no reference text") << QString() << QString() << QStringList();
}

void TestVersionDecision::serviceAnswerStoresMainPackage()
{
    QFETCH(QString, text);
    QFETCH(QString, displayName);
    QFETCH(QStringList, pending);

    const VersionDecision::Result result =
        VersionDecision::decideServiceAnswer(checkFinish("TavixClassroom", "2.0", text), kLaunch, marksOf({}), true);
    // The url stays empty on this road, and the reference text is stored exactly as received, even
    // when it is not JSON.
    QCOMPARE(result.package, (QJsonObject{{"url", ""},
                                          {"appname", "TavixClassroom"},
                                          {"displayname", displayName},
                                          {"version", "2.0"},
                                          {"reference", text}}));
    QCOMPARE(result.displayName, displayName);
    QCOMPARE(result.localVersion, QStringLiteral("1.0"));
    QCOMPARE(result.serverVersion, QStringLiteral("2.0"));
    QCOMPARE(result.pendingReferences.keys(), pending);
    // The sizes agree only because no package in these rows is installed, repeated or unnamed; the
    // pending map would otherwise be the smaller one.
    QCOMPARE(result.referenceList.size(), pending.size());
}

void TestVersionDecision::internetResult_data()
{
    QTest::addColumn<QJsonObject>("package");
    QTest::addColumn<QString>("regeditVersion");
    QTest::addColumn<bool>("needUI");
    QTest::addColumn<Outcome>("outcome");

    const QJsonObject offered{
        {"appname", "app"}, {"url", "http://files/app.tool.zip"}, {"displayname", "App"}, {"version", "3.1"}};
    // Keeps url and version so that only the empty name can make the difference.
    QJsonObject unnamed = offered;
    unnamed.insert("appname", "");

    for (const bool ui : {true, false}) {
        const char* mode = ui ? "with UI" : "silent";
        QTest::addRow("nothing offered, %s", mode)
            << QJsonObject() << "V1.0" << ui << (ui ? Outcome::UpToDate : Outcome::EndRun);
        // The mark matches "3.1", yet the outcome is the one for nothing offered: the empty name
        // is decisive before the mark counts.
        QTest::addRow("package without a name, %s", mode)
            << unnamed << "V3.1" << ui << (ui ? Outcome::UpToDate : Outcome::EndRun);
        QTest::addRow("package already installed, %s", mode)
            << offered << "V3.1" << ui << (ui ? Outcome::InstalledAfterRestart : Outcome::DownloadNow);
        QTest::addRow("package offered, %s", mode)
            << offered << "V1.0" << ui << (ui ? Outcome::NewVersion : Outcome::DownloadNow);
        // The Internet road does not compare with the local version.
        QTest::addRow("package at the local version, %s", mode)
            << QJsonObject{{"appname", "app"}, {"version", "1.0"}} << "V0.9" << ui
            << (ui ? Outcome::NewVersion : Outcome::DownloadNow);
    }
}

void TestVersionDecision::internetResult()
{
    QFETCH(QJsonObject, package);
    QFETCH(QString, regeditVersion);
    QFETCH(bool, needUI);
    QFETCH(Outcome, outcome);

    VersionDecision::Launch launch = kLaunch;
    launch.regeditVersion = regeditVersion;
    const QJsonArray list{reference("Tools", "http://files/tools.setup.zip", "1.0")};
    const VersionDecision::Result result =
        VersionDecision::decideInternetResult(package, list, launch, marksOf({}), needUI);
    QCOMPARE(result.outcome, outcome);
    // The package is handed back as it came, including when it is empty or has no name.
    QCOMPARE(result.package, package);
    // The reference packages are worked out on every outcome.
    QCOMPARE(result.pendingReferences.keys(), QStringList{"tools"});
}

void TestVersionDecision::pendingReferences_data()
{
    QTest::addColumn<QJsonArray>("list");
    QTest::addColumn<Marks>("marks");
    QTest::addColumn<QList<QJsonObject>>("pending");

    // The name is the last part of the path up to its first dot: "dir/tools.setup.zip" gives
    // "tools", not "tools.setup".
    QTest::newRow("one pending, name from the URL")
        << QJsonArray{reference("Tools", "http://files/dir/tools.setup.zip", "1.1")} << Marks()
        << QList<QJsonObject>{pendingEntry("http://files/dir/tools.setup.zip", "tools", "Tools", "1.1")};
    // One match among several marks is enough; here it is the second, "V1.1".
    QTest::newRow("installed version is not pending") << QJsonArray{reference("Tools", "http://files/tools.zip", "1.1")}
                                                      << Marks{{"tools", {"V1.0", "V1.1"}}} << QList<QJsonObject>();
    // Marks are compared as whole strings. "V1.1" is only the beginning of "V1.10", so 1.10 is
    // still pending.
    QTest::newRow("installed 1.1, offered 1.10")
        << QJsonArray{reference("Tools", "http://files/tools.zip", "1.10")} << Marks{{"tools", {"V1.1"}}}
        << QList<QJsonObject>{pendingEntry("http://files/tools.zip", "tools", "Tools", "1.10")};
    QTest::newRow("lower-case mark is not installed")
        << QJsonArray{reference("Tools", "http://files/tools.zip", "1.1")} << Marks{{"tools", {"v1.1"}}}
        << QList<QJsonObject>{pendingEntry("http://files/tools.zip", "tools", "Tools", "1.1")};
    // Marks are looked up under the name taken from the URL, so the "V1.1" of "atlas" says nothing
    // about "tools".
    QTest::newRow("marks of another package do not count")
        << QJsonArray{reference("Tools", "http://files/tools.zip", "1.1")} << Marks{{"atlas", {"V1.1"}}}
        << QList<QJsonObject>{pendingEntry("http://files/tools.zip", "tools", "Tools", "1.1")};
    // Both URLs reduce to "tools", and the later element overwrites the earlier one, including its
    // url and display name.
    QTest::newRow("same name twice keeps the second")
        << QJsonArray{reference("Tools", "http://a/tools.zip", "1"), reference("Tools 2", "http://b/tools.exe", "2")}
        << Marks() << QList<QJsonObject>{pendingEntry("http://b/tools.exe", "tools", "Tools 2", "2")};
    // The mark "V2" rules out the second element before it is stored, so the first one, version
    // "1", stays pending.
    QTest::newRow("second of the same name installed still replaces nothing")
        << QJsonArray{reference("Tools", "http://a/tools.zip", "1"), reference("Tools 2", "http://b/tools.exe", "2")}
        << Marks{{"tools", {"V2"}}} << QList<QJsonObject>{pendingEntry("http://a/tools.zip", "tools", "Tools", "1")};
    // Covers both forms, a missing firewarename and an empty one; neither may become pending
    // although url and version are present.
    QTest::newRow("without display name never pending")
        << QJsonArray{QJsonObject{{"firewareurl", "http://files/tools.zip"}, {"version", "1"}},
                      reference("", "http://files/atlas.zip", "1")}
        << Marks() << QList<QJsonObject>();
    QTest::newRow("ordered by name") << QJsonArray{reference("B", "http://f/b.zip", "1"),
                                                   reference("A", "http://f/a.zip", "1")}
                                     << Marks()
                                     << QList<QJsonObject>{pendingEntry("http://f/a.zip", "a", "A", "1"),
                                                           pendingEntry("http://f/b.zip", "b", "B", "1")};
    // A number and a string in the list must not end the walk: the object after them is still
    // taken.
    QTest::newRow("elements that are not objects are skipped")
        << QJsonArray{1, "text", reference("A", "http://f/a.zip", "1")} << Marks()
        << QList<QJsonObject>{pendingEntry("http://f/a.zip", "a", "A", "1")};
    QTest::newRow("empty list") << QJsonArray() << Marks{{"tools", {"V1"}}} << QList<QJsonObject>();
}

void TestVersionDecision::pendingReferences()
{
    QFETCH(QJsonArray, list);
    QFETCH(Marks, marks);
    QFETCH(QList<QJsonObject>, pending);

    const QMap<QString, QJsonObject> result = VersionDecision::pendingReferences(list, marksOf(marks));
    // QMap returns its values in key order, so the expected lists in the rows have to be sorted by
    // package name.
    QCOMPARE(result.values(), pending);
    // Comparing values alone would miss an entry stored under the wrong key, and later lookups by
    // name depend on key and appname being the same.
    for (auto it = result.cbegin(); it != result.cend(); ++it)
        QCOMPARE(it.key(), it.value().value("appname").toString());
}

QTEST_GUILESS_MAIN(TestVersionDecision)
#include "tst_versiondecision.moc"
