/*
 * Pins down the exact JSON that ServiceRequests produces, by comparing whole objects, so an extra,
 * missing or renamed key fails a row. Qt Test runs each _data slot first and then its partner once
 * per row. For the plain requests the builders are called while the rows are being made, and the
 * test body only compares; the main download and the choice of the first pending package are
 * called in the test body. Rows share no state.
 */
#include "update/servicerequests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

QJsonObject entry(const QString& name, const QString& version)
{
    return {{"url", QStringLiteral("http://files/%1.setup.zip").arg(name)},
            {"appname", name},
            {"displayname", name.toUpper()},
            {"version", version}};
}

} // namespace

class TestServiceRequests : public QObject
{
    Q_OBJECT

private slots:
    void requests_data();
    void requests();
    void mainDownloadCarriesReferenceText_data();
    void mainDownloadCarriesReferenceText();
    void firstPending_data();
    void firstPending();
};

void TestServiceRequests::requests_data()
{
    QTest::addColumn<QJsonObject>("request");
    QTest::addColumn<QJsonObject>("expected");

    QTest::newRow("version request") << ServiceRequests::checkVersion("X", "1.0")
                                     << QJsonObject{{"eventid", "ID_Update_New_Version"},
                                                    {"property", QJsonObject{{"appname", "X"}, {"version", "1.0"}}}};
    // Null strings must still arrive as empty string values. A missing key or a JSON null would
    // not compare equal to "".
    QTest::newRow("version request, nothing known")
        << ServiceRequests::checkVersion(QString(), QString())
        << QJsonObject{{"eventid", "ID_Update_New_Version"},
                       {"property", QJsonObject{{"appname", ""}, {"version", ""}}}};
    // The whole entry becomes the property, so a builder that dropped or added a key would fail
    // here.
    QTest::newRow("reference download is the entry unchanged")
        << ServiceRequests::downloadReference(entry("tools", "1.1"))
        << QJsonObject{{"eventid", "ID_update_To_Server"}, {"property", entry("tools", "1.1")}};
    QTest::newRow("stop") << ServiceRequests::stop("http://files/main.zip", "main")
                          << QJsonObject{
                                 {"eventid", "ID_Stop_Update_To_Server"},
                                 {"property", QJsonObject{{"url", "http://files/main.zip"}, {"appname", "main"}}}};
    QTest::newRow("stop without a package sends empty strings")
        << ServiceRequests::stop(QString(), QString())
        << QJsonObject{{"eventid", "ID_Stop_Update_To_Server"},
                       {"property", QJsonObject{{"url", ""}, {"appname", ""}}}};

    // Keyed by package name, as the lookup in the three rows below expects. The url of a stop
    // request has to come out of the entry found, since only the name is passed.
    const QMap<QString, QJsonObject> pending{{"b", entry("b", "2")}, {"a", entry("a", "1")}};
    QTest::newRow("reference stop of the package under way")
        << ServiceRequests::stopReference(pending, "b")
        << QJsonObject{{"eventid", "ID_Stop_Update_To_Server"},
                       {"property", QJsonObject{{"url", "http://files/b.setup.zip"}, {"appname", "b"}}}};
    // An unknown name is not echoed back: appname is empty as well as url, the same request as a
    // stop without a package.
    QTest::newRow("reference stop of a package not pending")
        << ServiceRequests::stopReference(pending, "c")
        << QJsonObject{{"eventid", "ID_Stop_Update_To_Server"},
                       {"property", QJsonObject{{"url", ""}, {"appname", ""}}}};
    // "A" must not find the entry stored under "a"; it counts as not pending.
    QTest::newRow("reference stop is case-sensitive")
        << ServiceRequests::stopReference(pending, "A")
        << QJsonObject{{"eventid", "ID_Stop_Update_To_Server"},
                       {"property", QJsonObject{{"url", ""}, {"appname", ""}}}};
}

