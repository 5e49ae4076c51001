#ifndef TAVIX_URLPOLICY_H
#define TAVIX_URLPOLICY_H

#include <QString>
#include <QStringList>
#include <QUrl>

// Which package URLs the service fetches: a local user must not make it fetch from wherever they like.
namespace UrlPolicy {

// http or https with a host.
bool hasAllowedScheme(const QUrl& url);
// The URL's host is one of the known hosts (compared without case).
bool isKnownHost(const QUrl& url, const QStringList& knownHosts);
// The host names of URLs (base URLs or package URLs), lower-case, each once, empty ones left out.
QStringList hostsOf(const QStringList& baseUrls);
// The file name a URL's package is kept under in the cache: its last path segment; empty when it is not a
// plain file name ("", ".", "..", a leading dot).
QString cacheFileName(const QUrl& url);
// <mirror base>packages/<file name> for every mirror, then the URL itself.
QStringList candidates(const QStringList& mirrors, const QString& url, const QString& fileName);

} // namespace UrlPolicy

#endif // TAVIX_URLPOLICY_H
