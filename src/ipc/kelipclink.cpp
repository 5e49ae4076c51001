/*
 * Runs one socket connection from takeover to a single closed() signal. Arriving data goes through
 * the frame reader and leaves as textReceived(), while a one-shot timer limits how long a begun
 * frame may stay incomplete. Errors, timeouts, oversized frames and excessive backlog all end in
 * shutDown(). m_open is the shared gate: once it is false, the other methods neither read nor
 * write.
 */
#include "kelipclink.h"

#include "kelipcconstants.h"

#include <QDebug>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

KelIpcLink::KelIpcLink(QLocalSocket* socket, int incompleteFrameTimeoutMs, QObject* parent)
    : QObject(parent), m_socket(socket), m_incompleteTimer(new QTimer(this))
{
    m_socket->setParent(this);
    m_incompleteTimer->setSingleShot(true);
    m_incompleteTimer->setInterval(incompleteFrameTimeoutMs);
    connect(m_incompleteTimer, &QTimer::timeout, this, &KelIpcLink::incompleteFrameTimedOut);
    connect(m_socket, &QLocalSocket::readyRead, this, &KelIpcLink::readFrames);
    connect(m_socket, &QLocalSocket::disconnected, this, &KelIpcLink::socketGone);
    connect(m_socket, &QLocalSocket::errorOccurred, this, &KelIpcLink::socketGone);
    if (m_socket->state() != QLocalSocket::ConnectedState) {
        // Deferred to the event loop, so the creator can connect to closed() before it is emitted.
        QTimer::singleShot(0, this, &KelIpcLink::socketGone);
        return;
    }
    // Bytes may have arrived before this link took the socket over.
    if (m_socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &KelIpcLink::readFrames);
}

KelIpcLink::~KelIpcLink()
{
    // Cut first, so a connection lost during the last flush cannot emit closed() from a link being
    // destroyed. The flush loop then ends through the socket's state.
    m_socket->disconnect(this);
    if (m_open)
        flushUntil(QDeadlineTimer(KelIpcConstants::kFlushTimeoutMs));
    m_socket->abort();
}

void KelIpcLink::send(const QByteArray& frame)
{
    if (!m_open)
        return;
    m_socket->write(frame);
    m_socket->flush();
    // Checked after flush(), so only bytes the socket could not pass on count. Four unwritten 16
    // MiB frames already exceed the limit, by their 16 header bytes.
    if (m_socket->bytesToWrite() > KelIpcConstants::kMaxUnsentBytes) {
        qDebug() << "KelIPC peer does not read, connection closed:" << m_socket->bytesToWrite() << "bytes unsent";
        shutDown();
    }
}

void KelIpcLink::flushUntil(const QDeadlineTimer& deadline)
{
    if (!m_open)
        return;
    m_socket->flush();
    // Waiting can emit socket signals that run shutDown(), hence m_open is tested on each pass.
    // The remaining time is recomputed too, so several partial writes share one deadline.
    while (m_open && m_socket->bytesToWrite() > 0 && m_socket->state() == QLocalSocket::ConnectedState &&
           !deadline.hasExpired()) {
        if (!m_socket->waitForBytesWritten(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
            break;
    }
}

void KelIpcLink::abandon()
{
    // With m_open false the destructor skips its flush, and closed() is not emitted.
    m_open = false;
    m_incompleteTimer->stop();
}

void KelIpcLink::setIncompleteFrameTimeout(int msecs)
{
    m_incompleteTimer->setInterval(msecs);
}

void KelIpcLink::readFrames()
{
    if (!m_open)
        return;
    // A receiver of textReceived() may delete this link, so self must be tested before any member
    // is touched.
    const QPointer<KelIpcLink> self(this);
    QByteArray payload;
    for (;;) {
        const KelIpcFrameReader::Status status = m_reader.next(*m_socket, &payload);
        if (status == KelIpcFrameReader::Status::TooLarge) {
            qDebug() << "KelIPC frame too large, connection closed:" << m_reader.pendingLength() << "bytes";
            shutDown();
            return;
        }
        if (status == KelIpcFrameReader::Status::NeedMore)
            break;
        // A partial frame behind this one gets the full time, not what was left of this one's.
        m_incompleteTimer->stop();
        emit textReceived(QString::fromUtf8(payload));
        if (!self || !m_open)
            return;
    }
    // The limit runs from the first byte of a frame until its last; further bytes of the same frame do
    // not extend it.
    if (!m_reader.hasPartialFrame(*m_socket))
        m_incompleteTimer->stop();
    else if (!m_incompleteTimer->isActive())
        m_incompleteTimer->start();
}

void KelIpcLink::incompleteFrameTimedOut()
{
    if (!m_open)
        return;
    qDebug() << "KelIPC frame incomplete after" << m_incompleteTimer->interval() << "ms, connection closed";
    shutDown();
}

void KelIpcLink::socketGone()
{
    // One loss can raise both errorOccurred and disconnected; the second call stops here.
    if (!m_open)
        return;
    // Whole frames that arrived before the peer left are still delivered.
    const QPointer<KelIpcLink> self(this);
    readFrames();
    if (self && m_open)
        shutDown();
}

void KelIpcLink::shutDown()
{
    // Cleared before the abort and the signal, so calls made from within them do nothing. The emit
    // comes last because the receiver may dispose of the link.
    m_open = false;
    m_incompleteTimer->stop();
    m_socket->disconnect(this);
    m_socket->abort();
    emit closed();
}
