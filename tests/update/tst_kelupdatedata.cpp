/*
 * Pins down how update answers are stored and read back, and how a package name is cut from its
 * URL. Answers come in on two roads: setServerVersionInfo stores a package whose "reference" value
 * is itself JSON text, while setInternetVersionInfo takes a whole answer object and builds the
 * package from its "data". Both feed packageInfo, referenceData and referenceList, so several
 * tests make two calls in a row and check what is left of the first. Values of an unexpected type
 * have to read as empty. The pending references are a separate map with a test of their own.
 */
#include "update/kelupdatedata.h"
#include "cloud/packagename.h"

#include <QJsonDocument>
#include <QtTest>

namespace {
// Malformed text, or JSON that is not an object, gives an empty object without an error, so a typo
// in a literal shows only as missing data in the row.
QJsonObject object(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

QJsonArray array(const char* json)
{
    return QJsonDocument::fromJson(json).array();
}

QJsonObject reference(const char* url, const char* name, const char* version)
{
    return QJsonObject{{"url", url}, {"appname", name}, {"displayname", name}, {"version", version}};
}
} // namespace

class TestKelUpdateData : public QObject
{
    Q_OBJECT

private slots:
    void packageName_data();
    void packageName();
    void lenientValues_data();
    void lenientValues();
    void serverVersionInfo_data();
    void serverVersionInfo();
    void serverVersionInfoReplacesPackageWhole();
    void internetVersionInfo_data();
    void internetVersionInfo();
    void internetVersionInfoKeepsOtherKeys();
    void unsuccessfulInternetResultChangesNothing_data();
    void unsuccessfulInternetResultChangesNothing();
    void removePendingReference_data();
    void removePendingReference();
};

void TestKelUpdateData::packageName_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("expected");
    // The name is what follows the last slash, cut at its first dot: app.tool.zip gives app, not
    // app.tool.
    QTest::newRow("two dots") << "http://host/dir/app.tool.zip"
                              << "Fallback"
                              << "app";
    QTest::newRow("setup archive") << "https://cdn.example.com/files/tools.setup.zip" << QString() << "tools";
    // The host and the folder v1.2 hold dots too, but the cut starts after the last slash and
    // leaves pkg.
    QTest::newRow("dots before the last slash") << "http://a.b.c/v1.2/pkg.exe" << QString() << "pkg";
    QTest::newRow("no dot") << "http://host/dir/installer" << QString() << "installer";
    QTest::newRow("bare file name") << "pkg.zip" << QString() << "pkg";
    QTest::newRow("Chinese file name") << QString::fromUtf8(u8"http://h/资源包.zip") << QString()
                                       << QString::fromUtf8(u8"资源包");
    // The URL is not empty, so the fallback stays unused although the resulting name is empty. The
    // next row gets there another way: in .zip the first dot stands at the very start.
    QTest::newRow("ends in slash") << "http://host/dir/"
                                   << "Fallback"
                                   << "";
    QTest::newRow("file part starts with dot") << "http://host/.zip"
                                               << "Fallback"
                                               << "";
    QTest::newRow("empty url gives fallback") << ""
                                              << "Fallback"
                                              << "Fallback";
    QTest::newRow("empty url, no fallback") << "" << QString() << "";
}

void TestKelUpdateData::packageName()
{
    QFETCH(QString, url);
    QFETCH(QString, fallback);
    QFETCH(QString, expected);
    QCOMPARE(packageBaseName(url, fallback), expected);
}

void TestKelUpdateData::lenientValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("string") << "productmodel"
                            << "TX-100";
    QTest::newRow("Chinese string") << "projectName" << QString::fromUtf8(u8"智慧课堂");
    QTest::newRow("missing") << "updatedDate"
                             << "";
    // The object holds the number 1.5 here. It is not converted to text: a value that is not a
    // string reads as an empty one, just like a missing key.
    QTest::newRow("number") << "curversion"
                            << "";
    QTest::newRow("bool") << "regeditversion"
                          << "";
    QTest::newRow("object") << "extra"
                            << "";
    QTest::newRow("null") << "nothing"
                          << "";
    QTest::newRow("key is case-sensitive") << "ProductModel"
                                           << "";
}

