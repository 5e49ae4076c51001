#ifndef KELIPC_LINK_H
#define KELIPC_LINK_H

#include "kelipcframereader.h"

#include <QObject>
#include <QString>

class QLocalSocket;
class QTimer;

// One open connection of the channel: writes frames, cuts the received bytes into texts, and closes the
// connection when the peer announces a frame above the limit or leaves a begun frame incomplete too long.
// It takes ownership of the socket; after closed() it does nothing more and its owner deletes it.
class KelIpcLink : public QObject
{
    Q_OBJECT

public:
    KelIpcLink(QLocalSocket* socket, int incompleteFrameTimeoutMs, QObject* parent = nullptr);
    ~KelIpcLink() override;

    // Hands one encoded frame to the socket.
    void send(const QByteArray& frame);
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
