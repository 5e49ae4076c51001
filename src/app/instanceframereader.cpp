#include "instanceframereader.h"

#include <QtEndian>

#include <cstring>
#include <vector>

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
    if (length > InstanceFrame::maximumPayload) {
        m_bFailed = true;
        m_buffer.clear();
        return false;
    }
    const qint64 frameSize = InstanceFrame::headerSize + static_cast<qint64>(length);
    if (m_buffer.size() < frameSize)
        return false;
    std::vector<char> copy(static_cast<size_t>(length));
    std::memcpy(copy.data(), m_buffer.constData() + InstanceFrame::headerSize, static_cast<size_t>(length) + 1);
    *message = QString::fromUtf8(copy.data(), static_cast<int>(length));
    m_buffer.remove(0, static_cast<int>(frameSize));
    return true;
}
