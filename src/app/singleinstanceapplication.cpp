/*
 * Lets one process per user and key do the work while later ones pass their message to it.
 * initialize() derives the server name and tries the lock, whose result decides the role: the
 * holder opens a local server, and a process that finds the lock taken sets m_bRunning and may
 * call sendMessage(). On the holder's side each connection gets its own frame reader, and each
 * complete frame is answered with one byte and emitted as messageReceived.
 */
#include "singleinstanceapplication.h"

#include "instanceframereader.h"

#include "platform/instancelock.h"
#include "platform/platform.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>

namespace {

// QDeadlineTimer reports -1 for a deadline that never expires, and the waitFor calls take -1 as no
// limit; the clamp rules that out.
int remainingMs(const QDeadlineTimer& deadline)
{
    return static_cast<int>(qMax<qint64>(0, deadline.remainingTime()));
}

} // namespace

SingleInstanceApplication::SingleInstanceApplication(int& argc, char** argv) : QApplication(argc, argv) {}

SingleInstanceApplication::SingleInstanceApplication(int& argc, char** argv, const QString& key)
    : QApplication(argc, argv)
{
    initialize(key);
}

void SingleInstanceApplication::initialize(const QString& key)
{
    if (m_bInitialized)
        return;
    m_bInitialized = true;
    m_sKey = key;
    m_sName = serverName(key);
    takeKey();
}

SingleInstanceApplication::~SingleInstanceApplication()
{
    // Stop listening before the lock goes, so that a process that finds the key free finds no old server.
    if (m_pServer)
        m_pServer->close();
    // The server has no parent, so it is deleted here; sockets it still owns go with it.
    delete m_pServer;
    m_pServer = nullptr;
    m_pLock.reset();
}

QString SingleInstanceApplication::instanceName(const QString& key)
{
    // The line feed keeps user and key apart, so user "ab" with key "c" hashes differently from
    // user "a" with key "bc". The name is 52 characters long for any key (20 of prefix, 32 of
    // hash), which suits file names and the short limit on POSIX socket paths.
    const QByteArray hash =
        QCryptographicHash::hash((Platform::currentUserIdentity() + QLatin1Char('\n') + key).toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    return QStringLiteral("TavixSingleInstance-") + QString::fromLatin1(hash);
}

QString SingleInstanceApplication::serverName(const QString& key)
{
#if defined(Q_OS_WIN)
    // A named pipe: the name alone, in the system's pipe namespace.
    return instanceName(key);
#else
    return Platform::userRuntimeDir() + QLatin1Char('/') + instanceName(key);
#endif
}

QString SingleInstanceApplication::lockFilePath(const QString& key)
{
    return Platform::userRuntimeDir() + QLatin1Char('/') + instanceName(key) + QStringLiteral(".lock");
}

void SingleInstanceApplication::takeKey()
{
    if (Platform::userRuntimeDir().isEmpty()) {
        qDebug() << "SingleInstanceApplication no private folder for the lock, running without one";
        return;
    }
    m_pLock = std::make_unique<Platform::InstanceLock>(lockFilePath(m_sKey));
    switch (m_pLock->tryLock()) {
    case Platform::InstanceLock::Result::HeldElsewhere:
        // No server is made here: m_sName belongs to the process that holds the lock, and
        // sendMessage() connects to it.
        m_bRunning = true;
        return;
    case Platform::InstanceLock::Result::Failed:
        qDebug() << "SingleInstanceApplication cannot lock" << m_pLock->path() << m_pLock->errorString()
                 << "running without a lock";
        return;
    // Only the lock holder may go on to the removal below, which would otherwise take the socket
    // away from a live instance.
    case Platform::InstanceLock::Result::Locked:
        break;
    }
    // A server name left behind by a killed instance would make listen() fail.
    QLocalServer::removeServer(m_sName);
    m_pServer = new QLocalServer;
    // The option works only when set before listen(), which creates the socket or pipe.
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_pServer, &QLocalServer::newConnection, this, &SingleInstanceApplication::acceptConnections);
    if (!m_pServer->listen(m_sName))
        qDebug() << "SingleInstanceApplication listen failed on" << m_sName << m_pServer->errorString()
                 << "- later starts cannot hand their launch over";
}

void SingleInstanceApplication::acceptConnections()
{
    while (QLocalSocket* socket = m_pServer->nextPendingConnection()) {
        // The reader lives as long as the connection that feeds it.
        auto reader = std::make_shared<InstanceFrameReader>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, reader] { readFrames(socket, reader.get()); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes may have arrived before readyRead was connected, and the signal is not repeated
        // for them.
        readFrames(socket, reader.get());
    }
}

void SingleInstanceApplication::readFrames(QLocalSocket* socket, InstanceFrameReader* reader)
{
    // The reader is kept alive by the socket's connection, so once the guard is null neither
    // pointer may be used.
    QPointer<QLocalSocket> guard(socket);
    for (;;) {
        // One read may bring several frames or part of one; each turn delivers at most one message
        // and then looks for more.
        reader->append(socket->readAll());
        QString message;
        if (!reader->next(&message))
            break;
        // The answer goes out before the signal, so the sender does not wait for the receivers'
        // work.
        socket->write(&InstanceFrame::acknowledgement, 1);
        socket->flush();
        emit messageReceived(message);
        // A receiver may run a nested event loop in which the connection ends.
        if (!guard)
            return;
    }
    if (reader->failed())
        socket->abort();
}

bool SingleInstanceApplication::sendMessage(const QString& message, int timeoutMs)
{
    if (!m_bRunning)
        return false;
    // One deadline covers connecting, writing and reading. A negative timeout becomes 0, because
    // QDeadlineTimer takes -1 as never expiring.
    const QDeadlineTimer deadline(qMax(0, timeoutMs));
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(m_sName);
        if (socket.waitForConnected(remainingMs(deadline)))
            break;
        // The running instance may have taken the key a moment ago and not be listening yet.
        if (deadline.hasExpired())
            return false;
        socket.abort();
        // Pauses 20 ms between attempts, or less near the end: with 7 ms left it sleeps 7 ms.
        QThread::msleep(static_cast<unsigned long>(qMin(20, remainingMs(deadline))));
    }
    socket.write(InstanceFrame::encode(message));
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !socket.waitForBytesWritten(remainingMs(deadline)))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(remainingMs(deadline)))
            return false;
    }
    char answer = 0;
    socket.getChar(&answer);
    socket.disconnectFromServer();
    return answer == InstanceFrame::acknowledgement;
}
