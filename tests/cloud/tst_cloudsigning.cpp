// Known-answer tests of the signing helpers. Every expected digest below was computed outside this
// program from the literal signature input written next to it.
#include "cloud/cloudsigning.h"

#include "testworld.h"

#include <QtTest>

using CloudSigning::Params;

namespace {
// Its decimal text is part of every resttime and time value hashed below, so changing it
// invalidates each literal digest computed over a signed map, though not the plain MD5 rows.
const qint64 kFixedTime = 1700000000;
}

// Each X_data() slot fills a table and QtTest then runs X() once per row, with init() before and
// cleanup() after every run. The rows share one piece of process-wide state, the clock behind
// CloudSigning::setClock(), which is why both hooks touch it.
class TestCloudSigning : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // The lambda reads a namespace constant and so needs no capture. With the clock pinned,
        // two runs of the same row hash the same input.
        CloudSigning::setClock([] { return kFixedTime; });
    }
    // A null clock returns the helpers to system time, as systemClockIsSecondsSinceEpoch() relies
    // on, so a pinned clock does not leak from one test into the next.
    void cleanup() { CloudSigning::setClock(nullptr); }

    void urlEncode_data();
    void urlEncode();
    void md5Hex_data();
    void md5Hex();
    void signRestParams_data();
    void signRestParams();
    void workedExampleQuery();
    void keysSortUpperCaseFirst();
    void signAuthcodeParams_data();
    void signAuthcodeParams();
    void buildForm_data();
    void buildForm();
    void systemClockIsSecondsSinceEpoch();
    void readCloudBaseUrl_data();
    void readCloudBaseUrl();
    void readCloudRestIdentity_data();
    void readCloudRestIdentity();
    void readClientSecret_data();
    void readClientSecret();
};

// The expected encoding is the form style: a space becomes "+" and "~" is escaped, whereas
// QUrl::toPercentEncoding() gives %20 and leaves "~" alone. Swapping in that function would change
// the digests as well as the text sent.
void TestCloudSigning::urlEncode_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("space tilde slash") << QStringLiteral("a b~c/d") << QStringLiteral("a+b%7Ec%2Fd");
    // Escaping works on UTF-8 bytes, not characters: U+00E9 is the two bytes C3 A9 and yields two
    // %XX groups, and the next row's letter yields three.
    QTest::newRow("two-byte letter") << QStringLiteral("é") << QStringLiteral("%C3%A9");
    QTest::newRow("three-byte letter") << QStringLiteral("中") << QStringLiteral("%E4%B8%AD");
    QTest::newRow("version unchanged") << QStringLiteral("1.0.3") << QStringLiteral("1.0.3");
    QTest::newRow("unreserved kept") << QStringLiteral("Az09-._") << QStringLiteral("Az09-._");
    QTest::newRow("reserved upper hex") << QStringLiteral("+&=?:#") << QStringLiteral("%2B%26%3D%3F%3A%23");
    // Encoding is not idempotent. The "%" turns into %25 and the digits stay, giving %2520, so a
    // value must pass through urlEncode() exactly once on its way to the server.
    QTest::newRow("percent itself") << QStringLiteral("%20") << QStringLiteral("%2520");
    QTest::newRow("control byte") << QStringLiteral("\t\n") << QStringLiteral("%09%0A");
    QTest::newRow("empty") << QString() << QString();
}

void TestCloudSigning::urlEncode()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(CloudSigning::urlEncode(value), expected);
}

// Digests are lower-case hex, and the comparison is case-sensitive. Empty text still has a full
// 32-digit digest rather than an empty result.
void TestCloudSigning::md5Hex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QString() << QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
    QTest::newRow("abc") << QStringLiteral("abc") << QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
    QTest::newRow("message digest") << QStringLiteral("message digest")
                                    << QStringLiteral("f96b697d7cb7938d525a2f31aaf161d0");
    // The text is hashed as UTF-8, here the two bytes C3 A9. Hashing the single Latin-1 byte E9
    // would give another digest, and only non-ASCII input reveals the difference.
    QTest::newRow("utf-8 bytes") << QStringLiteral("é") << QStringLiteral("66ddcd97cfdeabb2f6fb8a999b4bc76f");
}

