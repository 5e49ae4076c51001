#ifndef TAVIX_INTERNETSTATUS_H
#define TAVIX_INTERNETSTATUS_H

#include <QString>

namespace Platform {

// Opens the first site, and when that fails the second, as the system's Internet API does (the system's
// proxy configuration, user agent "SP_InetStatus/1.0", never from a cache). True when either opened.
// Synchronous, keeps no state, callable from any thread.
bool checkInternetStatus(const QString& firstSite, const QString& secondSite);

} // namespace Platform

#endif // TAVIX_INTERNETSTATUS_H
