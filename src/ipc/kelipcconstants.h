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
// When a channel object goes away, it waits at most this long for the texts it accepted to be written.
constexpr int kFlushTimeoutMs = 2000;
// A connection whose peer leaves more than this many bytes unread is closed.
constexpr qint64 kMaxUnsentBytes = 64 * 1024 * 1024;
// The server keeps at most this many connections; one more is closed as soon as it is accepted.
constexpr int kMaxConnections = 64;
// How often the server checks that it still listens, and the longest pause between two attempts to listen
// again (the pause doubles from the first value after each failed attempt).
constexpr int kListenCheckIntervalMs = 500;
constexpr int kMaxListenRetryIntervalMs = 8000;

} // namespace KelIpcConstants

#endif // KELIPC_CONSTANTS_H
