#ifndef TAVIX_SINGLEINSTANCEAPPLICATION_H
#define TAVIX_SINGLEINSTANCEAPPLICATION_H

#include <QApplication>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;
class InstanceFrameReader;

// A widget application that knows whether another live process of the same user runs with the same key.
// The first process to take the key holds a lock file (a lock left by a dead process counts as free) and
// listens on a local server; every later one forwards its message there and ends.
class SingleInstanceApplication : public QApplication
{
    Q_OBJECT

public:
    SingleInstanceApplication(int& argc, char** argv, const QString& key);
    ~SingleInstanceApplication() override;

    QString key() const { return m_sKey; }

    // True when another live process holds the same key; this process then only forwards.
    bool isRunning() const { return m_bRunning; }

    // Hands the whole message to the running instance, waiting at most timeoutMs in all; true once the
    // running instance has acknowledged it. False when this process is itself the running instance.
    bool sendMessage(const QString& message, int timeoutMs);

    // The name of the lock file and of the local server, both derived from the key and the user.
    static QString instanceName(const QString& key);

signals:
    // In the running instance, on the GUI thread, once for every message handed over.
    void messageReceived(QString message);

private:
    void takeKey();
    void acceptConnections();
    void readFrames(QLocalSocket* socket, InstanceFrameReader* reader);

    QString m_sKey;
    QString m_sName;
    bool m_bRunning = false;
    std::unique_ptr<QLockFile> m_pLock;
    QLocalServer* m_pServer = nullptr;
};

#endif // TAVIX_SINGLEINSTANCEAPPLICATION_H
