#include "kelipc.h"

#include "kelipcconstants.h"
#include "kelipcframereader.h"
#include "kelipclink.h"

#include "platform/peercredentials.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringList>
#include <QTimer>

namespace {

#if !defined(Q_OS_WIN)
// Creates <folder> and every missing folder above it, each readable and searchable by every local user, so
// that clients of any user reach the socket inside. Folders that already exist keep their permissions.
bool makeServiceFolder(const QString& folder)
{
    QStringList missing;
    for (QDir dir(folder); !dir.exists() && !dir.isRoot(); dir.setPath(QFileInfo(dir.absolutePath()).path()))
        missing.prepend(dir.absolutePath());
    if (!QDir().mkpath(folder))
        return false;
    const QFile::Permissions everyoneCanEnter = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    for (const QString& created : qAsConst(missing))
        QFile::setPermissions(created, everyoneCanEnter);
    return true;
}

#endif

// Whether a server answers on the name. A socket file that nobody answers on was left by a server that ended
// without cleaning up.
bool isServedSocket(const QString& name)
{
    QLocalSocket probe;
    probe.connectToServer(name);
    const bool served = probe.waitForConnected(1000);
    probe.abort();
    return served;
}

} // namespace

KelIPC::KelIPC(int channel, bool isServer, QObject* parent)
    : QObject(parent)
    , m_bServer(isServer)
    , m_sName(serverName(channel))
    , m_incompleteFrameTimeoutMs(KelIpcConstants::kIncompleteFrameTimeoutMs)
{
    // The process may end right after its last text: write what is still waiting before it does.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &KelIPC::flush);
    if (m_bServer) {
        m_pListenTimer = new QTimer(this);
        m_pListenTimer->setSingleShot(true);
        connect(m_pListenTimer, &QTimer::timeout, this, &KelIPC::checkListening);
        startServer();
        m_pListenTimer->start(KelIpcConstants::kListenCheckIntervalMs);
        return;
    }
    m_pRetryTimer = new QTimer(this);
    m_pRetryTimer->setSingleShot(true);
    m_pRetryTimer->setInterval(KelIpcConstants::kReconnectIntervalMs);
    connect(m_pRetryTimer, &QTimer::timeout, this, &KelIPC::tryConnect);
    tryConnect();
}

KelIPC::~KelIPC()
{
    const QList<KelIpcLink*> links = m_links;
    m_links.clear();
    const QDeadlineTimer deadline(KelIpcConstants::kFlushTimeoutMs);
    // One deadline for all connections together.
    for (KelIpcLink* link : links) {
        link->disconnect(this);
        link->flushUntil(deadline);
        link->abandon();
    }
    qDeleteAll(links);
    if (m_pAttempt) {
        m_pAttempt->disconnect(this);
        delete m_pAttempt;
    }
}

QString KelIPC::serverName(int channel)
{
#if defined(Q_OS_WIN)
    return QStringLiteral("kelipc-%1").arg(channel);
#else
    return Platform::commonAppDataDir() + QStringLiteral("/Ombrel/TavixUpdateService/kelipc-%1.sock").arg(channel);
#endif
}

int KelIPC::sentInfo(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() > KelIpcConstants::kMaxFrameBytes)
        return -1;
    if (!m_bServer && m_links.isEmpty()) {
        if (m_queue.size() >= KelIpcConstants::kMaxQueuedTexts)
            return -1;
        m_queue.enqueue(KelIpcFrameReader::encode(utf8));
        return utf8.size();
    }
    const QByteArray frame = KelIpcFrameReader::encode(utf8);
    for (KelIpcLink* link : qAsConst(m_links))
        link->send(frame);
    return utf8.size();
}

bool KelIPC::isConnected() const
{
    return !m_links.isEmpty();
}

void KelIPC::flush()
{
    const QDeadlineTimer deadline(KelIpcConstants::kFlushTimeoutMs);
    // A link that closes while it is being flushed leaves the list; it is deleted later.
    const QList<KelIpcLink*> links = m_links;
    for (KelIpcLink* link : links)
        link->flushUntil(deadline);
}

void KelIPC::setIncompleteFrameTimeout(int msecs)
{
    m_incompleteFrameTimeoutMs = msecs;
    for (KelIpcLink* link : qAsConst(m_links))
        link->setIncompleteFrameTimeout(msecs);
}

bool KelIPC::startServer()
{
    if (!m_pServer) {
        m_pServer = new QLocalServer(this);
        connect(m_pServer, &QLocalServer::newConnection, this, &KelIPC::acceptClients);
    }
#if !defined(Q_OS_WIN)
    if (!makeServiceFolder(QFileInfo(m_sName).path()))
        qDebug() << "KelIPC cannot create the folder of" << m_sName;
    const bool nameTaken = QFileInfo(m_sName).exists() || QFileInfo(m_sName).isSymLink();
#else
    const bool nameTaken = true; // a pipe leaves no file to look at
#endif
    if (nameTaken) {
        // Another server answers on this channel: taking its name over would cut its clients off.
        if (isServedSocket(m_sName)) {
            qDebug() << "KelIPC listen failed on" << m_sName << "another server answers there";
            return false;
        }
        QLocalServer::removeServer(m_sName);
    }
#if !defined(Q_OS_WIN)
    // Every local user's client may connect; the client checks who serves.
    m_pServer->setSocketOptions(QLocalServer::WorldAccessOption);
#endif
    if (m_pServer->listen(m_sName)) {
        qDebug() << "KelIPC listening on" << m_sName;
        m_bListened = true;
        return true;
    }
    qDebug() << "KelIPC listen failed on" << m_sName << m_pServer->errorString();
    return false;
}

