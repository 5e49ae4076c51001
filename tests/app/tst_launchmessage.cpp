/*
 * Feeds launch messages, mostly base64-encoded JSON, to the functions that pick the message out of
 * the program arguments, read an app name and single-instance key from it, and parse it into a
 * launch object. Qt Test runs a test once for each row that its matching _data function adds.
 * parse() compares the complete object, while hostileInput() checks only what must still hold for
 * broken or huge input. The tests share no state, so their order does not matter.
 */
#include "app/launchmessage.h"

#include <QJsonArray>
#include <QtTest>

namespace {
QString encode(const QByteArray& json)
{
    return QString::fromLatin1(json.toBase64());
}

// Malformed text parses to an empty object without an error, so a typo in an expected value shows
// up as a comparison with {}.
QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}
} // namespace

class TestLaunchMessage : public QObject
{
    Q_OBJECT

private slots:
    void argument_data();
    void argument();
    void appName_data();
    void appName();
    void parse_data();
    void parse();
    void fromCompanion();
    void hostileInput_data();
    void hostileInput();
};

void TestLaunchMessage::argument_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::newRow("program only") << QStringList{"prog"} << QString();
    QTest::newRow("empty list") << QStringList{} << QString();
    QTest::newRow("one argument") << QStringList{"prog", "abc"} << QString("abc");
    QTest::newRow("further arguments ignored") << QStringList{"prog", "abc", "def"} << QString("abc");
}

void TestLaunchMessage::argument()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QCOMPARE(launchArgument(arguments), expected);
}

void TestLaunchMessage::appName_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty message") << QString() << QString();
    QTest::newRow("appname") << encode(R"({"property":{"appname":"Demo"}})") << QString("Demo");
    QTest::newRow("Chinese appname") << encode(u8R"({"property":{"appname":"课堂"}})") << QString::fromUtf8(u8"课堂");
    QTest::newRow("appname not a string") << encode(R"({"property":{"appname":5}})") << QString();
    QTest::newRow("property not an object") << encode(R"({"property":"x"})") << QString();
    // Qt's default base64 decoding skips characters outside the alphabet, here the line break and
    // the two braces, so the rest still decodes to the JSON.
    QTest::newRow("line breaks and junk skipped")
        << QString("eyJwcm9wZXJ0eSI6\n{eyJhcHBuYW1lIjoiRGVtbyJ9fQ==}") << QString("Demo");
    // The name comes only from JSON. A bare pair that parse() accepts as a fallback yields no
    // name, and its key is just "Update".
    QTest::newRow("raw pair") << QString("appname|Demo") << QString();
    QTest::newRow("array root") << encode(R"([{"property":{"appname":"Demo"}}])") << QString();
}

void TestLaunchMessage::appName()
{
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QCOMPARE(launchAppName(message), expected);
    // The single-instance key: "Update" alone when there is no appname.
    QCOMPARE(singleInstanceKey(message), expected + QStringLiteral("Update"));
}

void TestLaunchMessage::parse_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QJsonObject>("expected");

    // Builds the complete expected object. parse() compares whole objects, so a missing or
    // additional key fails the row as well as a wrong value.
    const auto launch = [](const QString& scenario, const QJsonObject& property) {
        QJsonObject object;
        object["scenario"] = scenario;
        object["eventid"] = "ID_TAVIXSOFTWAREUPDATE_CMD";
        object["from"] = "ID_PC_TAVIXSOFTWAREUPDATE_APPLICATION";
        object["property"] = property;
        return object;
    };

    QTest::newRow("empty message") << QString() << launch("ID_SCENARIO_UNKNOW", {});
    // A readable document without a usable scenario gives an empty string; ID_SCENARIO_UNKNOW is
    // kept for messages that are no JSON document.
    QTest::newRow("JSON without scenario")
        << encode(R"({"property":{"appname":"Demo"}})") << launch("", object(R"({"appname":"Demo"})"));
    QTest::newRow("JSON with scenario") << encode(R"({"scenario":"ID_SCENARIO_MAIN","property":{}})")
                                        << launch("ID_SCENARIO_MAIN", {});
    QTest::newRow("scenario not a string") << encode(R"({"scenario":7})") << launch("", {});
    QTest::newRow("pair fallback") << QString("colorType|2") << launch("ID_SCENARIO_UNKNOW", object(R"({"colorType":"2"})"));
    // The part after the separator may be empty and still counts: "colorType|" has two parts,
    // "a|b|c" has three and gives no property.
    QTest::newRow("pair with empty value") << QString("colorType|") << launch("ID_SCENARIO_UNKNOW", object(R"({"colorType":""})"));
    QTest::newRow("three parts") << QString("a|b|c") << launch("ID_SCENARIO_UNKNOW", {});
    QTest::newRow("no separator") << QString("plain") << launch("ID_SCENARIO_UNKNOW", {});
    QTest::newRow("empty user dropped")
        << encode(R"({"property":{"appname":"A","user":{}}})") << launch("", object(R"({"appname":"A"})"));
    QTest::newRow("user of another type dropped")
        << encode(R"({"property":{"appname":"A","user":"bob"}})") << launch("", object(R"({"appname":"A"})"));
    QTest::newRow("non-empty user kept") << encode(R"({"property":{"user":{"id":"42","name":"N"}}})")
                                         << launch("", object(R"({"user":{"id":"42","name":"N"}})"));
    // An array is a valid document root, so this takes the JSON path with an empty scenario, while
    // the bare number below counts as no document and falls through to the pair check.
    QTest::newRow("array root") << encode(R"([1,2,3])") << launch("", {});
    QTest::newRow("JSON number root is no document") << encode("5") << launch("ID_SCENARIO_UNKNOW", {});
    QTest::newRow("autoupdate string kept as given") << encode(R"({"property":{"autoupdate":"true"}})")
                                                     << launch("", object(R"({"autoupdate":"true"})"));
}

