#ifndef KELIPC_LINK_H
#define KELIPC_LINK_H

#include "kelipcframereader.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>

class QLocalSocket;
class QTimer;

// One open connection of the channel: writes frames, cuts the received bytes into texts, and closes the
// connection when the peer announces a frame above the limit or leaves a begun frame incomplete too long.
// It takes ownership of the socket; after closed() it does nothing more and its owner deletes it.
// Frames are written to the socket at once as far as it takes them; a peer that leaves more than 64 MiB
// unread is cut off. Before the link goes away it waits (at most 2 s) for the rest to be written.
class KelIpcLink : public QObject
{
    Q_OBJECT

public:
    KelIpcLink(QLocalSocket* socket, int incompleteFrameTimeoutMs, QObject* parent = nullptr);
    ~KelIpcLink() override;

    // Hands one encoded frame to the socket and writes as much of it as the socket takes now.
    void send(const QByteArray& frame);
    // Waits until every frame handed over has been written or the deadline has passed.
    void flushUntil(const QDeadlineTimer& deadline);
    // Gives the connection up without writing anything more (after flushUntil, when the owner goes away).
    void abandon();
    void setIncompleteFrameTimeout(int msecs);
    bool isOpen() const { return m_open; }

signals:
    void textReceived(const QString& text);
    void closed();

private slots:
    void readFrames();
    void incompleteFrameTimedOut();
    void socketGone();

private:
    void shutDown();

    QLocalSocket* m_socket;
    QTimer* m_incompleteTimer;
    KelIpcFrameReader m_reader;
    bool m_open = true;
};

#endif // KELIPC_LINK_H