void TestServiceRequests::requests()
{
    QFETCH(QJsonObject, request);
    QFETCH(QJsonObject, expected);
    QCOMPARE(request, expected);
    // QJsonObject returns its keys sorted, so the list is alphabetical. The extra parentheses keep
    // the comma inside the braces from splitting the macro argument.
    QCOMPARE(request.keys(), (QStringList{"eventid", "property"}));
}

void TestServiceRequests::mainDownloadCarriesReferenceText_data()
{
    QTest::addColumn<QJsonObject>("package");
    QTest::addColumn<QJsonObject>("referenceData");
    QTest::addColumn<QByteArray>("referenceText");

    // This package already has a reference text, with the data object wrapped inside it. The
    // request must replace that text, not keep it.
    const QJsonObject servicePackage{{"url", ""},
                                     {"appname", "TavixClassroom"},
                                     {"displayname", "Classroom"},
                                     {"version", "2.0"},
                                     {"reference", "{\"data\":{\"firewarename\":\"Classroom\"}}"}};
    QTest::newRow("service road: the inner data object, indented")
        << servicePackage << QJsonObject{{"firewarename", "Classroom"}}
        << QByteArray("{\n    \"firewarename\": \"Classroom\"\n}\n");

    const QJsonObject cloudPackage{
        {"url", "http://files/app.tool.zip"}, {"appname", "app"}, {"displayname", "App"}, {"version", "3.1"}};
    const QJsonObject cloudResult{{"success", true}, {"data", QJsonObject{{"version", "3.1"}}}};
    // The keys come out sorted, "data" before "success", although cloudResult is written the other
    // way round. Indentation is four spaces a level and the text ends with a newline, so the
    // comparison is exact to the byte.
    QTest::newRow("Internet road: the whole result, added to the package")
        << cloudPackage << cloudResult
        << QByteArray("{\n    \"data\": {\n        \"version\": \"3.1\"\n    },\n    \"success\": true\n}\n");
    // An empty object still gives a text, "{\n}\n"; the key is neither left out nor empty.
    QTest::newRow("no reference data") << cloudPackage << QJsonObject() << QByteArray("{\n}\n");
}

void TestServiceRequests::mainDownloadCarriesReferenceText()
{
    QFETCH(QJsonObject, package);
    QFETCH(QJsonObject, referenceData);
    QFETCH(QByteArray, referenceText);

    const QJsonObject request = ServiceRequests::downloadMain(package, referenceData);
    QCOMPARE(request.keys(), (QStringList{"eventid", "property"}));
    QCOMPARE(request.value("eventid").toString(), QStringLiteral("ID_update_To_Server"));
    // Starting from the package proves that all its other fields pass through unchanged. The
    // insert overwrites the reference of the service package and adds one to the cloud package.
    QJsonObject expected = package;
    expected.insert("reference", QString::fromUtf8(referenceText));
    QCOMPARE(request.value("property").toObject(), expected);
}

void TestServiceRequests::firstPending_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("first");

    QTest::newRow("b and a give a") << QStringList{"b", "a"} << "a";
    // QMap orders QString keys by character code, where "T" comes before "a", so "Tools" precedes
    // "apps" and "tools".
    QTest::newRow("upper case sorts first") << QStringList{"tools", "Tools", "apps"} << "Tools";
    QTest::newRow("one") << QStringList{"only"} << "only";
    QTest::newRow("none") << QStringList() << QString();
}

void TestServiceRequests::firstPending()
{
    QFETCH(QStringList, names);
    QFETCH(QString, first);

    QMap<QString, QJsonObject> pending;
    for (const QString& name : names)
        pending.insert(name, entry(name, "1"));
    // Filled beforehand so that the empty case can show the output object is left untouched when
    // the function returns false.
    QJsonObject chosen{{"left", "over"}};
    QCOMPARE(ServiceRequests::firstPending(pending, &chosen), !names.isEmpty());
    if (names.isEmpty())
        QCOMPARE(chosen, (QJsonObject{{"left", "over"}}));
    else
        QCOMPARE(chosen, entry(first, "1"));
}

QTEST_GUILESS_MAIN(TestServiceRequests)
#include "tst_servicerequests.moc"
