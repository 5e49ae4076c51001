// The REST client family against a loopback HTTP server: request shapes, signatures recomputed from what
// the server received, and the five outcome signals, each once per request.
#include "cloud/kelcloudactionstatistic.h"
#include "cloud/kelcloudcommmoninterface.h"
#include "cloud/kelcloudcommmonsyncinterface.h"
#include "cloud/kelclouddorixinterface.h"
#include "cloud/kelcloudphpinsideinterface.h"

#include "httptestserver.h"
#include "logcapture.h"
#include "testworld.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

#include <memory>

namespace {

// Every result signal of one client, in the order they arrived.
struct Outcomes
{
    // The spies keep each signal's arguments, while the lambdas append to one shared list, because
    // separate spies cannot tell which signal came first. The spies connect before the lambdas, so
    // once an entry shows up in order, the matching spy already holds the arguments. The lambdas
    // capture this without a context object, so their connections last as long as the client; no
    // signal may arrive once this object is gone.
    explicit Outcomes(KelCloudRestClient* client)
        : finish(client, &KelCloudRestClient::sglHttpRequestFinish)
        , authenticate(client, &KelCloudRestClient::sglHttpAuthenticateError)
        , requestError(client, &KelCloudRestClient::sglHttpRequestError)
        , connectError(client, &KelCloudRestClient::sglHttpConnectError)
        , timeout(client, &KelCloudRestClient::sglhttptimeout)
    {
        QObject::connect(client, &KelCloudRestClient::sglHttpRequestFinish, [this] { order << "finish"; });
        QObject::connect(client, &KelCloudRestClient::sglHttpAuthenticateError, [this] { order << "authenticate"; });
        QObject::connect(client, &KelCloudRestClient::sglHttpRequestError, [this] { order << "requestError"; });
        QObject::connect(client, &KelCloudRestClient::sglHttpConnectError, [this] { order << "connectError"; });
        QObject::connect(client, &KelCloudRestClient::sglhttptimeout, [this] { order << "timeout"; });
    }
    // Counts across all five signals, so comparing it with 1 also catches a second outcome of a
    // different kind.
    int total() const { return order.size(); }

    QSignalSpy finish;
    QSignalSpy authenticate;
    QSignalSpy requestError;
    QSignalSpy connectError;
    QSignalSpy timeout;
    QStringList order;
};

// The signature recomputed from the query or form the server received: every pair but "restauth", in the
// order sent, as "k=v&", then the secret.
QString recomputeRestauth(const QList<QPair<QByteArray, QByteArray>>& items, const QByteArray& secret)
{
    // With name=a+b, resttime=T, sessionkey=pcclient and the secret pc0secret123, the hashed text
    // is "name=a+b&resttime=T&sessionkey=pcclient&pc0secret123". The last '&' stays in front of
    // the secret, and values go in as they were received, not decoded back to "a b".
    QByteArray input;
    for (const auto& item : items) {
        if (item.first != "restauth")
            input += item.first + '=' + item.second + '&';
    }
    return QString::fromLatin1(QCryptographicHash::hash(input + secret, QCryptographicHash::Md5).toHex());
}

// Puts the form body behind a made-up "/?" target so that bodies and URLs go through the same
// parser. The signature and key checks can then treat POST and PUT like GET and DELETE.
QList<QPair<QByteArray, QByteArray>> formItems(const QByteArray& body)
{
    HttpTestRequest asQuery;
    asQuery.target = "/?" + body;
    return asQuery.queryItems();
}

// Returns the first match. A missing key and an empty value both come back as an empty array, so
// tests that care about presence compare keysOf() first.
QByteArray itemValue(const QList<QPair<QByteArray, QByteArray>>& items, const QByteArray& key)
{
    for (const auto& item : items) {
        if (item.first == key)
            return item.second;
    }
    return QByteArray();
}

// Keeps the order sent and any duplicates, so one comparison with a list proves which keys were
// sent, that no others were, and how they were sorted.
QStringList keysOf(const QList<QPair<QByteArray, QByteArray>>& items)
{
    QStringList keys;
    for (const auto& item : items)
        keys << QString::fromLatin1(item.first);
    return keys;
}

// Finds the manager through Qt's parent-child tree, so it relies on the client being the manager's
// direct or indirect parent. The result is null if there is none, and callers use it unchecked.
QNetworkAccessManager* managerOf(QObject* client)
{
    return client->findChild<QNetworkAccessManager*>();
}

} // namespace

