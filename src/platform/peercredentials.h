#ifndef TAVIX_PEERCREDENTIALS_H
#define TAVIX_PEERCREDENTIALS_H

#include <QtGlobal>

// Who is at the other end of a connected local socket.
namespace Platform {

struct LocalPeerCheck
{
    bool trusted = false;
    qint64 uid = -1; // the peer's user id; -1 when the system does not tell it
};

// True for a peer that runs as the superuser (uid 0) or as the same user as this process.
bool isTrustedPeerUid(qint64 peerUid, qint64 ownUid);

// Checks the process that owns the other end of the connected local socket <descriptor>: on Linux its
// credentials as the kernel recorded them (SO_PEERCRED), judged by isTrustedPeerUid; a peer whose
// credentials cannot be read is not trusted. On Windows the named pipe's own security applies and every
// peer is trusted.
LocalPeerCheck checkLocalSocketPeer(qintptr descriptor);

} // namespace Platform

#endif // TAVIX_PEERCREDENTIALS_H