void TestCloudSigning::md5Hex()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(CloudSigning::md5Hex(text), expected);
}

// The hashed input is the key=value pairs in key order, joined by "&", then one more "&" and the
// secret. The "&" before the secret stays even when the secret is empty. identityKey names the
// parameter that carries clientId, so the same routine serves both the sessionkey and the appname
// form.
void TestCloudSigning::signRestParams_data()
{
    // The order of the columns must match the order of the << values in each row. A plain string
    // literal in a row is stored as a QString, which is why the QString columns accept literals
    // without a wrapper.
    QTest::addColumn<Params>("params");
    QTest::addColumn<QString>("identityKey");
    QTest::addColumn<QString>("clientId");
    QTest::addColumn<QString>("secret");
    // The expected map is what goes on the wire: values already encoded, restauth added, and the
    // secret absent because it only enters the hash.
    QTest::addColumn<Params>("expected");

    // buildversion=1.0.3&productmodel=M&resttime=1700000000&sessionkey=phpclient&0a1b2c3d4e5f
    QTest::newRow("worked example") << Params{{"productmodel", "M"}, {"buildversion", "1.0.3"}} << "sessionkey"
                                    << "phpclient"
                                    << "0a1b2c3d4e5f"
                                    << Params{{"buildversion", "1.0.3"},
                                              {"productmodel", "M"},
                                              {"restauth", "ba4bcfa8899bfd794c204793984b51db"},
                                              {"resttime", "1700000000"},
                                              {"sessionkey", "phpclient"}};
    // appname=cls&resttime=1700000000&k3y
    QTest::newRow("empty map, appname") << Params{} << "appname"
                                        << "cls"
                                        << "k3y"
                                        << Params{{"appname", "cls"},
                                                  {"restauth", "85e59d4a0f72c46b32cb4acb42a4068c"},
                                                  {"resttime", "1700000000"}};
    // resttime=1700000000&sessionkey=pcclient& (no secret configured)
    QTest::newRow("empty map, empty secret") << Params{} << "sessionkey"
                                             << "pcclient" << QString()
                                             << Params{{"restauth", "f768868eaabe85018a78445f8665216a"},
                                                       {"resttime", "1700000000"},
                                                       {"sessionkey", "pcclient"}};
    // restauth=junk&resttime=1700000000&sessionkey=phpclient&s
    QTest::newRow("caller keys overwritten")
        << Params{{"resttime", "1"}, {"sessionkey", "intruder"}, {"restauth", "junk"}} << "sessionkey"
        << "phpclient"
        << "s"
        << Params{{"restauth", "5392efeaf897ae7c27ea9755811829e6"},
                  {"resttime", "1700000000"},
                  {"sessionkey", "phpclient"}};
    // q=a+b%7Ec%2Fd&resttime=1700000000&sessionkey=phpclient&s
    QTest::newRow("encoded value signed and sent") << Params{{"q", "a b~c/d"}} << "sessionkey"
                                                   << "phpclient"
                                                   << "s"
                                                   << Params{{"q", "a+b%7Ec%2Fd"},
                                                             {"restauth", "b9477ea4afaf96c2f02343659c15b70c"},
                                                             {"resttime", "1700000000"},
                                                             {"sessionkey", "phpclient"}};
}

void TestCloudSigning::signRestParams()
{
    QFETCH(Params, params);
    QFETCH(QString, identityKey);
    QFETCH(QString, clientId);
    QFETCH(QString, secret);
    QFETCH(Params, expected);
    // The copy lets the last line check that signing leaves the caller's map as it was. The added
    // and encoded values must appear in the returned map only, or signing the same map again would
    // encode its values twice.
    const Params original = params;
    QCOMPARE(CloudSigning::signRestParams(params, identityKey, clientId, secret), expected);
    QCOMPARE(params, original);
}

