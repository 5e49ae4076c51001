// The cloud facade against a loopback cloud: which client each selector reaches, base URL or explicit host,
// the id of a PUT, the synchronous GET, and every result re-emitted once.
#include "cloud/kelcloudcommon.h"
#include "cloud/kelcloudrestclient.h"

#include "httptestserver.h"
#include "testworld.h"

#include <QtTest>

#include <memory>

namespace {

// Records all five result signals of one facade. Create it before sending a request, since a
// QSignalSpy sees only what is emitted after its construction, and declare it after the facade so
// that it is destroyed first.
struct FacadeResults
{
    explicit FacadeResults(KelCloudCommon* facade)
        : finish(facade, &KelCloudCommon::sglHttpRequestFinish)
        , authenticate(facade, &KelCloudCommon::sglHttpAuthenticateError)
        , requestError(facade, &KelCloudCommon::sglHttpRequestError)
        , connectError(facade, &KelCloudCommon::sglHttpConnectError)
        , timeout(facade, &KelCloudCommon::sglhttptimeout)
    {}
    // Summing every channel lets a test catch a result that is reported twice through different
    // signals, for instance once as finished and once as an error.
    int total() const
    {
        return finish.count() + authenticate.count() + requestError.count() + connectError.count() + timeout.count();
    }

    QSignalSpy finish;
    QSignalSpy authenticate;
    QSignalSpy requestError;
    QSignalSpy connectError;
    QSignalSpy timeout;
};

// The first match wins if a key is repeated. An absent key and a key with an empty value look
// alike to the callers, which only test isEmpty().
QByteArray itemValue(const QList<QPair<QByteArray, QByteArray>>& items, const QByteArray& key)
{
    for (const auto& item : items) {
        if (item.first == key)
            return item.second;
    }
    return QByteArray();
}

// What identifies the client that sent a request: its identity pair, or "authcode" for the authcode member.
QString signerOf(const HttpTestRequest& request)
{
    // The signature may travel in the query or in a form body. When the query is empty, the body
    // is placed behind "/?" in a temporary request, so the same queryItems() parser handles both.
    auto items = request.queryItems();
    if (items.isEmpty()) {
        HttpTestRequest form;
        form.target = "/?" + request.body;
        items = form.queryItems();
    }
    // The order of the checks decides the answer, with sessionkey as the fallback. A request with
    // no identity at all yields "sessionkey=" with nothing after it, which matches no expected
    // signer and fails the row.
    if (!itemValue(items, "authcode").isEmpty())
        return QStringLiteral("authcode");
    if (!itemValue(items, "appname").isEmpty())
        return QStringLiteral("appname=") + QString::fromLatin1(itemValue(items, "appname"));
    return QStringLiteral("sessionkey=") + QString::fromLatin1(itemValue(items, "sessionkey"));
}

} // namespace

class TestKelCloudCommon : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void routing_data();
    void routing();
    void unknownSelectorDoesNothing_data();
    void unknownSelectorDoesNothing();
    void synchronousGet_data();
    void synchronousGet();
    void errorsAreReemittedOnce_data();
    void errorsAreReemittedOnce();
    void metaCast();

private:
    // Both are rebuilt for every row, so request counts start at zero and no configuration carries
    // over. cleanup() releases them in the reverse order of their creation.
    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<HttpTestServer> m_server;
};

void TestKelCloudCommon::init()
{
    m_world = std::make_unique<TestWorld>();
    m_server = std::make_unique<HttpTestServer>();
    // A failing QVERIFY returns from init() here, before the URLs of a server that does not listen
    // are written into the ini file.
    QVERIFY(m_server->isListening());
    m_server->setDefaultReply(HttpTestReply::json(R"({"ok":true})"));
    // The server has to exist first because its URLs go into this file. The two settings point at
    // the same server under different prefixes, so the path of a request, /base or /rest, reveals
    // which setting was used. Classroom is the id that selector 1 must sign with.
    m_world->writeFile(QStringLiteral("updater/version.ini"),
                       "[versionInformation]\ncloudHost=" + m_server->url(QStringLiteral("base")).toUtf8() +
                           "\ncloudRest=" + m_server->url(QStringLiteral("rest")).toUtf8() + "\nappName=Classroom\n");
}

void TestKelCloudCommon::cleanup()
{
    m_server.reset();
    m_world.reset();
}