// Every test function and data row gets its own world and server from init(). Clients are created
// inside the tests, after the settings and environment variables they depend on are in place.
class TestKelCloudRestClient : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init() before and cleanup() after each data row, not just once per test
    // function.
    void init();
    void cleanup();

    void outcomes_data();
    void outcomes();
    void markCarriesHostPath();
    void verbs_data();
    void verbs();
    void membersSignWithTheirIdentity_data();
    void membersSignWithTheirIdentity();
    void urlLogShowsSignatureNotSecret();
    void timeoutThenLateReply_data();
    void timeoutThenLateReply();
    void notAccessibleSkipsOneRequest_data();
    void notAccessibleSkipsOneRequest();
    void synchronousGet_data();
    void synchronousGet();
    void synchronousGetGivesUpAfterItsWait();
    void replySizeIsBounded_data();
    void replySizeIsBounded();

private:
    void writeConfig(const QByteArray& extra = QByteArray());

    std::unique_ptr<TestWorld> m_world;
    // A new server for each row means that requestCount() starts from zero and no queued reply is
    // left over from the row before.
    std::unique_ptr<HttpTestServer> m_server;
};

// The server has to exist before writeConfig(), which puts the server's URLs into the settings
// file. If the check fails, Qt Test does not run the test body.
void TestKelCloudRestClient::init()
{
    m_world = std::make_unique<TestWorld>();
    m_server = std::make_unique<HttpTestServer>();
    QVERIFY(m_server->isListening());
    writeConfig();
}

// Also runs after a failed test, so the next row starts from the same state either way.
void TestKelCloudRestClient::cleanup()
{
    m_server.reset();
    m_world.reset();
    // Environment variables belong to the whole process. verbs() sets TAVIX_SECRET_PCCLIENT, for
    // example, and a leftover value could take the place of the file secret that a later row
    // expects pcclient to sign with.
    for (const char* name : {"TAVIX_SECRET_PCCLIENT", "TAVIX_SECRET_PHPCLIENT", "TAVIX_SECRET_DORIX"})
        qunsetenv(name);
}

// The base address is the server root and cloudRest is its "rest" folder, so the request path
// shows which of the two a client used. The text in extra lands inside [versionInformation] until
// it opens a section of its own; keys for that section must therefore come first.
void TestKelCloudRestClient::writeConfig(const QByteArray& extra)
{
    m_world->writeFile(QStringLiteral("updater/version.ini"),
                       "[versionInformation]\ncloudHost=" + m_server->url().toUtf8() +
                           "\ncloudRest=" + m_server->url(QStringLiteral("rest")).toUtf8() + "\n" + extra);
}

// The code column is compared just for request errors and the object column just for finishes; in
// the other rows they are fillers. Code 0 marks an exchange that worked on the network level but
// brought no usable answer.
void TestKelCloudRestClient::outcomes_data()
{
    QTest::addColumn<HttpTestReply>("reply");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("code");
    QTest::addColumn<QJsonObject>("object");

    const QJsonObject answer{{"success", true}, {"data", QJsonObject{{"version", "2.0"}}}};
    QTest::newRow("200 object") << HttpTestReply::json(R"({"success":true,"data":{"version":"2.0"}})") << "finish" << 0
                                << answer;
    // An array with content is valid JSON and counts as a finish, but it cannot be passed on as an
    // object, so the receiver gets an empty one.
    QTest::newRow("200 array gives empty object") << HttpTestReply::json("[1,2]") << "finish" << 0 << QJsonObject();
    QTest::newRow("200 garbage") << HttpTestReply::json("<html>oops") << "requestError" << 0 << QJsonObject();
    // Valid JSON with nothing in it is no answer: "{}" and "[]" end as request errors, unlike
    // "[1,2]" above.
    QTest::newRow("200 empty object") << HttpTestReply::json("{}") << "requestError" << 0 << QJsonObject();
    QTest::newRow("200 empty array") << HttpTestReply::json("[]") << "requestError" << 0 << QJsonObject();
    QTest::newRow("200 empty body") << HttpTestReply::status(200) << "requestError" << 0 << QJsonObject();
    QTest::newRow("204") << HttpTestReply::status(204) << "requestError" << 0 << QJsonObject();
    // The target is a port where no server is expected. Following the redirect would end in a
    // network error with a code of its own, so the expected 0 shows that the 302 itself was the
    // result.
    QTest::newRow("302 not followed") << HttpTestReply::redirect("http://127.0.0.1:1/elsewhere") << "requestError" << 0
                                      << QJsonObject();
    // The status decides before the body does: even a body that says success ends as an
    // authentication error.
    QTest::newRow("401 whatever the body")
        << HttpTestReply::json(R"({"success":true})", 401) << "authenticate" << 0 << QJsonObject();
    QTest::newRow("500") << HttpTestReply::status(500, "boom") << "requestError"
                         << int(QNetworkReply::InternalServerError) << QJsonObject();
}

