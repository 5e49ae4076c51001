#ifndef KELIPC_CONSTANTS_H
#define KELIPC_CONSTANTS_H

#include <QtGlobal>

// Limits and timings of the framed local-socket channel.
namespace KelIpcConstants {

// A frame is a 4-byte big-endian length followed by that many bytes of UTF-8 text.
constexpr int kHeaderBytes = 4;
// The longest text a frame may carry: 16 MiB.
constexpr qint64 kMaxFrameBytes = 16 * 1024 * 1024;
// A frame begun by the peer must be complete within this time, or the connection is closed.
constexpr int kIncompleteFrameTimeoutMs = 30000;
// The client retries a missing connection at this interval.
constexpr int kReconnectIntervalMs = 500;
// The client keeps at most this many texts while it is not connected.
constexpr int kMaxQueuedTexts = 1000;

} // namespace KelIpcConstants

#endif // KELIPC_CONSTANTS_H
