#ifndef KELIPC_H
#define KELIPC_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>

class KelIpcLink;
class QLocalServer;
class QLocalSocket;
class QTimer;

// The channel between the updater and the local update service: whole UTF-8 texts in length-prefixed
// frames over a local socket. The client role connects to the service, retries every 500 ms for as long
// as it lives, and keeps texts while it is not connected; the server role accepts every local client and
// sends its texts to all of them, at most 64 at a time, and listens again when the system made it stop.
// A text accepted while connected is written at once as far as the socket takes it; the rest is written
// before the object goes away or the application quits (waiting at most 2 s). A peer that leaves more than
// 64 MiB unread is disconnected. Use the object from the thread it lives in; signals come from there too.
class KelIPC : public QObject
{
    Q_OBJECT

public:
    KelIPC(int channel, bool isServer, QObject* parent = nullptr);
    ~KelIPC() override;

    // Hands one whole text to the peer(s). Returns the number of its UTF-8 bytes accepted for sending, or -1
    // when it cannot be accepted: longer than a frame may be, or (client, not connected) 1000 texts waiting.
    // A server with no client accepts the text and it reaches nobody.
    int sentInfo(const QString& text);

    // Client: connected to a trusted server. Server: at least one client connected.
    bool isConnected() const;

    // The local-socket name of a channel: the pipe "kelipc-<channel>" on Windows; elsewhere the socket
    // file kelipc-<channel>.sock in the update service's folder below the common application-data folder.
    static QString serverName(int channel);

    // Waits (at most 2 s) until every text accepted for a connection has been written to it. Runs by itself
    // when the application is about to quit and when the object goes away.
    void flush();

    // How long a frame begun by the peer may stay incomplete before its connection is closed (30 s).
    void setIncompleteFrameTimeout(int msecs);

signals:
    void sigRecvInfo(const QString& text);
    // Client: the connection to the server is up / lost. Server: a client came / left.
    void connected();
    void disconnected();

private slots:
    void tryConnect();
    void attemptConnected();
    void attemptFailed();
    void acceptClients();
    void checkListening();

private:
    bool startServer();
    void scheduleRetry();
    KelIpcLink* addLink(QLocalSocket* socket);
    void linkClosed(KelIpcLink* link);

    const bool m_bServer;
    const QString m_sName;
    int m_incompleteFrameTimeoutMs;
    QLocalServer* m_pServer = nullptr;
    QLocalSocket* m_pAttempt = nullptr;
    QTimer* m_pRetryTimer = nullptr;
    QTimer* m_pListenTimer = nullptr;
    int m_listenRetryMs = 0;
    bool m_bListened = false;   // the server has had its name at least once
    bool m_bListenLost = false; // it stopped listening and tries to listen again
    QList<KelIpcLink*> m_links;
    QQueue<QByteArray> m_queue; // encoded frames waiting for the client's connection
    bool m_bReportedUnreachable = false;
};

#endif // KELIPC_H
