#include "ping.h"

namespace Platform {

QString pingProgram()
{
    return QStringLiteral("ping");
}

QStringList pingArguments(const QString& host)
{
    // The system ping's own default count (four) and time-out.
    return {host};
}

QString pingReplyMarker()
{
    return QStringLiteral("TTL=");
}

} // namespace Platform
