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
// sends its texts to all of them. Use the object from the thread it lives in; signals come from there too.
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

private:
    void startServer();
    void scheduleRetry();
    KelIpcLink* addLink(QLocalSocket* socket);
    void linkClosed(KelIpcLink* link);

    const bool m_bServer;
    const QString m_sName;
    int m_incompleteFrameTimeoutMs;
    QLocalServer* m_pServer = nullptr;
    QLocalSocket* m_pAttempt = nullptr;
    QTimer* m_pRetryTimer = nullptr;
    QList<KelIpcLink*> m_links;
    QQueue<QByteArray> m_queue; // encoded frames waiting for the client's connection
    bool m_bReportedUnreachable = false;
};

#endif // KELIPC_H