void TestKelCloudRestClient::outcomes()
{
    QFETCH(HttpTestReply, reply);
    QFETCH(QString, expected);
    QFETCH(int, code);
    QFETCH(QJsonObject, object);
    m_server->enqueueReply(reply);

    KelCloudPhpInsideInterface client;
    Outcomes outcomes(&client);
    // The call returns the full URL at once, before any reply. The query holds a signature that is
    // not known in advance, so just the part up to '?' is compared here.
    const QString url = client.httpGet({{"productmodel", "M"}}, "api/firewares/upwarenew", m_server->url());
    QVERIFY(url.startsWith(m_server->url(QStringLiteral("api/firewares/upwarenew?"))));

    // Runs the event loop until the first outcome arrives or the wait runs out; without it the
    // reply could not be delivered.
    QTRY_COMPARE(outcomes.total(), 1);
    QCOMPARE(outcomes.order, QStringList{expected});
    QCOMPARE(m_server->requestCount(), 1);
    if (expected == QLatin1String("finish")) {
        QCOMPARE(outcomes.finish.at(0).at(0).toString(), QStringLiteral("api/firewares/upwarenew"));
        QCOMPARE(outcomes.finish.at(0).at(1).toJsonObject(), object);
        // The signal carries the same string that httpGet() returned, signature included, so a
        // caller can match a reply to its request.
        QCOMPARE(outcomes.finish.at(0).at(2).toString(), url);
    } else if (expected == QLatin1String("requestError")) {
        QCOMPARE(outcomes.requestError.at(0).at(0).toString(), QStringLiteral("api/firewares/upwarenew"));
        QCOMPARE(outcomes.requestError.at(0).at(1).toInt(), code);
        QCOMPARE(outcomes.requestError.at(0).at(2).toString(), url);
    }
}

void TestKelCloudRestClient::markCarriesHostPath()
{
    m_server->setDefaultReply(HttpTestReply::json(R"({"ok":1})"));
    KelCloudPhpInsideInterface client;
    Outcomes outcomes(&client);
    client.httpGet({}, "api/x%20y", m_server->url(QStringLiteral("prefix")));
    QTRY_COMPARE(outcomes.finish.count(), 1);
    // On the wire the path keeps its escape, while the mark is the decoded path without the
    // leading slash: "/prefix/api/x%20y" becomes "prefix/api/x y". The host's own folder is part
    // of both.
    QCOMPARE(m_server->lastRequest().path(), QByteArray("/prefix/api/x%20y"));
    QCOMPARE(outcomes.finish.at(0).at(0).toString(), QStringLiteral("prefix/api/x y"));

    // A host nobody listens on: no status at all, reported as a request error with the network code.
    HttpTestServer closed;
    // The URL is read while the server still listens, since it contains the port. Closing the
    // server then leaves an address that refuses connections.
    const QString closedUrl = closed.url();
    closed.close();
    client.httpGet({}, "api/firewares/upwarenew", closedUrl);
    QTRY_COMPARE(outcomes.requestError.count(), 1);
    QCOMPARE(outcomes.requestError.at(0).at(0).toString(), QStringLiteral("api/firewares/upwarenew"));
    QCOMPARE(outcomes.requestError.at(0).at(1).toInt(), int(QNetworkReply::ConnectionRefusedError));
    // The earlier finish plus this one error: a refused connection does not raise connectError as
    // well.
    QCOMPARE(outcomes.total(), 2);
}

