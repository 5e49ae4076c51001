// Which package URLs the service fetches, and where it looks for a package first.
#include "service/urlpolicy.h"

#include <QTest>

class tst_UrlPolicy : public QObject
{
    Q_OBJECT

private slots:
    void allowedUrls_data();
    void allowedUrls();
    void cacheFileName_data();
    void cacheFileName();
    void mirrorsComeFirst();
};

// The two verdicts are independent columns, because a URL can pass one check and fail the other.
void tst_UrlPolicy::allowedUrls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("scheme");
    QTest::addColumn<bool>("known");
    QTest::newRow("http on a known host") << "http://cloud.example/p.tgz" << true << true;
    // Neither case nor port takes part in the host comparison: 8443 appears in no configured URL.
    QTest::newRow("https, host in other case") << "https://CLOUD.example:8443/p.tgz" << true << true;
    QTest::newRow("unknown host") << "https://evil.example/p.tgz" << true << false;
    // The whole host name has to be equal; a prefix comparison would let this one through.
    QTest::newRow("known name as a sub-domain") << "https://cloud.example.evil.example/p.tgz" << true << false;
    QTest::newRow("file URL") << "file:///etc/shadow" << false << false;
    // The host is known and the scheme is still refused, so a caller needs both checks.
    QTest::newRow("ftp URL") << "ftp://cloud.example/p.tgz" << false << true;
    // An http URL without a host fails the scheme check too.
    QTest::newRow("no host") << "http:///p.tgz" << false << false;
}

void tst_UrlPolicy::allowedUrls()
{
    QFETCH(QString, url);
    QFETCH(bool, scheme);
    QFETCH(bool, known);
    // Only the host is kept, in lower case; scheme, port 18080 and the closing slash are dropped.
    const QStringList hosts = UrlPolicy::hostsOf({"https://Cloud.Example/", "http://127.0.0.1:18080/"});
    QCOMPARE(hosts, QStringList({"cloud.example", "127.0.0.1"}));
    QCOMPARE(UrlPolicy::hasAllowedScheme(QUrl(url)), scheme);
    QCOMPARE(UrlPolicy::isKnownHost(QUrl(url), hosts), known);
}

void tst_UrlPolicy::cacheFileName_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("plain") << "http://h/a/b/pkg-1.0.tar.gz"
                           << "pkg-1.0.tar.gz";
    QTest::newRow("query dropped") << "http://h/pkg.tgz?token=1"
                                   << "pkg.tgz";
    // Decoding comes before cutting: the path becomes a/../pkg.tgz and its last part is the name.
    // Cutting first would leave the whole encoded text as one name.
    QTest::newRow("encoded slashes: the last name only") << "http://h/a%2F..%2Fpkg.tgz"
                                                         << "pkg.tgz";
    // An empty result means that the URL gives no usable file name; a leading dot is enough for
    // that.
    QTest::newRow("hidden file") << "http://h/.bashrc"
                                 << "";
    QTest::newRow("folder") << "http://h/packages/"
                            << "";
    // As a file name, two dots would lead out of the cache folder.
    QTest::newRow("dot dot") << "http://h/packages/.."
                             << "";
}

void tst_UrlPolicy::cacheFileName()
{
    QFETCH(QString, url);
    QFETCH(QString, fileName);
    QCOMPARE(UrlPolicy::cacheFileName(QUrl(url)), fileName);
}

void tst_UrlPolicy::mirrorsComeFirst()
{
    // Mirrors keep their given order and their base path, and get packages/ plus the
    // percent-encoded file name. The original URL comes last and unchanged, its space included.
    QCOMPARE(UrlPolicy::candidates({"http://m1/", "http://m2:18080/base/"}, "https://cloud/x/p 1.tgz", "p 1.tgz"),
             QStringList({"http://m1/packages/p%201.tgz", "http://m2:18080/base/packages/p%201.tgz",
                          "https://cloud/x/p 1.tgz"}));
    // Without mirrors the original URL is the single candidate.
    QCOMPARE(UrlPolicy::candidates({}, "https://cloud/p.tgz", "p.tgz"), QStringList{"https://cloud/p.tgz"});
}

QTEST_GUILESS_MAIN(tst_UrlPolicy)
#include "tst_urlpolicy.moc"