// Selectors 0 and 3 sign with sessionkey (pcclient and phpclient), 1 with the appname from the ini
// file, and 2 with authcode. Without a host, 1 goes to cloudRest and the others to cloudHost; an
// explicit host replaces that base but not the signer. The mark is the first argument of the
// finish signal: the last part of the base, then the path.
void TestKelCloudCommon::routing_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<int>("interfaceType");
    QTest::addColumn<bool>("explicitHost");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("signer");
    QTest::addColumn<QString>("mark");

    QTest::newRow("GET 0, base") << "GET" << 0 << false << QByteArray("GET") << QByteArray("/base/items")
                                 << "sessionkey=pcclient"
                                 << "base/items";
    QTest::newRow("GET 1, base") << "GET" << 1 << false << QByteArray("GET") << QByteArray("/rest/items")
                                 << "appname=Classroom"
                                 << "rest/items";
    QTest::newRow("GET 2, host") << "GET" << 2 << true << QByteArray("GET") << QByteArray("/host/items") << "authcode"
                                 << "host/items";
    QTest::newRow("GET 3, base") << "GET" << 3 << false << QByteArray("GET") << QByteArray("/base/items")
                                 << "sessionkey=phpclient"
                                 << "base/items";
    QTest::newRow("GET 3, host") << "GET" << 3 << true << QByteArray("GET") << QByteArray("/host/items")
                                 << "sessionkey=phpclient"
                                 << "host/items";
    QTest::newRow("POST 0, host") << "POST" << 0 << true << QByteArray("POST") << QByteArray("/host/items")
                                  << "sessionkey=pcclient"
                                  << "host/items";
    QTest::newRow("POST 1, base") << "POST" << 1 << false << QByteArray("POST") << QByteArray("/rest/items")
                                  << "appname=Classroom"
                                  << "rest/items";
    QTest::newRow("DELETE 2, base") << "DELETE" << 2 << false << QByteArray("DELETE") << QByteArray("/base/items")
                                    << "authcode"
                                    << "base/items";
    // The id goes into the URL but not into the mark: the request is for /base/items/42 while the
    // result is reported as base/items. Receivers that match on the mark therefore cannot tell two
    // ids apart.
    QTest::newRow("PUT 3, base: the id after the path")
        << "PUT" << 3 << false << QByteArray("PUT") << QByteArray("/base/items/42") << "sessionkey=phpclient"
        << "base/items";
    QTest::newRow("PUT 0, host: the id after the path")
        << "PUT" << 0 << true << QByteArray("PUT") << QByteArray("/host/items/42") << "sessionkey=pcclient"
        << "host/items";
}

void TestKelCloudCommon::routing()
{
    QFETCH(QString, verb);
    QFETCH(int, interfaceType);
    QFETCH(bool, explicitHost);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QString, signer);
    QFETCH(QString, mark);

    KelCloudCommon facade;
    FacadeResults results(&facade);
    // An empty host is the request to use the configured base URL.
    const QString host = explicitHost ? m_server->url(QStringLiteral("host")) : QString();
    const QMap<QString, QString> params{{"k", "v"}};
    // Any verb other than the three named ones ends in httpPut(), so a misspelt verb in a row
    // would show up in the method comparison below.
    if (verb == QLatin1String("GET"))
        facade.httpGet(params, "items", host, interfaceType);
    else if (verb == QLatin1String("POST"))
        facade.httpPost(params, "items", host, interfaceType);
    else if (verb == QLatin1String("DELETE"))
        facade.httpDelete(params, "items", host, interfaceType);
    else
        facade.httpPut(params, "items", "42", host, interfaceType);

    QTRY_COMPARE(results.total(), 1);
    // The comparison above succeeds as soon as the first signal arrives. The extra 50 ms of event
    // processing gives a duplicate time to appear before the count is checked again.
    QTest::qWait(50);
    QCOMPARE(results.total(), 1);
    QCOMPARE(results.finish.count(), 1);
    QCOMPARE(results.finish.at(0).at(0).toString(), mark);
    // The inner parentheses are needed because the preprocessor would otherwise split the macro
    // argument at the comma inside the braces.
    QCOMPARE(results.finish.at(0).at(1).toJsonObject(), (QJsonObject{{"ok", true}}));
    QCOMPARE(m_server->requestCount(), 1);
    const HttpTestRequest request = m_server->lastRequest();
    QCOMPARE(request.method, method);
    QCOMPARE(request.path(), path);
    QCOMPARE(signerOf(request), signer);
}

// The two values lie directly outside the valid range 0 to 3, one on each side.
void TestKelCloudCommon::unknownSelectorDoesNothing_data()
{
    QTest::addColumn<int>("interfaceType");
    QTest::newRow("4") << 4;
    QTest::newRow("-1") << -1;
}

void TestKelCloudCommon::unknownSelectorDoesNothing()
{
    QFETCH(int, interfaceType);
    KelCloudCommon facade;
    FacadeResults results(&facade);
    const QString host = m_server->url(QStringLiteral("host"));
    // The calls alternate between an explicit host and an empty one, so an unknown selector is
    // shown to stop the request whichever way the URL would be formed.
    facade.httpGet({}, "items", host, interfaceType);
    facade.httpPost({}, "items", QString(), interfaceType);
    facade.httpDelete({}, "items", host, interfaceType);
    facade.httpPut({}, "items", "42", QString(), interfaceType);
    QCOMPARE(facade.httpGetSync({}, "items", host, interfaceType), QJsonObject());
    // Proving that nothing happens takes a fixed wait. A retrying comparison with 0 would pass at
    // once, before a stray request could arrive.
    QTest::qWait(200);
    QCOMPARE(m_server->requestCount(), 0);
    QCOMPARE(results.total(), 0);
}