// Signing and query building are checked as a chain. buildQuery() takes the signed map as it
// stands, puts "?" in front and joins the pairs in key order, so restauth lands between
// productmodel and resttime although it was computed last.
void TestCloudSigning::workedExampleQuery()
{
    const Params signedParams = CloudSigning::signRestParams({{"productmodel", "M"}, {"buildversion", "1.0.3"}},
                                                             "sessionkey", "phpclient", "0a1b2c3d4e5f");
    QCOMPARE(CloudSigning::buildQuery(signedParams),
             QStringLiteral("?buildversion=1.0.3&productmodel=M&restauth=ba4bcfa8899bfd794c204793984b51db"
                            "&resttime=1700000000&sessionkey=phpclient"));
    // An empty map gives an empty string, not a lone "?", so the result can be appended to a URL
    // without a check.
    QCOMPARE(CloudSigning::buildQuery(Params{}), QString());
}

// Keys are ordered by character code, not alphabetically: "B" is 66 and "a" is 97, so B comes
// first. A case-insensitive or locale-aware sort would put a first and change the digest.
void TestCloudSigning::keysSortUpperCaseFirst()
{
    const Params signedParams = CloudSigning::signRestParams({{"a", "1"}, {"B", "2"}}, "sessionkey", "pcclient", "");
    // The input is spelled out and hashed here at run time, so a mismatch points at the order of
    // the keys or the joining. The final "&" is followed by the empty secret.
    const QString expectedInput = QStringLiteral("B=2&a=1&resttime=1700000000&sessionkey=pcclient&");
    QCOMPARE(signedParams.value("restauth"),
             QString::fromLatin1(QCryptographicHash::hash(expectedInput.toUtf8(), QCryptographicHash::Md5).toHex()));
    QVERIFY(CloudSigning::buildQuery(signedParams).startsWith(QStringLiteral("?B=2&a=1&restauth=")));
}

// This scheme hashes only dcode, time, accesstoken and the secret, in that order, and a missing
// part contributes nothing. Other parameters travel unsigned and unencoded: x keeps its space in
// the first row. A missing dcode is added to the result as an empty value, while a missing
// accesstoken is not added.
void TestCloudSigning::signAuthcodeParams_data()
{
    QTest::addColumn<Params>("params");
    QTest::addColumn<Params>("expected");
    const QString time = QStringLiteral("1700000000");
    // 1700000000 dorixsecret12345
    QTest::newRow("no dcode, no accesstoken")
        << Params{{"x", "a b"}}
        << Params{{"authcode", "8e3e29ab3db8c3a28c2561e858cb152a"}, {"dcode", ""}, {"time", time}, {"x", "a b"}};
    // D1 1700000000 tok dorixsecret12345
    QTest::newRow("dcode and accesstoken") << Params{{"dcode", "D1"}, {"accesstoken", "tok"}}
                                           << Params{{"accesstoken", "tok"},
                                                     {"authcode", "dae9ed8a99896d1d3b8d34a223d05649"},
                                                     {"dcode", "D1"},
                                                     {"time", time}};
    // D1 1700000000 dorixsecret12345
    QTest::newRow("dcode only") << Params{{"dcode", "D1"}}
                                << Params{{"authcode", "f44a9dd3b62224f97703befc6d1b5380"},
                                          {"dcode", "D1"},
                                          {"time", time}};
    // 1700000000 tok dorixsecret12345
    QTest::newRow("accesstoken only") << Params{{"accesstoken", "tok"}}
                                      << Params{{"accesstoken", "tok"},
                                                {"authcode", "204b2c02a326934d481efc091e6782a4"},
                                                {"dcode", ""},
                                                {"time", time}};
    // The digest equals that of the first row, which shows two things: the caller's 5 is replaced
    // before hashing, and the extra x of the first row has no part in the signature.
    QTest::newRow("caller time replaced")
        << Params{{"time", "5"}}
        << Params{{"authcode", "8e3e29ab3db8c3a28c2561e858cb152a"}, {"dcode", ""}, {"time", time}};
}

