/*
 * Turns messages into length-prefixed frames and cuts them back out of a byte stream. After each
 * append, next has to be called until it returns false, since one chunk may hold several frames or
 * only part of one.
 */
#include "instanceframereader.h"

#include <QtEndian>

namespace InstanceFrame {

QByteArray encode(const QString& message)
{
    const QByteArray payload = message.toUtf8();
    QByteArray frame(headerSize, Qt::Uninitialized);
    qToBigEndian<quint64>(static_cast<quint64>(payload.size()), frame.data());
    frame.append(payload);
    return frame;
}

} // namespace InstanceFrame

void InstanceFrameReader::append(const QByteArray& bytes)
{
    if (!m_bFailed)
        m_buffer.append(bytes);
}

bool InstanceFrameReader::next(QString* message)
{
    if (m_bFailed || m_buffer.size() < InstanceFrame::headerSize)
        return false;
    const quint64 length = qFromBigEndian<quint64>(m_buffer.constData());
    // Checked before the casts below: the limit plus the 8 header bytes still fits an int. Failure
    // is permanent, as no later frame boundary can be found.
    if (length > InstanceFrame::maximumPayload) {
        m_bFailed = true;
        m_buffer.clear();
        return false;
    }
    const qint64 frameSize = InstanceFrame::headerSize + static_cast<qint64>(length);
    if (m_buffer.size() < frameSize)
        return false;
    *message = QString::fromUtf8(m_buffer.constData() + InstanceFrame::headerSize, static_cast<int>(length));
    m_buffer.remove(0, static_cast<int>(frameSize));
    return true;
}