void TestLaunchMessage::parse()
{
    QFETCH(QString, message);
    QFETCH(QJsonObject, expected);
    QCOMPARE(parseLaunchMessage(message, false), expected);
}

void TestLaunchMessage::fromCompanion()
{
    // The second argument selects the companion as sender; event id and scenario come out as they
    // do without it.
    const QJsonObject launch = parseLaunchMessage(encode(R"({"scenario":"S","property":{"appname":"A"}})"), true);
    QCOMPARE(launch.value("from").toString(), QString("ID_TAVIXSOFTWAREUPDATE_COMPANION"));
    QCOMPARE(launch.value("eventid").toString(), QString("ID_TAVIXSOFTWAREUPDATE_CMD"));
    QCOMPARE(launch.value("scenario").toString(), QString("S"));
}

void TestLaunchMessage::hostileInput_data()
{
    QTest::addColumn<QString>("message");

    // The app name stands before 6291456 bytes of padding, so the reader has to get through a very
    // large value to reach the closing braces.
    QByteArray big = R"({"property":{"appname":"Big","pad":")";
    big += QByteArray(6 * 1024 * 1024, 'x');
    big += R"("}})";
    QTest::newRow("six megabytes of JSON") << encode(big);
    QTest::newRow("six megabytes of junk") << QString(6 * 1024 * 1024, QChar(0x00e9));
    QTest::newRow("invalid UTF-8") << encode(QByteArray("{\"property\":{\"appname\":\"\xff\xfe\xc3\"}}"));
    QTest::newRow("deep nesting") << encode(QByteArray(200000, '[') + QByteArray(200000, ']'));
    // Each brace is replaced by the opening of a one-key object, which gives 100000 levels around
    // the number 1. Qt's parser refuses such depth instead of recursing without end.
    QTest::newRow("deep object nesting")
        << encode("{\"property\":" + QByteArray(100000, '{').replace("{", "{\"a\":") + "1" + QByteArray(100000, '}') + "}");
    QTest::newRow("unterminated") << encode(R"({"property":{"appname":"Demo")");
    // The explicit length of 16 keeps the bytes after the NUL; without it the array would stop
    // there.
    QTest::newRow("NUL bytes") << encode(QByteArray("{\"property\"\0:{}}", 16));
    QTest::newRow("only separators") << QString("|||||");
}

void TestLaunchMessage::hostileInput()
{
    QFETCH(QString, message);
    const QJsonObject launch = parseLaunchMessage(message, false);
    QCOMPARE(launch.value("eventid").toString(), QString("ID_TAVIXSOFTWAREUPDATE_CMD"));
    QVERIFY(launch.value("property").isObject());
    const QString name = launchAppName(message);
    // Only three outcomes pass: no name, the complete name from the padded JSON, or a name whose
    // invalid bytes became replacement characters. "Demo" from the unterminated row would fail,
    // because a broken document must not be half used.
    QVERIFY(name.isEmpty() || name == "Big" || name.contains(QChar::ReplacementCharacter));
}

QTEST_GUILESS_MAIN(TestLaunchMessage)
#include "tst_launchmessage.moc"