// Each verb runs once against the configured base address and once against an explicit host. Both
// lead to the same server, so the two rows of a verb expect the same request and the same mark.
void TestKelCloudRestClient::verbs_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<bool>("explicitHost");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<bool>("formBody");
    QTest::newRow("GET base") << "GET" << false << QByteArray("GET") << QByteArray("/items") << "items" << false;
    QTest::newRow("GET host") << "GET" << true << QByteArray("GET") << QByteArray("/items") << "items" << false;
    QTest::newRow("POST base") << "POST" << false << QByteArray("POST") << QByteArray("/items") << "items" << true;
    QTest::newRow("POST host") << "POST" << true << QByteArray("POST") << QByteArray("/items") << "items" << true;
    // The id is sent as the last path segment, "/items/42", but the mark stays "items", so replies
    // for different ids share one mark.
    QTest::newRow("PUT base, id dropped from mark")
        << "PUT" << false << QByteArray("PUT") << QByteArray("/items/42") << "items" << true;
    QTest::newRow("PUT host") << "PUT" << true << QByteArray("PUT") << QByteArray("/items/42") << "items" << true;
    QTest::newRow("DELETE base") << "DELETE" << false << QByteArray("DELETE") << QByteArray("/items") << "items"
                                 << false;
    QTest::newRow("DELETE host") << "DELETE" << true << QByteArray("DELETE") << QByteArray("/items") << "items"
                                 << false;
}

void TestKelCloudRestClient::verbs()
{
    QFETCH(QString, verb);
    QFETCH(bool, explicitHost);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QString, mark);
    QFETCH(bool, formBody);
    // A known secret is set before the client is built, so that the test can recompute the
    // signature from what the server received.
    qputenv("TAVIX_SECRET_PCCLIENT", "pc0secret123");
    m_server->setDefaultReply(HttpTestReply::json(R"({"done":true})"));

    KelCloudCommmonInterface client;
    Outcomes outcomes(&client);
    const QMap<QString, QString> params{{"name", "a b"}};
    const QString host = m_server->url();
    QString url;
    if (verb == QLatin1String("GET"))
        url = explicitHost ? client.httpGet(params, "items", host) : client.httpGet(params, "items");
    else if (verb == QLatin1String("POST"))
        url = explicitHost ? client.httpPost(params, "items", host) : client.httpPost(params, "items");
    else if (verb == QLatin1String("PUT"))
        url = explicitHost ? client.httpPut(params, "items", "42", host) : client.httpPut(params, "items", "42");
    else
        url = explicitHost ? client.httpDelete(params, "items", host) : client.httpDelete(params, "items");

    QTRY_COMPARE(outcomes.total(), 1);
    QCOMPARE(outcomes.order, QStringList{"finish"});
    QCOMPARE(outcomes.finish.at(0).at(0).toString(), mark);
    const HttpTestRequest request = m_server->lastRequest();
    QCOMPARE(request.method, method);
    QCOMPARE(request.path(), path);
    const auto items = formBody ? formItems(request.body) : request.queryItems();
    // Parameters travel in one place: for POST and PUT the query must be empty, for GET and DELETE
    // it must not be.
    QCOMPARE(formBody, request.query().isEmpty());
    if (formBody)
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    // The signing keys are merged into the caller's parameters in ascending order instead of being
    // appended. The order matters because the signature is computed over the pairs as sent.
    QCOMPARE(keysOf(items), (QStringList{"name", "restauth", "resttime", "sessionkey"}));
    // The space in "a b" is sent as '+' in a query and in a form body alike, and the signature
    // covers this encoded form.
    QCOMPARE(itemValue(items, "name"), QByteArray("a+b"));
    QCOMPARE(itemValue(items, "sessionkey"), QByteArray("pcclient"));
    QCOMPARE(QString::fromLatin1(itemValue(items, "restauth")), recomputeRestauth(items, "pc0secret123"));
    QCOMPARE(outcomes.finish.at(0).at(2).toString(), url);
}

