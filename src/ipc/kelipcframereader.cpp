/*
 * Builds frames from payloads and takes them apart again. A frame may arrive in pieces over
 * several next() calls on one device, because a header already consumed is remembered between
 * calls.
 */
#include "kelipcframereader.h"

#include "kelipcconstants.h"

#include <QIODevice>
#include <QtEndian>

QByteArray KelIpcFrameReader::encode(const QByteArray& payload)
{
    QByteArray frame;
    frame.reserve(KelIpcConstants::kHeaderBytes + payload.size());
    uchar header[KelIpcConstants::kHeaderBytes];
    qToBigEndian<quint32>(static_cast<quint32>(payload.size()), header);
    frame.append(reinterpret_cast<const char*>(header), KelIpcConstants::kHeaderBytes);
    frame.append(payload);
    return frame;
}

KelIpcFrameReader::Status KelIpcFrameReader::next(QIODevice& device, QByteArray* payload)
{
    // A header is consumed just once per frame. The bytes 00 00 01 00 give 256, and calls return
    // NeedMore until 256 payload bytes are buffered.
    if (m_pendingLength < 0) {
        if (device.bytesAvailable() < KelIpcConstants::kHeaderBytes)
            return Status::NeedMore;
        uchar header[KelIpcConstants::kHeaderBytes];
        if (device.read(reinterpret_cast<char*>(header), KelIpcConstants::kHeaderBytes) !=
            KelIpcConstants::kHeaderBytes)
            return Status::NeedMore;
        m_pendingLength = qFromBigEndian<quint32>(header);
    }
    // The length stays pending here, so repeated calls give the same answer and pendingLength()
    // can still report it.
    if (m_pendingLength > KelIpcConstants::kMaxFrameBytes)
        return Status::TooLarge;
    if (device.bytesAvailable() < m_pendingLength)
        return Status::NeedMore;
    *payload = m_pendingLength == 0 ? QByteArray("") : device.read(m_pendingLength);
    m_pendingLength = -1;
    return Status::Frame;
}

bool KelIpcFrameReader::hasPartialFrame(const QIODevice& device) const
{
    return m_pendingLength >= 0 || device.bytesAvailable() > 0;
}