// With selector 0 the call itself returns the answer and no finish signal follows, hence
// laterFinish 0. With 1 and 3 the call returns an empty object and the answer comes through the
// signal, so a caller must not read the empty object as the server's reply.
void TestKelCloudCommon::synchronousGet_data()
{
    QTest::addColumn<int>("interfaceType");
    QTest::addColumn<bool>("explicitHost");
    QTest::addColumn<QJsonObject>("returned");
    QTest::addColumn<int>("laterFinish");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("0, base: the answer") << 0 << false << QJsonObject{{"ok", true}} << 0 << QByteArray("/base/items");
    QTest::newRow("0, host: the answer") << 0 << true << QJsonObject{{"ok", true}} << 0 << QByteArray("/host/items");
    QTest::newRow("1: empty now, the answer later") << 1 << false << QJsonObject() << 1 << QByteArray("/rest/items");
    QTest::newRow("3, host: empty now, the answer later")
        << 3 << true << QJsonObject() << 1 << QByteArray("/host/items");
}

void TestKelCloudCommon::synchronousGet()
{
    QFETCH(int, interfaceType);
    QFETCH(bool, explicitHost);
    QFETCH(QJsonObject, returned);
    QFETCH(int, laterFinish);
    QFETCH(QByteArray, path);
    KelCloudCommon facade;
    FacadeResults results(&facade);
    const QString host = explicitHost ? m_server->url(QStringLiteral("host")) : QString();
    QCOMPARE(facade.httpGetSync({{"k", "v"}}, "items", host, interfaceType), returned);
    // For a blocking call the request must already have reached the server on return, so this
    // check does not retry. In the other rows it may still be on its way, and the retrying
    // comparison below waits for it.
    if (laterFinish == 0)
        QCOMPARE(m_server->requestCount(), 1);
    QTRY_COMPARE(m_server->requestCount(), 1);
    QTRY_COMPARE(results.finish.count(), laterFinish);
    QTest::qWait(50);
    // Comparing the total, not just the finish count, also rules out an error or timeout signal
    // next to the answer.
    QCOMPARE(results.total(), laterFinish);
    QCOMPARE(m_server->lastRequest().path(), path);
}

// The two numbers are expected signals per request: 401 must appear only as an authentication
// error and 500 only as a request error.
void TestKelCloudCommon::errorsAreReemittedOnce_data()
{
    QTest::addColumn<HttpTestReply>("reply");
    QTest::addColumn<int>("authenticate");
    QTest::addColumn<int>("requestError");
    QTest::newRow("401") << HttpTestReply::status(401) << 1 << 0;
    QTest::newRow("500") << HttpTestReply::status(500) << 0 << 1;
}

void TestKelCloudCommon::errorsAreReemittedOnce()
{
    QFETCH(HttpTestReply, reply);
    QFETCH(int, authenticate);
    QFETCH(int, requestError);
    m_server->setDefaultReply(reply);
    KelCloudCommon facade;
    FacadeResults results(&facade);
    // One request goes out through each of the four selectors, so four results in total mean one
    // per client. For 401 the counts are then 4 and 0, for 500 they are 0 and 4.
    for (int type = 0; type <= 3; ++type)
        facade.httpGet({}, "items", m_server->url(QStringLiteral("host")), type);
    QTRY_COMPARE(results.total(), 4);
    QTest::qWait(50);
    QCOMPARE(results.authenticate.count(), 4 * authenticate);
    QCOMPARE(results.requestError.count(), 4 * requestError);
    // In the 401 row the request error spy is empty and at(0) would be out of range, hence the
    // condition. The answers may arrive in any order, but all four share the same mark, so looking
    // at the first is enough.
    if (requestError)
        QCOMPARE(results.requestError.at(0).at(0).toString(), QStringLiteral("host/items"));
}

// qt_metacast() returns void*, so the compiler can no longer adjust the pointer afterwards. With
// several base classes the interface part may sit at another address than the object, so the
// expected value is cast to IKelCloudCommon* first and only then to void*. Returning the plain
// object address for the interface name could send later calls through the wrong part.
void TestKelCloudCommon::metaCast()
{
    KelCloudCommon facade;
    QCOMPARE(facade.qt_metacast("KelCloudCommon"), static_cast<void*>(&facade));
    QCOMPARE(facade.qt_metacast("IKelCloudCommon"), static_cast<void*>(static_cast<IKelCloudCommon*>(&facade)));
    QCOMPARE(facade.getObject(), static_cast<QObject*>(&facade));
}

// A QCoreApplication provides the event loop that the network traffic, the signals and the waiting
// macros depend on, with no display needed.
QTEST_GUILESS_MAIN(TestKelCloudCommon)
#include "tst_kelcloudcommon.moc"