void TestCloudSigning::signAuthcodeParams()
{
    QFETCH(Params, params);
    QFETCH(Params, expected);
    // The secret is the same for all rows and is the tail of every hashed input, so changing this
    // literal means recomputing each authcode above.
    QCOMPARE(CloudSigning::signAuthcodeParams(params, QStringLiteral("dorixsecret12345")), expected);
}

void TestCloudSigning::buildForm_data()
{
    QTest::addColumn<Params>("params");
    QTest::addColumn<QByteArray>("expected");
    // The "restauth form" row calls signRestParams() while the table is being filled, when the
    // cleanup() of the preceding test has already restored system time. Without this call its
    // resttime would differ from the literal in the expected body.
    CloudSigning::setClock([] { return kFixedTime; }); // data rows are built before init()
    QTest::newRow("plain pairs in key order") << Params{{"b", "2"}, {"a", "1"}} << QByteArray("a=1&b=2");
    // buildForm() does not encode by itself: an unsigned value goes out as raw UTF-8 bytes.
    // Escaping is the job of the signing step, as the next row shows.
    QTest::newRow("non-ascii as utf-8 bytes") << Params{{"k", "é"}} << QByteArray("k=\xc3\xa9");
    // The value arrives as %C3%A9 and must stay so. A second encoding would send %25C3%25A9, which
    // no longer matches the text that was hashed.
    QTest::newRow("restauth form keeps %XX")
        << CloudSigning::signRestParams({{"k", "é"}}, "sessionkey", "pcclient", "")
        << QByteArray("k=%C3%A9&restauth=") +
               QCryptographicHash::hash("k=%C3%A9&resttime=1700000000&sessionkey=pcclient&", QCryptographicHash::Md5)
                   .toHex() +
               "&resttime=1700000000&sessionkey=pcclient";
    QTest::newRow("empty") << Params{} << QByteArray();
}

void TestCloudSigning::buildForm()
{
    QFETCH(Params, params);
    QFETCH(QByteArray, expected);
    QCOMPARE(CloudSigning::buildForm(params), expected);
}

void TestCloudSigning::systemClockIsSecondsSinceEpoch()
{
    // init() has just pinned the clock for this test too, so it has to be released before the real
    // time can be observed.
    CloudSigning::setClock(nullptr);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const Params signedParams = CloudSigning::signRestParams({}, "sessionkey", "pcclient", "");
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    const QString stamp = signedParams.value("resttime");
    // Both bounds are inclusive because the second may tick over between the calls. A stamp in
    // milliseconds would be about a thousand times too large and fail here.
    QVERIFY2(stamp.toLongLong() >= before && stamp.toLongLong() <= after, qPrintable(stamp));
    // Converting to a number and back must reproduce the text, which rules out leading zeros, a
    // sign, blanks or a fraction.
    QCOMPARE(QString::number(stamp.toLongLong()), stamp);
}

// The result ends in exactly one slash, so callers can append a relative path directly. An absent
// value stays empty instead of becoming "/", which lets a caller tell that nothing is configured.
void TestCloudSigning::readCloudBaseUrl_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("expected");
    QTest::newRow("slash appended") << QByteArray("[versionInformation]\ncloudHost=http://cloud.test/api\n")
                                    << QStringLiteral("http://cloud.test/api/");
    QTest::newRow("slash kept") << QByteArray("[versionInformation]\ncloudHost=http://cloud.test/\n")
                                << QStringLiteral("http://cloud.test/");
    // The file holds cloudRest while the test asks for cloudHost, so one key must not stand in for
    // the other.
    QTest::newRow("missing key stays empty") << QByteArray("[versionInformation]\ncloudRest=http://x/\n") << QString();
    QTest::newRow("missing file stays empty") << QByteArray() << QString();
}

