#ifndef TAVIX_SINGLEINSTANCEAPPLICATION_H
#define TAVIX_SINGLEINSTANCEAPPLICATION_H

#include <QApplication>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;
class InstanceFrameReader;
namespace Platform {
class InstanceLock;
}

// A widget application that knows whether another live process of the same user runs with the same key.
// The first process to take the key holds a lock the system releases when that process ends, and listens on
// a local server; every later one forwards its message there and ends. The user is the one the system
// says runs the process; lock and server live in the user's private run-time folder.
class SingleInstanceApplication : public QApplication
{
    Q_OBJECT

public:
    // Detection starts with initialize(), once the key is known (it is made of the arguments Qt leaves).
    SingleInstanceApplication(int& argc, char** argv);
    // Both steps at once.
    SingleInstanceApplication(int& argc, char** argv, const QString& key);
    ~SingleInstanceApplication() override;

    // Takes the key, or learns that another live process holds it. Only the first call counts.
    void initialize(const QString& key);

    QString key() const { return m_sKey; }

    // True when another live process holds the same key; this process then only forwards.
    bool isRunning() const { return m_bRunning; }

    // Hands the whole message to the running instance, waiting at most timeoutMs in all; true once the
    // running instance has acknowledged it. False when this process is itself the running instance.
    bool sendMessage(const QString& message, int timeoutMs);

    // The base name of the lock file and of the local server, derived from the key and the user.
    static QString instanceName(const QString& key);
    // The local server's name (on POSIX the socket's path in the user's run-time folder) and the lock file.
    static QString serverName(const QString& key);
    static QString lockFilePath(const QString& key);

signals:
    // In the running instance, on the GUI thread, once for every message handed over.
    void messageReceived(QString message);

private:
    void takeKey();
    void acceptConnections();
    void readFrames(QLocalSocket* socket, InstanceFrameReader* reader);

    QString m_sKey;
    QString m_sName;
    bool m_bInitialized = false;
    bool m_bRunning = false;
    std::unique_ptr<Platform::InstanceLock> m_pLock;
    QLocalServer* m_pServer = nullptr;
};

#endif // TAVIX_SINGLEINSTANCEAPPLICATION_H