// Each row pairs a client with the place its secret comes from. The identity is empty for dorix
// because that branch of the test does not look at it.
void TestKelCloudRestClient::membersSignWithTheirIdentity_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QByteArray>("expectedPath");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QByteArray>("identity");
    QTest::addColumn<QByteArray>("secret");
    // The settings file written by the test also holds a phpclient entry with a different value,
    // so this row passes only if the environment variable wins over the file.
    QTest::newRow("phpclient from environment")
        << "php" << QByteArray("/status") << QStringList{"restauth", "resttime", "sessionkey"}
        << QByteArray("phpclient") << QByteArray("0a1b2c3d4e5f");
    QTest::newRow("pcclient from settings file")
        << "pc" << QByteArray("/status") << QStringList{"restauth", "resttime", "sessionkey"} << QByteArray("pcclient")
        << QByteArray("filesecret99");
    // This client differs in three ways: it uses the cloudRest address, hence "/rest/status", it
    // names itself with appname instead of sessionkey, and it signs with appKey. The '+' is the
    // encoded space of "Tavix Board".
    QTest::newRow("statistic from cloudRest")
        << "statistic" << QByteArray("/rest/status") << QStringList{"appname", "restauth", "resttime"}
        << QByteArray("Tavix+Board") << QByteArray("appkey77");
    QTest::newRow("dorix authcode") << "dorix" << QByteArray("/status") << QStringList{"authcode", "dcode", "time"}
                                    << QByteArray() << QByteArray("dorixsecret12345");
}

void TestKelCloudRestClient::membersSignWithTheirIdentity()
{
    QFETCH(QString, member);
    QFETCH(QByteArray, expectedPath);
    QFETCH(QStringList, keys);
    QFETCH(QByteArray, identity);
    QFETCH(QByteArray, secret);
    qputenv("TAVIX_SECRET_PHPCLIENT", "0a1b2c3d4e5f");
    // The first two keys continue the [versionInformation] section that writeConfig() opened; the
    // secrets follow in a section of their own. This must happen before the client below is
    // created.
    writeConfig("appKey=appkey77\nappName=Tavix Board\n"
                "[Secrets]\npcclient=filesecret99\ndorix=dorixsecret12345\nphpclient=notthisone\n");
    m_server->setDefaultReply(HttpTestReply::json(R"({"ok":true})"));

    // All four clients are driven through their common base with the same call, so any difference
    // in the request comes from the member itself.
    std::unique_ptr<KelCloudAsyncRestClient> client;
    if (member == QLatin1String("php"))
        client = std::make_unique<KelCloudPhpInsideInterface>();
    else if (member == QLatin1String("pc"))
        client = std::make_unique<KelCloudCommmonInterface>();
    else if (member == QLatin1String("statistic"))
        client = std::make_unique<KelCloudActionStatistic>();
    else
        client = std::make_unique<KelCloudDorixInterface>();
    Outcomes outcomes(client.get());
    client->httpGet({}, "status");
    QTRY_COMPARE(outcomes.total(), 1);
    QCOMPARE(outcomes.order, QStringList{"finish"});

    const HttpTestRequest request = m_server->lastRequest();
    QCOMPARE(request.path(), expectedPath);
    const auto items = request.queryItems();
    QCOMPARE(keysOf(items), keys);
    if (member == QLatin1String("dorix")) {
        // This signature has no key names and no separators: for dcode "D" and time "T" the hashed
        // text is "DT" followed by the secret.
        const QByteArray input = itemValue(items, "dcode") + itemValue(items, "time") + secret;
        QCOMPARE(itemValue(items, "authcode"), QCryptographicHash::hash(input, QCryptographicHash::Md5).toHex());
    } else {
        QCOMPARE(itemValue(items, keys.contains("appname") ? "appname" : "sessionkey"), identity);
        QCOMPARE(QString::fromLatin1(itemValue(items, "restauth")), recomputeRestauth(items, secret));
    }
}

namespace {
// A Qt message handler is a plain function and cannot capture a variable, so the target list is
// reached through this pointer. While it is null, messages are dropped.
QStringList* g_capturedLog = nullptr;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (g_capturedLog)
        g_capturedLog->append(message);
}
} // namespace