void TestKelUpdateData::lenientValues()
{
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const QJsonObject info{{"productmodel", "TX-100"},
                           {"projectName", QString::fromUtf8(u8"智慧课堂")},
                           {"curversion", 1.5},
                           {"regeditversion", true},
                           {"extra", QJsonObject{{"a", "b"}}},
                           {"nothing", QJsonValue::Null}};
    KelUpdateData data;
    // With nothing set yet, both lookups already have to answer with an empty string.
    QCOMPARE(data.launchValue(key), QString());
    QCOMPARE(data.packageValue(key), QString());
    data.setLaunchInfo(info);
    QCOMPARE(data.launchValue(key), expected);

    // A server answer stores the package as given, so the same leniency applies to packageValue.
    data.setServerVersionInfo(info);
    QCOMPARE(data.packageValue(key), expected);
}

void TestKelUpdateData::serverVersionInfo_data()
{
    // A QJsonValue rather than a string, so that rows can also pass an object, or Undefined for a
    // key that is left out.
    QTest::addColumn<QJsonValue>("referenceText");
    QTest::addColumn<QJsonObject>("expectedData");
    QTest::addColumn<QJsonArray>("expectedList");

    const char* full = R"({"success":true,"data":{"firewarename":"Demo","reference":[
        {"firewarename":"Tools","firewareurl":"http://h/tools.setup.zip","version":"1.1"},
        {"firewarename":"Fonts","firewareurl":"http://h/fonts.zip","version":"2"}]}})";
    // The expectation is taken from the same text, so the inner object has to come back complete,
    // including fields that the package itself does not use.
    const QJsonObject fullData = object(full).value("data").toObject();
    QTest::newRow("data with references")
        << QJsonValue(QString::fromUtf8(full)) << fullData << fullData.value("reference").toArray();
    // This text has no "success", yet its data is taken: on this road the flag is not required,
    // unlike in setInternetVersionInfo.
    QTest::newRow("data without references") << QJsonValue(QString(R"({"data":{"firewarename":"Demo"}})"))
                                             << object(R"({"firewarename":"Demo"})") << QJsonArray();
    // The data is kept as it came; only the list is empty, because an object is not an array.
    QTest::newRow("references not an array") << QJsonValue(QString(R"({"data":{"reference":{"a":1}}})"))
                                             << object(R"({"reference":{"a":1}})") << QJsonArray();
    QTest::newRow("not JSON") << QJsonValue(QString("not json {")) << QJsonObject() << QJsonArray();
    QTest::newRow("JSON array") << QJsonValue(QString(R"([{"data":{}}])")) << QJsonObject() << QJsonArray();
    QTest::newRow("data not an object") << QJsonValue(QString(R"({"data":"x"})")) << QJsonObject() << QJsonArray();
    QTest::newRow("empty text") << QJsonValue(QString()) << QJsonObject() << QJsonArray();
    // The content would fit, but it comes as an object instead of JSON text and therefore counts
    // as no answer.
    QTest::newRow("reference not a string")
        << QJsonValue(object(R"({"data":{"reference":[1]}})")) << QJsonObject() << QJsonArray();
    QTest::newRow("reference missing") << QJsonValue(QJsonValue::Undefined) << QJsonObject() << QJsonArray();
}

void TestKelUpdateData::serverVersionInfo()
{
    QFETCH(QJsonValue, referenceText);
    QFETCH(QJsonObject, expectedData);
    QFETCH(QJsonArray, expectedList);

    KelUpdateData data;
    // Leftovers of an earlier answer must not survive a later one.
    data.setServerVersionInfo(QJsonObject{{"reference", R"({"data":{"old":1,"reference":[{"x":1}]}})"}});

    QJsonObject main{{"url", ""}, {"appname", "TX-100"}, {"displayname", "Demo"}, {"version", "2.0"}};
    if (!referenceText.isUndefined())
        main.insert("reference", referenceText);
    data.setServerVersionInfo(main);

    // The package keeps the raw "reference" value whatever parsing made of it, even when the text
    // was not JSON.
    QCOMPARE(data.packageInfo(), main);
    QCOMPARE(data.referenceData(), expectedData);
    QCOMPARE(data.referenceList(), expectedList);
}

