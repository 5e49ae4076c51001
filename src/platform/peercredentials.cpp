#include "peercredentials.h"

namespace Platform {

// A negative id means unknown and is refused before any comparison.
bool isTrustedPeerUid(qint64 peerUid, qint64 ownUid)
{
    return peerUid >= 0 && (peerUid == 0 || peerUid == ownUid);
}

} // namespace Platform
