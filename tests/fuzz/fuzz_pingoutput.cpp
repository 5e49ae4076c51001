// The system ping's output as the reachability check reads it (any bytes the ping program prints).
// Oracle: the answer depends on the reply marker and the loss figure only: output that carries neither never
// counts as a reply, and appending a reply line with "0%" always does.
#include "fuzzsupport.h"
#include "network/networkmonitorthreadbyping.h"
#include "platform/ping.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString output = QString::fromLocal8Bit(FuzzSupport::bytes(data, size));
    const QString marker = Platform::pingReplyMarker();
    const bool reply = pingOutputShowsReply(output, marker);
    if (!output.contains(marker))
        FUZZ_CHECK(!reply);
    FUZZ_CHECK(pingOutputShowsReply(
        output + QStringLiteral("\n64 bytes: icmp_seq=1 ") + marker + QStringLiteral("64\n0% packet loss\n"), marker));
    return 0;
}
