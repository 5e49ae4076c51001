/*
 * Supplies the ping command; without "-c 4" it would run until stopped.
 */
#include "ping.h"

namespace Platform {

QString pingProgram()
{
    return QStringLiteral("ping");
}

QStringList pingArguments(const QString& host)
{
    return {QStringLiteral("-c"), QStringLiteral("4"), host};
}

QString pingReplyMarker()
{
    return QStringLiteral("ttl=");
}

} // namespace Platform
