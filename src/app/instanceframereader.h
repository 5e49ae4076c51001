#ifndef TAVIX_INSTANCEFRAMEREADER_H
#define TAVIX_INSTANCEFRAMEREADER_H

#include <QByteArray>
#include <QString>

// The wire form of the single-instance hand-over: each message is one frame, an 8-byte big-endian
// length followed by that many bytes of UTF-8. The running instance answers every complete frame
// with one acknowledgement byte.
namespace InstanceFrame {
constexpr int headerSize = 8;
constexpr char acknowledgement = '\x06';
// The largest payload a frame may carry (what one QByteArray can hold).
constexpr quint64 maximumPayload = 0x7fffffffULL - 64;

QByteArray encode(const QString& message);
} // namespace InstanceFrame

// Collects the bytes of a connection as they arrive and hands out the complete messages in order.
class InstanceFrameReader
{
public:
    void append(const QByteArray& bytes);
    // Takes the next complete message; false when none is complete yet (or the stream is broken).
    bool next(QString* message);
    // A frame announced a length no message can have: the connection is to be dropped.
    bool failed() const { return m_bFailed; }

private:
    QByteArray m_buffer;
    bool m_bFailed = false;
};

#endif // TAVIX_INSTANCEFRAMEREADER_H