void TestKelCloudRestClient::urlLogShowsSignatureNotSecret()
{
    qputenv("TAVIX_SECRET_PHPCLIENT", "0a1b2c3d4e5f");
    m_server->setDefaultReply(HttpTestReply::json(R"({"success":true})"));
    QStringList log;
    g_capturedLog = &log;
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    QString url;
    {
        // The client lives in its own scope so that it is destroyed while the handler is still
        // installed; anything it logs on the way out is checked too.
        KelCloudPhpInsideInterface client;
        Outcomes outcomes(&client);
        url = client.httpGet({{"productmodel", "M"}}, "api/firewares/upwarenew", m_server->url());
        QTRY_COMPARE(outcomes.finish.count(), 1);
    }
    // The previous handler comes back before the checks, so that their failure messages are
    // printed normally and not added to the list being examined.
    qInstallMessageHandler(previous);
    g_capturedLog = nullptr;

    const QString joined = log.join(QLatin1Char('\n'));
    QVERIFY2(!joined.contains(QLatin1String("0a1b2c3d4e5f")), qPrintable(joined));
    const QString restauth = QString::fromLatin1(itemValue(m_server->lastRequest().queryItems(), "restauth"));
    const QStringList urlLines = log.filter(QLatin1String("geturl"));
    // Exactly one line may show the URL. It contains the signature, which is sent openly anyway,
    // while the check above keeps the secret out of the whole log.
    QCOMPARE(urlLines.size(), 1);
    QVERIFY2(urlLines.first().startsWith(QLatin1String("KelCloudPhpInsideInterface::httpGet geturl")),
             qPrintable(urlLines.first()));
    QVERIFY(urlLines.first().contains(restauth));
    // The whole conversation as logged: URL, accessibility by its enumerator, status, finish.
    const QStringList lines = log.filter(QRegularExpression(QStringLiteral("^KelCloudPhpInsideInterface")));
    // The prefix filter leaves out messages from Qt and other classes, so the count covers this
    // client's own lines; an added or removed log line in the client changes it.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), QStringLiteral("KelCloudPhpInsideInterface::httpGet geturl \"%1\"").arg(url));
    // Which of the two accessibility values is reported depends on the Qt build and the platform,
    // so either one is accepted.
    QVERIFY2(QRegularExpression(QStringLiteral("^KelCloudPhpInsideInterface::httpGet "
                                               "QNetworkAccessManager::(UnknownAccessibility|Accessible)$"))
                 .match(lines.at(1))
                 .hasMatch(),
             qPrintable(lines.at(1)));
    QCOMPARE(lines.at(2), QStringLiteral("KelCloudPhpInsideInterface::sltFinish statusCode: QVariant(int, 200)"));
    QCOMPARE(lines.at(3), QStringLiteral("KelCloudPhpInsideInterface emit sglHttpRequestFinish"));
}

void TestKelCloudRestClient::timeoutThenLateReply_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<bool>("explicitHost");
    QTest::addColumn<QString>("verb");
    QTest::newRow("php GET with host") << "php" << true << "GET";
    QTest::newRow("pc GET base") << "pc" << false << "GET";
    QTest::newRow("pc POST base") << "pc" << false << "POST";
}

// A timeout is a notice and not an end: the request stays open, and its reply is still delivered
// as a finish afterwards.
void TestKelCloudRestClient::timeoutThenLateReply()
{
    QFETCH(QString, member);
    QFETCH(bool, explicitHost);
    QFETCH(QString, verb);
    // The reply comes after 1500 ms and the timeout is 100 ms, which leaves a wide gap so that the
    // order holds on a slow machine, yet both fit into the wait below.
    m_server->enqueueReply(HttpTestReply::json(R"({"late":true})").after(1500));
    std::unique_ptr<KelCloudAsyncRestClient> client;
    if (member == QLatin1String("php"))
        client = std::make_unique<KelCloudPhpInsideInterface>();
    else
        client = std::make_unique<KelCloudCommmonInterface>();
    client->setReplyTimeout(100);
    Outcomes outcomes(client.get());
    if (verb == QLatin1String("POST"))
        client->httpPost({}, "api/firewares/upwarenew");
    else if (explicitHost)
        client->httpGet({}, "api/firewares/upwarenew", m_server->url());
    else
        client->httpGet({}, "api/firewares/upwarenew");

    QTRY_COMPARE(outcomes.total(), 2);
    QCOMPARE(outcomes.order, (QStringList{"timeout", "finish"}));
    QCOMPARE(outcomes.finish.at(0).at(1).toJsonObject(), (QJsonObject{{"late", true}}));
    // The timeout must not send the request a second time.
    QCOMPARE(m_server->requestCount(), 1);
}

// The explicitHost column matters for GET alone: in the test, POST uses the base address and
// DELETE an explicit host whatever the column says.
void TestKelCloudRestClient::notAccessibleSkipsOneRequest_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<bool>("explicitHost");
    QTest::newRow("GET base") << "GET" << false;
    QTest::newRow("php GET with host") << "GET" << true;
    QTest::newRow("POST base") << "POST" << false;
    QTest::newRow("DELETE host") << "DELETE" << true;
}

