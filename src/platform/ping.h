#ifndef TAVIX_PING_H
#define TAVIX_PING_H

#include <QString>
#include <QStringList>

namespace Platform {

// The system ping with four echo requests against host: "ping <host>" on Windows, "ping -c 4 <host>" elsewhere.
QString pingProgram();
QStringList pingArguments(const QString& host);

// The text every reply line of the system ping carries: "TTL=" on Windows, "ttl=" on Linux.
QString pingReplyMarker();

} // namespace Platform

#endif // TAVIX_PING_H
