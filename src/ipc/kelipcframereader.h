#ifndef KELIPC_FRAMEREADER_H
#define KELIPC_FRAMEREADER_H

#include <QByteArray>

class QIODevice;

// Cuts length-prefixed frames out of a byte stream. The reader keeps only the length of the frame it is
// waiting for; the bytes stay in the device's buffer until the whole frame is there.
class KelIpcFrameReader
{
public:
    enum class Status
    {
        NeedMore, // no whole frame buffered yet
        Frame,    // one frame was taken from the device
        TooLarge  // the announced length exceeds the limit; the stream cannot be read further
    };

    // A frame for the payload: its length as 4 bytes, big-endian, then the payload itself.
    static QByteArray encode(const QByteArray& payload);

    // Takes the next whole frame from the device into *payload when there is one.
    Status next(QIODevice& device, QByteArray* payload);

    // True while a frame has begun (a part of its header or of its payload is buffered) but is not complete.
    bool hasPartialFrame(const QIODevice& device) const;

    // The length announced by the last header read, or -1 while no header is pending.
    qint64 pendingLength() const { return m_pendingLength; }

private:
    qint64 m_pendingLength = -1;
};

#endif // KELIPC_FRAMEREADER_H