void KelIPC::checkListening()
{
    // A server that never got its name (another one answers there) stays out of the way.
    if (!m_bListened)
        return;
    // The local server closes its socket by itself when accepting fails (no descriptor left, for instance),
    // records why and still calls itself listening; nobody could connect again for the rest of its life.
    if (m_pServer->isListening() && m_pServer->errorString().isEmpty()) {
        m_bListenLost = false;
        m_listenRetryMs = KelIpcConstants::kListenCheckIntervalMs;
        m_pListenTimer->start(KelIpcConstants::kListenCheckIntervalMs);
        return;
    }
    if (!m_bListenLost) {
        qDebug() << "KelIPC stopped listening on" << m_sName << m_pServer->errorString() << "- listening again";
        m_bListenLost = true;
        m_listenRetryMs = KelIpcConstants::kListenCheckIntervalMs;
    } else {
        m_listenRetryMs = qMin(m_listenRetryMs * 2, KelIpcConstants::kMaxListenRetryIntervalMs);
    }
    m_pServer->close();
    if (startServer()) {
        m_bListenLost = false;
        m_listenRetryMs = KelIpcConstants::kListenCheckIntervalMs;
    }
    m_pListenTimer->start(m_listenRetryMs);
}

void KelIPC::acceptClients()
{
    while (QLocalSocket* socket = m_pServer->nextPendingConnection()) {
        if (m_links.size() >= KelIpcConstants::kMaxConnections) {
            qDebug() << "KelIPC connection refused:" << KelIpcConstants::kMaxConnections << "connections open";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        addLink(socket);
        emit connected();
    }
}

void KelIPC::tryConnect()
{
    if (m_pAttempt || !m_links.isEmpty())
        return;
    auto* attempt = new QLocalSocket(this);
    m_pAttempt = attempt;
    connect(attempt, &QLocalSocket::connected, this, &KelIPC::attemptConnected);
    connect(attempt, &QLocalSocket::errorOccurred, this, &KelIPC::attemptFailed);
    attempt->connectToServer(m_sName);
}

void KelIPC::attemptConnected()
{
    QLocalSocket* socket = m_pAttempt;
    if (!socket)
        return;
    m_pAttempt = nullptr;
    socket->disconnect(this);
    const Platform::LocalPeerCheck peer = Platform::checkLocalSocketPeer(socket->socketDescriptor());
    if (!peer.trusted) {
        qDebug() << "KelIPC peer refused" << peer.uid;
        socket->abort();
        socket->deleteLater();
        scheduleRetry();
        return;
    }
    addLink(socket);
    m_bReportedUnreachable = false;
    qDebug() << "KelIPC connected to" << m_sName;
    KelIpcLink* link = m_links.constLast();
    while (!m_queue.isEmpty())
        link->send(m_queue.dequeue());
    emit connected();
}

void KelIPC::attemptFailed()
{
    QLocalSocket* socket = m_pAttempt;
    if (!socket)
        return;
    m_pAttempt = nullptr;
    socket->disconnect(this);
    if (!m_bReportedUnreachable) {
        // A name that is not a path lies in the temporary folder, as QLocalSocket resolves it.
        const QString socketPath = QDir::isAbsolutePath(m_sName) ? m_sName : QDir(QDir::tempPath()).filePath(m_sName);
        if (QFileInfo::exists(socketPath))
            qDebug().noquote() << "KelIPC socket" << socketPath << "exists, but no update service listens on it";
        else
            qDebug().noquote() << "KelIPC socket not found:" << socketPath << "(the update service is not running)";
        qDebug() << "KelIPC server not reachable, retrying every" << KelIpcConstants::kReconnectIntervalMs
                 << "ms:" << m_sName << socket->errorString();
        m_bReportedUnreachable = true;
    }
    socket->abort();
    socket->deleteLater();
    scheduleRetry();
}

void KelIPC::scheduleRetry()
{
    if (m_pRetryTimer && !m_pRetryTimer->isActive())
        m_pRetryTimer->start();
}

KelIpcLink* KelIPC::addLink(QLocalSocket* socket)
{
    auto* link = new KelIpcLink(socket, m_incompleteFrameTimeoutMs, this);
    connect(link, &KelIpcLink::textReceived, this, &KelIPC::sigRecvInfo);
    connect(link, &KelIpcLink::closed, this, [this, link]() { linkClosed(link); });
    m_links.append(link);
    return link;
}

void KelIPC::linkClosed(KelIpcLink* link)
{
    if (!m_links.removeOne(link))
        return;
    link->disconnect(this);
    link->deleteLater();
    if (!m_bServer)
        qDebug() << "KelIPC connection lost, reconnecting:" << m_sName;
    emit disconnected();
    scheduleRetry();
}