void TestKelUpdateData::serverVersionInfoReplacesPackageWhole()
{
    KelUpdateData data;
    data.setInternetVersionInfo(
        object(R"({"success":true,"data":{"firewareurl":"http://h/app.zip","firewarename":"App","version":"3"}})"));
    QCOMPARE(data.packageValue("url"), QString("http://h/app.zip"));

    // Neither url nor displayname is given here. If the call merged instead of replacing, version
    // 2.0 would keep the download address of version 3.
    const QJsonObject main{{"appname", "TX-100"}, {"version", "2.0"}};
    data.setServerVersionInfo(main);
    QCOMPARE(data.packageInfo(), main);
    QCOMPARE(data.packageValue("url"), QString());
    QCOMPARE(data.packageValue("displayname"), QString());
}

void TestKelUpdateData::internetVersionInfo_data()
{
    QTest::addColumn<QJsonObject>("result");
    QTest::addColumn<QJsonObject>("expectedPackage");
    QTest::addColumn<QJsonArray>("expectedList");

    const char* withRefs = R"({"success":true,"data":{"firewareurl":"http://h/pkg/app.tool.zip",
        "firewarename":"Classroom","version":"2.1",
        "reference":[{"firewarename":"Tools","firewareurl":"http://h/tools.zip","version":"1.1"}]}})";
    // firewareurl becomes url, firewarename becomes displayname, and appname is cut from the URL:
    // app.tool.zip gives app.
    QTest::newRow("url gives the name")
        << object(withRefs)
        << QJsonObject{{"appname", "app"},
                       {"url", "http://h/pkg/app.tool.zip"},
                       {"displayname", "Classroom"},
                       {"version", "2.1"}}
        << array(R"([{"firewarename":"Tools","firewareurl":"http://h/tools.zip","version":"1.1"}])");
    QTest::newRow("empty url gives firewarename")
        << object(R"({"success":true,"data":{"firewareurl":"","firewarename":"Classroom","version":"2.1"}})")
        << QJsonObject{{"appname", "Classroom"}, {"url", ""}, {"displayname", "Classroom"}, {"version", "2.1"}}
        << QJsonArray();
    QTest::newRow("missing url gives firewarename")
        << object(R"({"success":true,"data":{"firewarename":"Classroom","version":"2.1"}})")
        << QJsonObject{{"appname", "Classroom"}, {"url", ""}, {"displayname", "Classroom"}, {"version", "2.1"}}
        << QJsonArray();
    // 7, a list and 2.1 are not strings, so all four package values are empty, and a "reference"
    // that is text gives an empty list.
    QTest::newRow("values of other types read as empty")
        << object(R"({"success":true,"data":{"firewareurl":7,"firewarename":["x"],"version":2.1,"reference":"r"}})")
        << QJsonObject{{"appname", ""}, {"url", ""}, {"displayname", ""}, {"version", ""}} << QJsonArray();
    // The answer counts as successful, so the four keys are written as empty strings. An
    // unsuccessful answer would leave the package as it was.
    QTest::newRow("no data: nothing offered")
        << object(R"({"success":true})")
        << QJsonObject{{"appname", ""}, {"url", ""}, {"displayname", ""}, {"version", ""}} << QJsonArray();
}

void TestKelUpdateData::internetVersionInfo()
{
    QFETCH(QJsonObject, result);
    QFETCH(QJsonObject, expectedPackage);
    QFETCH(QJsonArray, expectedList);

    KelUpdateData data;
    data.setInternetVersionInfo(result);
    QCOMPARE(data.packageInfo(), expectedPackage);
    QCOMPARE(data.referenceList(), expectedList);
    // The cloud road keeps the whole answer, "success" and "data" included.
    QCOMPARE(data.referenceData(), result);
}