void TestKelCloudRestClient::notAccessibleSkipsOneRequest()
{
    QFETCH(QString, verb);
    QFETCH(bool, explicitHost);
    m_server->setDefaultReply(HttpTestReply::json(R"({"ok":true})"));
    KelCloudPhpInsideInterface client;
    Outcomes outcomes(&client);
    // The same request is sent twice, so the two outcomes can differ only through the network
    // state and not through the arguments.
    auto send = [&] {
        if (verb == QLatin1String("POST"))
            client.httpPost({}, "items");
        else if (verb == QLatin1String("DELETE"))
            client.httpDelete({}, "items", m_server->url());
        else if (explicitHost)
            client.httpGet({}, "items", m_server->url());
        else
            client.httpGet({}, "items");
    };

    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    managerOf(&client)->setNetworkAccessible(QNetworkAccessManager::NotAccessible);
    // The setting is read back because some Qt builds do not take it over. There the situation
    // cannot be produced, and the test is skipped rather than failed.
    if (managerOf(&client)->networkAccessible() != QNetworkAccessManager::NotAccessible)
        QSKIP("this Qt build cannot report the network as not accessible");
    QT_WARNING_POP

    send();
    // No event loop runs between the call and this check, so connectError must be emitted from
    // within the call itself.
    QCOMPARE(outcomes.order, QStringList{"connectError"});
    send();
    // The test does not set the network back to accessible, yet the second request gets through:
    // the refusal lasts for one request.
    QTRY_COMPARE(outcomes.total(), 2);
    QCOMPARE(outcomes.order, (QStringList{"connectError", "finish"}));
    // Of the two sends just the second one reached the server.
    QCOMPARE(m_server->requestCount(), 1);
}

// The log column lists the client's lines in full. The status line is expected in every row, the
// second line just where an object could be parsed from the body.
void TestKelCloudRestClient::synchronousGet_data()
{
    QTest::addColumn<HttpTestReply>("reply");
    QTest::addColumn<bool>("explicitHost");
    QTest::addColumn<QJsonObject>("expected");
    QTest::addColumn<QStringList>("log");
    const QString status = QStringLiteral("KelCloudCommmonSyncInterface::sltFinish statusCode: QVariant(int, %1)");
    const QString answer = QStringLiteral("KelCloudCommmonSyncInterface::sltFinish jsonObj: QJsonObject({\"a\":1})");
    QTest::newRow("answer, host") << HttpTestReply::json(R"({"a":1})") << true << QJsonObject{{"a", 1}}
                                  << QStringList{status.arg(200), answer};
    QTest::newRow("answer, base url") << HttpTestReply::json(R"({"a":1})") << false << QJsonObject{{"a", 1}}
                                      << QStringList{status.arg(200), answer};
    QTest::newRow("garbage") << HttpTestReply::json("not json") << true << QJsonObject()
                             << QStringList{status.arg(200)};
    QTest::newRow("401") << HttpTestReply::status(401) << true << QJsonObject() << QStringList{status.arg(401)};
    QTest::newRow("500") << HttpTestReply::status(500) << false << QJsonObject() << QStringList{status.arg(500)};
}

void TestKelCloudRestClient::synchronousGet()
{
    QFETCH(HttpTestReply, reply);
    QFETCH(bool, explicitHost);
    QFETCH(QJsonObject, expected);
    QFETCH(QStringList, log);
    m_server->enqueueReply(reply);
    KelCloudCommmonSyncInterface client;
    Outcomes outcomes(&client);
    // Capturing starts after the client is built, so the comparison covers the request and not the
    // constructor.
    LogCapture capture;
    const QJsonObject answer =
        explicitHost ? client.httpGet({{"k", "v"}}, "sync", m_server->url()) : client.httpGet({{"k", "v"}}, "sync");
    QCOMPARE(answer, expected);
    QCOMPARE(capture.linesStartingWith(QStringLiteral("KelCloudCommmonSyncInterface")), log);
    QCOMPARE(m_server->requestCount(), 1);
    QCOMPARE(keysOf(m_server->lastRequest().queryItems()), (QStringList{"k", "restauth", "resttime", "sessionkey"}));
    // Signals that were queued during the call would arrive only now; without this step the zero
    // below could pass too early.
    QCoreApplication::processEvents();
    QCOMPARE(outcomes.total(), 0); // the synchronous member answers by its return value only
}

