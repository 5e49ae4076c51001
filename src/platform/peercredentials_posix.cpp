/*
 * Asks the kernel for the user id of the socket's peer and has isTrustedPeerUid compare it with
 * this process's effective user id.
 */
#include "peercredentials.h"

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace Platform {

LocalPeerCheck checkLocalSocketPeer(qintptr descriptor)
{
    // Starts as not trusted with uid -1, so each early return below is a refusal.
    LocalPeerCheck check;
    if (descriptor < 0)
        return check;
#if defined(SO_PEERCRED)
    struct ucred credentials = {};
    socklen_t length = sizeof(credentials);
    // A shorter answer would leave part of the structure unfilled, so it counts as a failure.
    if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof(credentials))
        return check;
    check.uid = static_cast<qint64>(credentials.uid);
#else
    uid_t peerUid = 0;
    gid_t peerGid = 0;
    if (getpeereid(static_cast<int>(descriptor), &peerUid, &peerGid) != 0)
        return check;
    check.uid = static_cast<qint64>(peerUid);
#endif
    check.trusted = isTrustedPeerUid(check.uid, static_cast<qint64>(geteuid()));
    return check;
}

} // namespace Platform
