/*
 * Checks the codec that turns a JSON object into one line of Base64 text and back. The encoding
 * tests pin the exact bytes: indented JSON in UTF-8, then plain Base64. The decoding tests feed
 * hand-made texts, among them compact, broken-up and unreadable ones, and look at both output
 * values as well as the result. The round trip joins the two directions, so a change to the layout
 * on one side shows up there or in the fixed byte rows.
 */
#include "ipc/ipcmessagecodec.h"

#include <QJsonArray>
#include <QtTest>

class TestIpcMessageCodec : public QObject
{
    Q_OBJECT

private slots:
    void encodesIndentedUtf8Base64_data();
    void encodesIndentedUtf8Base64();
    void decode_data();
    void decode();
    void roundTrip_data();
    void roundTrip();
};

void TestIpcMessageCodec::encodesIndentedUtf8Base64_data()
{
    QTest::addColumn<QJsonObject>("message");
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("version request") << QJsonObject{{"eventid", "ID_Update_New_Version"},
                                                    {"property", QJsonObject{{"appname", "X"}, {"version", "1.0"}}}}
                                     << QByteArray("{\n"
                                                   "    \"eventid\": \"ID_Update_New_Version\",\n"
                                                   "    \"property\": {\n"
                                                   "        \"appname\": \"X\",\n"
                                                   "        \"version\": \"1.0\"\n"
                                                   "    }\n"
                                                   "}\n");
    // Keys come out in ascending order whatever order they were given in; non-ASCII text is UTF-8.
    QTest::newRow("keys sorted, UTF-8") << QJsonObject{{"zeta", "课堂"}, {"alpha", 2}}
                                        << QByteArray("{\n"
                                                      "    \"alpha\": 2,\n"
                                                      "    \"zeta\": \"\xe8\xaf\xbe\xe5\xa0\x82\"\n"
                                                      "}\n");
    // Even without members the text has its inner line break and a final one, four bytes in all.
    QTest::newRow("empty object") << QJsonObject() << QByteArray("{\n}\n");
}

// Compares the JSON text first, so a layout change is told apart from a Base64 one. The last
// comparison decodes with the option that gives up on a foreign character, so the text must
// consist of Base64 characters alone.
void TestIpcMessageCodec::encodesIndentedUtf8Base64()
{
    QFETCH(QJsonObject, message);
    QFETCH(QByteArray, json);

    QCOMPARE(IpcMessageCodec::jsonText(message), json);
    const QString text = IpcMessageCodec::encode(message);
    QCOMPARE(text, QString::fromLatin1(json.toBase64()));
    QCOMPARE(QByteArray::fromBase64(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors), json);
}

void TestIpcMessageCodec::decode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QJsonObject>("message");

    const QJsonObject progress{{"eventid", "ID_Server_Progress"}, {"progess", 40}};
    const QString wire = QString::fromLatin1(QJsonDocument(progress).toJson().toBase64());
    // Working from the back to the front keeps the positions still to come unchanged by what was
    // inserted before.
    QString broken = wire;
    for (int i = broken.size() - 4; i > 0; i -= 10)
        broken.insert(i, i % 20 ? QStringLiteral("\r\n") : QStringLiteral(" *"));

    QTest::newRow("indented") << wire << true << progress;
    QTest::newRow("compact") << QString::fromLatin1(QJsonDocument(progress).toJson(QJsonDocument::Compact).toBase64())
                             << true << progress;
    QTest::newRow("line breaks and stray characters skipped") << broken << true << progress;
    QTest::newRow("not JSON") << QString::fromLatin1(QByteArray("hello service").toBase64()) << false << QJsonObject();
    QTest::newRow("JSON cut short") << QString::fromLatin1(QByteArray("{\"eventid\": \"ID_Ch").toBase64()) << false
                                    << QJsonObject();
    QTest::newRow("empty text") << QString() << false << QJsonObject();
    // No character here belongs to the Base64 alphabet, so skipping them leaves no bytes, and no
    // bytes are not a JSON document.
    QTest::newRow("not Base64 of anything") << QStringLiteral("!!!!") << false << QJsonObject();
    // Success means that the text parsed as JSON, not that it held an object; a caller has to cope
    // with an empty object.
    QTest::newRow("array document reads as empty object")
        << QString::fromLatin1(QByteArray("[1, 2]").toBase64()) << true << QJsonObject();
    QTest::newRow("UTF-8 text") << QString::fromLatin1(QByteArray("{\"appname\": \"\xe8\xaf\xbe\"}").toBase64()) << true
                                << QJsonObject{{"appname", QStringLiteral("课")}};
}

void TestIpcMessageCodec::decode()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QJsonObject, message);

    // Both outputs start with marked contents, so a failed decode that clears or partly fills them
    // is noticed, and a successful one must replace what was there.
    QJsonObject decoded{{"left", "over"}};
    QString json = QStringLiteral("left over");
    QCOMPARE(IpcMessageCodec::decode(text, &decoded, &json), ok);
    if (ok) {
        QCOMPARE(decoded, message);
        // The second output is the JSON as it was sent, not a newly formatted copy: compact input
        // stays compact.
        QCOMPARE(json, QString::fromUtf8(QByteArray::fromBase64(text.toUtf8())));
    } else {
        // A text that does not parse leaves the caller's values alone.
        QCOMPARE(decoded, (QJsonObject{{"left", "over"}}));
        QCOMPARE(json, QStringLiteral("left over"));
    }
}

void TestIpcMessageCodec::roundTrip_data()
{
    QTest::addColumn<QJsonObject>("message");

    // The reference value is itself JSON text with quotes and line breaks, which must come back as
    // a string and not as a nested object.
    QTest::newRow("nested") << QJsonObject{{"eventid", "ID_update_To_Server"},
                                           {"property", QJsonObject{{"appname", "tools"},
                                                                    {"reference", "{\n    \"a\": 1\n}\n"},
                                                                    {"list", QJsonArray{1, "two", true}}}}};
    // Longer than one Base64 line of a mail encoder: still one line.
    QTest::newRow("long") << QJsonObject{{"eventid", QString(500, QLatin1Char('x'))}};
}

// Both line-end characters are ruled out because one message has to stay one line. The long row
// makes 522 bytes of JSON and 696 characters of Base64.
void TestIpcMessageCodec::roundTrip()
{
    QFETCH(QJsonObject, message);

    const QString text = IpcMessageCodec::encode(message);
    QVERIFY(!text.contains(QLatin1Char('\n')));
    QVERIFY(!text.contains(QLatin1Char('\r')));
    QJsonObject decoded;
    QString json;
    QVERIFY(IpcMessageCodec::decode(text, &decoded, &json));
    QCOMPARE(decoded, message);
    QCOMPARE(json.toUtf8(), IpcMessageCodec::jsonText(message));
}

// Needs no display: the macro creates a QCoreApplication only.
QTEST_GUILESS_MAIN(TestIpcMessageCodec)
#include "tst_ipcmessagecodec.moc"
