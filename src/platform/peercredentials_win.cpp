/*
 * Accepts each peer without using the descriptor; uid stays -1.
 */
#include "peercredentials.h"

namespace Platform {

LocalPeerCheck checkLocalSocketPeer(qintptr descriptor)
{
    Q_UNUSED(descriptor)
    LocalPeerCheck check;
    check.trusted = true;
    return check;
}

} // namespace Platform
