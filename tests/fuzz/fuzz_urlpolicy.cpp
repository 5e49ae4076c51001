// A package URL from a local updater's download request, with the upstream base URLs from the settings, through
// the rules that decide what the update service fetches and where it keeps it. The first line of the input is
// the URL, every further line one base URL (mirrors first, the cloud last).
// Oracle: the host the rules check is the host the download goes to; a known host is one of the bases' hosts;
// the cache file name is a plain name that stays in the cache folder; a mirror's candidate asks that mirror for
// that very file name; the signature is fetched from the package's own server.
#include "fuzzsupport.h"
#include "service/packagedownload.h"
#include "service/urlpolicy.h"

#include <QDir>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> lines = FuzzSupport::bytes(data, size).split('\n');
    if (lines.size() > 9)
        return 0;
    const QString text = QString::fromUtf8(lines.first());
    QStringList bases;
    for (int i = 1; i < lines.size(); ++i)
        bases << QString::fromUtf8(lines.at(i));

    // The request's URL is judged strictly; the download and the cache name read it tolerantly.
    const QUrl judged(text, QUrl::StrictMode);
    const QUrl fetched(text);
    const QStringList hosts = UrlPolicy::hostsOf(bases);
    for (const QString& host : hosts)
        FUZZ_CHECK(!host.isEmpty() && host == host.toLower() && hosts.count(host) == 1);

    const bool allowed = UrlPolicy::hasAllowedScheme(judged);
    const bool known = UrlPolicy::isKnownHost(judged, hosts);
    if (known)
        FUZZ_CHECK(hosts.contains(judged.host().toLower()));
    if (allowed) {
        FUZZ_CHECK(fetched.isValid());
        FUZZ_CHECK(fetched.scheme().toLower() == judged.scheme().toLower());
        FUZZ_CHECK(fetched.host().toLower() == judged.host().toLower());
        FUZZ_CHECK(fetched.port() == judged.port());
        const QUrl signature = PackageDownload::signatureUrlOf(fetched);
        FUZZ_CHECK(signature.scheme() == fetched.scheme() && signature.host() == fetched.host() &&
                   signature.port() == fetched.port());
        FUZZ_CHECK(signature.path(QUrl::FullyEncoded) == fetched.path(QUrl::FullyEncoded) + ".minisig");
    }

    const QString name = UrlPolicy::cacheFileName(fetched);
    if (name.isEmpty())
        return 0;
    FUZZ_CHECK(!name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/')) &&
               !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0)));
    const QString cache = QStringLiteral("/var/lib/Ombrel/TavixUpdateService/cache");
    FUZZ_CHECK(QDir::cleanPath(cache + QLatin1Char('/') + name) == cache + QLatin1Char('/') + name);

    const QStringList candidates = UrlPolicy::candidates(bases, text, name);
    FUZZ_CHECK(candidates.size() == bases.size() + 1 && candidates.last() == text);
    for (int i = 0; i < bases.size(); ++i) {
        const QUrl mirror(bases.at(i), QUrl::StrictMode);
        // A base as the settings give one: http(s), a host, a folder path, nothing after it.
        if (!UrlPolicy::hasAllowedScheme(mirror) || mirror.hasQuery() || mirror.hasFragment() ||
            !mirror.path().endsWith(QLatin1Char('/')) || !mirror.userInfo().isEmpty())
            continue;
        const QUrl candidate(candidates.at(i));
        FUZZ_CHECK(candidate.isValid());
        FUZZ_CHECK(candidate.host() == mirror.host() && candidate.port() == mirror.port());
        FUZZ_CHECK(!candidate.hasQuery() && !candidate.hasFragment());
        FUZZ_CHECK(candidate.fileName(QUrl::FullyDecoded) == name);
        FUZZ_CHECK(UrlPolicy::cacheFileName(candidate) == name);
    }
    return 0;
}