void TestCloudSigning::readCloudBaseUrl()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, expected);
    TestWorld world;
    // The test is isNull(), not isEmpty(): the default-constructed array of the last row means
    // that no file is written at all, which differs from writing an empty one.
    if (!ini.isNull())
        world.writeFile(QStringLiteral("updater/version.ini"), ini);
    QCOMPARE(CloudSigning::readCloudBaseUrl(QStringLiteral("cloudHost")), expected);
}

// appKey supplies the secret and appName the client id, with projectName used when appName is
// empty. The first row sets both names to show which one takes precedence.
void TestCloudSigning::readCloudRestIdentity_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("clientId");
    QTest::newRow("appName wins") << QByteArray("[versionInformation]\ncloudRest=http://rest.test\nappKey=k1\n"
                                                "appName=Tavix Board\nprojectName=proj\n")
                                  << "http://rest.test/"
                                  << "k1"
                                  << "Tavix Board";
    QTest::newRow("projectName when appName empty")
        << QByteArray("[versionInformation]\ncloudRest=http://rest.test/\nappKey=k1\nappName=\nprojectName=proj\n")
        << "http://rest.test/"
        << "k1"
        << "proj";
    // The three bytes E7 B4 A2 must be read as UTF-8 and form the one character U+7D22. The row
    // also leaves out cloudRest and appKey, so base and secret are expected to be empty.
    QTest::newRow("utf-8 text") << QByteArray("[versionInformation]\nappName=\xe7\xb4\xa2\n") << QString() << QString()
                                << QStringLiteral("\u7d22");
}

void TestCloudSigning::readCloudRestIdentity()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, base);
    QFETCH(QString, secret);
    QFETCH(QString, clientId);
    TestWorld world;
    world.writeFile(QStringLiteral("updater/version.ini"), ini);
    // The non-empty start values show that both outputs are assigned even when a key is missing.
    // In the UTF-8 row, a reader that skipped the absent appKey would leave "stale" behind and
    // fail.
    QString readSecret = QStringLiteral("stale");
    QString readId = QStringLiteral("stale");
    QCOMPARE(CloudSigning::readCloudBaseUrl(QStringLiteral("cloudRest"), &readSecret, &readId), base);
    QCOMPARE(readSecret, secret);
    QCOMPARE(readId, clientId);
}

// The environment variable takes precedence over the [Secrets] group of the ini file. A secret
// stored under another client's key is not borrowed, and with no source the result is empty.
void TestCloudSigning::readClientSecret_data()
{
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("expected");
    QTest::newRow("environment wins") << QByteArray("fromenv") << QByteArray("[Secrets]\nphpclient=fromfile\n")
                                      << "fromenv";
    QTest::newRow("settings file") << QByteArray() << QByteArray("[Secrets]\nphpclient=fromfile\n") << "fromfile";
    QTest::newRow("other key only") << QByteArray() << QByteArray("[Secrets]\ndorix=x\n") << QString();
    QTest::newRow("nothing configured") << QByteArray() << QByteArray() << QString();
}

void TestCloudSigning::readClientSecret()
{
    QFETCH(QByteArray, environment);
    QFETCH(QByteArray, ini);
    QFETCH(QString, expected);
    TestWorld world;
    // The file is written for every row, so "nothing configured" reads an empty ini file, not a
    // missing one.
    world.writeFile(QStringLiteral("updater/version.ini"), ini);
    // An empty column means the variable must not exist. Removing it also keeps a value inherited
    // from the shell that starts the tests from deciding the file rows.
    if (environment.isEmpty())
        qunsetenv("TAVIX_SECRET_PHPCLIENT");
    else
        qputenv("TAVIX_SECRET_PHPCLIENT", environment);
    const QString secret = CloudSigning::readClientSecret("TAVIX_SECRET_PHPCLIENT", QStringLiteral("phpclient"));
    // The variable is removed before the comparison because a failing QCOMPARE returns from the
    // function at once and would leave it set for later rows.
    qunsetenv("TAVIX_SECRET_PHPCLIENT");
    QCOMPARE(secret, expected);
}

// A QCoreApplication is enough here, so the tests run without a display. The .moc include after it
// is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCloudSigning)
#include "tst_cloudsigning.moc"