// No timeout is set here, so the test takes as long as the client's own built-in wait.
void TestKelCloudRestClient::synchronousGetGivesUpAfterItsWait()
{
    m_server->enqueueReply(HttpTestReply::never());
    KelCloudCommmonSyncInterface client;
    {
        // This capture ends with its scope, so the lines of the second request do not mix with
        // those of the abandoned one.
        LogCapture log;
        QCOMPARE(client.httpGet({}, "slow", m_server->url()), QJsonObject());
        // The reply that did not finish in time still gets its status line, with no status.
        QCOMPARE(log.linesStartingWith(QStringLiteral("KelCloudCommmonSyncInterface")),
                 QStringList{QStringLiteral("KelCloudCommmonSyncInterface::sltFinish statusCode: QVariant(Invalid)")});
    }
    QCOMPARE(m_server->requestCount(), 1);
    // The next request is independent of the abandoned one.
    m_server->enqueueReply(HttpTestReply::json(R"({"next":true})"));
    // Using the same client again shows that giving up leaves nothing behind that blocks or
    // answers the next call.
    QCOMPARE(client.httpGet({}, "fast", m_server->url()), (QJsonObject{{"next", true}}));
}

// A JSON object body of exactly `bytes` bytes.
static QByteArray bodyOfSize(qint64 bytes)
{
    // The wrapping takes 8 bytes, 6 before the text and 2 after it, so a size of 10 gives two 'x'.
    // The size must be at least 8.
    return "{\"a\":\"" + QByteArray(int(bytes - 8), 'x') + "\"}";
}

// A reply body above 16 MiB is not read into memory: the reply is aborted and ends as a request error
// (the synchronous member returns its empty object).
void TestKelCloudRestClient::replySizeIsBounded_data()
{
    QTest::addColumn<bool>("synchronous");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("accepted");
    // The limit itself is still accepted: the pair of rows at limit and limit + 1 pins the
    // comparison to "greater than". The sizes follow the client's constant, so changing it needs
    // no change here.
    const qint64 limit = KelCloudRestClient::kMaxReplyBytes;
    QTest::newRow("asynchronous, at the limit") << false << limit << true;
    QTest::newRow("asynchronous, one byte above") << false << limit + 1 << false;
    QTest::newRow("asynchronous, far above") << false << 3 * limit << false;
    QTest::newRow("synchronous, one byte above") << true << limit + 1 << false;
}

void TestKelCloudRestClient::replySizeIsBounded()
{
    QFETCH(bool, synchronous);
    QFETCH(qint64, bytes);
    QFETCH(bool, accepted);
    m_server->enqueueReply(HttpTestReply::json(bodyOfSize(bytes)));

    if (synchronous) {
        KelCloudCommmonSyncInterface client;
        const QJsonObject answer = client.httpGet({}, "big", m_server->url());
        // The text is 8 bytes shorter than the body, so its length proves that the body arrived
        // whole. A refused reply gives an empty object, where the missing value reads as an empty
        // string of length 0.
        QCOMPARE(answer.value("a").toString().size(), accepted ? int(bytes - 8) : 0);
        return;
    }
    KelCloudPhpInsideInterface client;
    Outcomes outcomes(&client);
    client.httpGet({}, "api/firewares/upwarenew", m_server->url());
    // Large bodies have to be sent, received and parsed, so this wait is longer than the default.
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.total(), 1, 30000);
    if (accepted) {
        QCOMPARE(outcomes.order, QStringList{"finish"});
        QCOMPARE(outcomes.finish.at(0).at(1).toJsonObject().value("a").toString().size(), int(bytes - 8));
    } else {
        QCOMPARE(outcomes.order, QStringList{"requestError"});
        QCOMPARE(outcomes.requestError.at(0).at(0).toString(), QStringLiteral("api/firewares/upwarenew"));
        // Aborting a reply makes Qt report it as cancelled, which is how this case differs from an
        // unusable body with code 0.
        QCOMPARE(outcomes.requestError.at(0).at(1).toInt(), int(QNetworkReply::OperationCanceledError));
    }
    // Gives a second signal time to appear, so that one aborted reply is shown to produce one
    // outcome.
    QTest::qWait(50);
    QCOMPARE(outcomes.total(), 1);
}

// Runs the tests with an event loop, which the network classes need, but without a GUI.
QTEST_GUILESS_MAIN(TestKelCloudRestClient)
#include "tst_kelcloudrestclient.moc"
