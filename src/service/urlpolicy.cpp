/*
 * Decides by text alone which package URLs may be fetched, names their cache files and orders the
 * places to try, mirrors before the URL itself.
 */
#include "service/urlpolicy.h"

#include "service/serviceconstants.h"

namespace UrlPolicy {

bool hasAllowedScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool isKnownHost(const QUrl& url, const QStringList& knownHosts)
{
    // Just the URL's side is lowered here, so knownHosts must already be lower-case, as hostsOf()
    // returns it.
    const QString host = url.host().toLower();
    return !host.isEmpty() && knownHosts.contains(host);
}

QStringList hostsOf(const QStringList& baseUrls)
{
    QStringList hosts;
    for (const QString& base : baseUrls) {
        const QString host = QUrl(base).host().toLower();
        if (!host.isEmpty() && !hosts.contains(host))
            hosts << host;
    }
    return hosts;
}

QString cacheFileName(const QUrl& url)
{
    const QString name = url.fileName(QUrl::FullyDecoded);
    // The name is checked after decoding, so "a%5Cb.deb" is refused for its backslash.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/')) ||
        name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return QString();
    return name;
}

QStringList candidates(const QStringList& mirrors, const QString& url, const QString& fileName)
{
    QStringList all;
    // The name is encoded to stay one path segment: "a b.deb" becomes "a%20b.deb".
    for (const QString& mirror : mirrors)
        all << mirror + QLatin1String(ServiceConstants::kMirrorPackagesPath) +
                   QString::fromLatin1(QUrl::toPercentEncoding(fileName));
    all << url;
    return all;
}

} // namespace UrlPolicy
