// Reading an upstream's version answer: the reference text the updater parses, package URLs and named hosts.
#include "service/upstreamanswer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// Shared fixture with traps for the lookups: "Tools" occurs twice with different versions, so a
// name alone does not pick a package. cdn.example serves two packages, so host lists have to merge
// duplicates, and CDN2.example is in capitals to show where case is kept and where it is folded.
QJsonObject sample()
{
    return {{"success", true},
            {"data", QJsonObject{{"firewarename", "Demo"},
                                 {"firewareurl", "https://cloud.example/files/demo.setup.tar.gz"},
                                 {"version", "2.0"},
                                 {"reference", QJsonArray{QJsonObject{{"firewarename", "Tools"},
                                                                      {"firewareurl", "http://cdn.example/tools.tgz"},
                                                                      {"version", "1.0"}},
                                                          QJsonObject{{"firewarename", "Tools"},
                                                                      {"firewareurl", "http://CDN2.example/tools.zip"},
                                                                      {"version", "1.1"}},
                                                          QJsonObject{{"firewarename", "Fonts"},
                                                                      {"firewareurl", "http://cdn.example/fonts.tgz"},
                                                                      {"version", "1.1"}}}}}}};
}

} // namespace

class tst_UpstreamAnswer : public QObject
{
    Q_OBJECT

private slots:
    void referenceTextIsWhatTheUpdaterReads();
    void packageUrl_data();
    void packageUrl();
    void namedHosts();
};

void tst_UpstreamAnswer::referenceTextIsWhatTheUpdaterReads()
{
    const QJsonObject answer = sample();
    const QString text = UpstreamAnswer::referenceText(answer);
    // The updater parses the text and takes its "data": the upstream's data object, unchanged.
    const QJsonObject parsed = QJsonDocument::fromJson(text.toUtf8()).object();
    // The text holds the data object only; the "success" member beside it in the answer must not
    // get through.
    QCOMPARE(parsed.keys(), QStringList{"data"});
    QCOMPARE(parsed.value("data").toObject(), answer.value("data").toObject());
    // Pins the indented JSON form with its four spaces; compact output would parse just as well
    // and still fail here.
    QVERIFY(text.contains("\n    \"data\": {"));
    QCOMPARE(UpstreamAnswer::version(answer), QString("2.0"));
    QVERIFY(UpstreamAnswer::isSuccess(answer));
    // Success has to be a JSON boolean, so the string "true" is refused.
    QVERIFY(!UpstreamAnswer::isSuccess(QJsonObject{{"success", "true"}}));
}

void tst_UpstreamAnswer::packageUrl_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("url");
    // The product model comes from the caller, not from the answer: packageUrl() passes
    // "demo-model" for each row.
    QTest::newRow("main package by product model") << "demo-model"
                                                   << "2.0"
                                                   << "https://cloud.example/files/demo.setup.tar.gz";
    // The base name is the URL's file name without its suffixes, here demo from demo.setup.tar.gz.
    QTest::newRow("main package by base name") << "demo"
                                               << "2.0"
                                               << "https://cloud.example/files/demo.setup.tar.gz";
    // The name fits but 1.9 is not the offered 2.0, and the result is empty instead of the nearest
    // version.
    QTest::newRow("main package, other version") << "demo-model"
                                                 << "1.9"
                                                 << "";
    // Names match without regard to case: "tools" finds the entry "Tools".
    QTest::newRow("reference by name and version") << "tools"
                                                   << "1.0"
                                                   << "http://cdn.example/tools.tgz";
    // The first "Tools" entry is 1.0, so the search has to go on after a name match with the wrong
    // version. The URL comes back as written, with its host still in capitals.
    QTest::newRow("reference, second entry of the name") << "tools"
                                                         << "1.1"
                                                         << "http://CDN2.example/tools.zip";
    // 2.0 is the main package's version; it must not count for a reference, which offers Fonts at
    // 1.1 only.
    QTest::newRow("reference, unknown version") << "fonts"
                                                << "2.0"
                                                << "";
    QTest::newRow("unknown package") << "paint"
                                     << "1.0"
                                     << "";
}

void tst_UpstreamAnswer::packageUrl()
{
    QFETCH(QString, package);
    QFETCH(QString, version);
    QFETCH(QString, url);
    QCOMPARE(UpstreamAnswer::packageUrl(sample(), "demo-model", package, version), url);
}

void tst_UpstreamAnswer::namedHosts()
{
    // Hosts come in order of first appearance, main package first, in lower case and without
    // repeats: four URLs give three hosts.
    QCOMPARE(UpstreamAnswer::namedHosts(sample()), QStringList({"cloud.example", "cdn.example", "cdn2.example"}));
    // An answer without "data" names no hosts and is not an error.
    QCOMPARE(UpstreamAnswer::namedHosts(QJsonObject{{"success", true}}), QStringList());
    // Both endings go, .zip and the .setup before it.
    QCOMPARE(UpstreamAnswer::packageBaseName("http://h/a/tools.setup.zip"), QString("tools"));
}

QTEST_GUILESS_MAIN(tst_UpstreamAnswer)
#include "tst_upstreamanswer.moc"