void TestKelUpdateData::internetVersionInfoKeepsOtherKeys()
{
    KelUpdateData data;
    // Leaves appname, reference and extra in the package. The second call writes its own four keys
    // over them and must leave the other two alone.
    data.setServerVersionInfo(
        QJsonObject{{"appname", "old"}, {"reference", R"({"data":{"reference":[{"a":1}]}})"}, {"extra", "kept"}});
    data.setInternetVersionInfo(
        object(R"({"success":true,"data":{"firewareurl":"http://h/new.zip","firewarename":"New","version":"9"}})"));

    QCOMPARE(data.packageValue("appname"), QString("new"));
    QCOMPARE(data.packageValue("version"), QString("9"));
    QCOMPARE(data.packageValue("extra"), QString("kept"));
    // The old text stays in the package as a plain value, although it no longer feeds the
    // reference list.
    QCOMPARE(data.packageValue("reference"), QString(R"({"data":{"reference":[{"a":1}]}})"));
    // The list comes from the new answer, which has none.
    QCOMPARE(data.referenceList(), QJsonArray());
}

void TestKelUpdateData::unsuccessfulInternetResultChangesNothing_data()
{
    QTest::addColumn<QJsonObject>("result");
    // A fragment shared by the rows, which put their own "success" in front and close the brace.
    // It is a complete offer, so only the "success" value can be the reason for turning it down.
    const char* data = R"("data":{"firewareurl":"http://h/x.zip","firewarename":"X","version":"5","reference":[1]})";
    QTest::newRow("success false") << object(QByteArray(R"({"success":false,)").append(data).append('}'));
    QTest::newRow("success missing") << object(QByteArray("{").append(data).append('}'));
    // Only the JSON value true counts. The text "true" and the number 1 are not converted.
    QTest::newRow("success as text") << object(QByteArray(R"({"success":"true",)").append(data).append('}'));
    QTest::newRow("success as number") << object(QByteArray(R"({"success":1,)").append(data).append('}'));
    QTest::newRow("empty result") << QJsonObject();
}

void TestKelUpdateData::unsuccessfulInternetResultChangesNothing()
{
    QFETCH(QJsonObject, result);
    // An answer with content has to carry data, or the row would pass without having offered any
    // change.
    QVERIFY(result.isEmpty() || result.contains("data"));

    KelUpdateData data;
    const QJsonObject earlier = object(R"({"success":true,"data":{"firewareurl":"http://h/app.zip",
        "firewarename":"App","version":"3","reference":[{"firewarename":"T","firewareurl":"http://h/t.zip"}]}})");
    data.setInternetVersionInfo(earlier);
    // Copies, so the second call cannot change what the result is compared with.
    const QJsonObject package = data.packageInfo();
    const QJsonArray list = data.referenceList();
    // Makes sure the first answer was taken; comparing two empty packages would prove nothing.
    QCOMPARE(package.value("appname").toString(), QString("app"));

    data.setInternetVersionInfo(result);
    QCOMPARE(data.packageInfo(), package);
    QCOMPARE(data.referenceList(), list);
    QCOMPARE(data.referenceData(), earlier);
}

void TestKelUpdateData::removePendingReference_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QStringList>("remaining");
    // QMap returns its keys in ascending order, so the remaining names are listed that way and not
    // in the order of insertion.
    QTest::newRow("present") << "tools" << 1 << QStringList{"fonts", "media"};
    QTest::newRow("last of the map") << "media" << 1 << QStringList{"fonts", "tools"};
    QTest::newRow("absent") << "other" << 0 << QStringList{"fonts", "media", "tools"};
    // Keys are compared exactly: Tools does not match tools, and nothing is removed.
    QTest::newRow("other letter case") << "Tools" << 0 << QStringList{"fonts", "media", "tools"};
    QTest::newRow("empty name") << "" << 0 << QStringList{"fonts", "media", "tools"};
}

void TestKelUpdateData::removePendingReference()
{
    QFETCH(QString, name);
    QFETCH(int, removed);
    QFETCH(QStringList, remaining);

    KelUpdateData data;
    QVERIFY(data.pendingReferences().isEmpty());
    QMap<QString, QJsonObject> map;
    map.insert("tools", reference("http://h/tools.zip", "tools", "1.1"));
    map.insert("media", reference("http://h/media.zip", "media", "4"));
    map.insert("fonts", reference("http://h/fonts.zip", "fonts", "2"));
    data.setPendingReferences(map);

    QCOMPARE(data.removePendingReference(name), removed);
    const QMap<QString, QJsonObject> left = data.pendingReferences();
    QCOMPARE(left.keys(), remaining);
    // The entries that stay must keep their own objects, not only their keys.
    for (const QString& key : remaining)
        QCOMPARE(left.value(key), map.value(key));
    // A second removal of the same name finds nothing.
    QCOMPARE(data.removePendingReference(name), 0);
    QCOMPARE(data.pendingReferences().keys(), remaining);
}

QTEST_MAIN(TestKelUpdateData)
#include "tst_kelupdatedata.moc"
