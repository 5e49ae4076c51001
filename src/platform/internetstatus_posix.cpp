#include "internetstatus.h"

#include <QByteArray>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cctype>
#include <memory>

// One HTTP/1.1 GET over a plain socket per site. (A network access manager would do the same, but its
// construction loads the bearer plugins and their D-Bus connections, which costs more than the whole probe.)
namespace {

constexpr int attemptLimitMs = 10000;
constexpr int interruptionPollMs = 50;

// Where the request goes and what its request line names.
struct Route
{
    QNetworkProxy socketProxy = QNetworkProxy(QNetworkProxy::NoProxy); // what the socket itself goes through
    QString host;                                                      // what the socket connects to
    quint16 port = 0;
    bool throughCachingProxy = false; // the request line carries the absolute URI
};

// The system's proxy configuration (http_proxy, https_proxy, no_proxy, ...) for the site, chosen as an
// access manager chooses: the first proxy that can carry the request; a plain request may go to an HTTP
// proxy as a whole, an encrypted one only through a tunnel. False when none fits.
bool routeFor(const QUrl& url, bool secure, Route* route)
{
    const quint16 sitePort = static_cast<quint16>(url.port(secure ? 443 : 80));
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    for (const QNetworkProxy& proxy : proxies) {
        const bool httpProxy =
            proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::HttpCachingProxy;
        if (!secure && httpProxy && (proxy.capabilities() & QNetworkProxy::CachingCapability)) {
            route->host = proxy.hostName();
            route->port = proxy.port();
            route->throughCachingProxy = true;
            return true;
        }
        if (proxy.isTransparentProxy()) {
            route->socketProxy = proxy;
            route->host = url.host();
            route->port = sitePort;
            return true;
        }
    }
    return false;
}

QByteArray requestFor(const QUrl& url, bool throughCachingProxy)
{
    QUrl::FormattingOptions format(QUrl::RemoveFragment | QUrl::RemoveUserInfo | QUrl::FullyEncoded);
    if (!throughCachingProxy)
        format |= QUrl::RemoveScheme | QUrl::RemoveAuthority;
    QUrl target = url;
    if (target.path().isEmpty())
        target.setPath(QStringLiteral("/"));
    else
        format |= QUrl::NormalizePathSegments;

    const QString hostName = url.host();
    QByteArray host;
    const QHostAddress address(hostName);
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        host = '[' + hostName.toLatin1() + ']';
    else if (!address.isNull())
        host = hostName.toLatin1();
    else
        host = QUrl::toAce(hostName);
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());

    return "GET " + target.toEncoded(format) + " HTTP/1.1\r\n" + "Host: " + host +
           "\r\n"
           "User-Agent: SP_InetStatus/1.0\r\n"
           "Cache-Control: no-cache\r\n"
           "Pragma: no-cache\r\n"
           "Connection: close\r\n"
           "\r\n";
}

// "HTTP/n.n xxx ...": a version, a numeric status code.
bool isStatusLine(const QByteArray& line)
{
    if (line.size() < 11 || !line.startsWith("HTTP/") || line.at(6) != '.' || line.at(8) != ' ')
        return false;
    if (!std::isdigit(static_cast<unsigned char>(line.at(5))) || !std::isdigit(static_cast<unsigned char>(line.at(7))))
        return false;
    const int end = line.indexOf(' ', 9);
    bool ok = false;
    line.mid(9, end < 0 ? -1 : end - 9).trimmed().toInt(&ok);
    return ok;
}

// One GET without cache; any HTTP response counts as opened (nothing after its status line is read).
// Bounded by attemptLimitMs and by an interruption request of the calling thread.
bool openSite(const QString& site)
{
    const QUrl url(site);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const bool secure = url.scheme() == QLatin1String("https");
    if (!secure && url.scheme() != QLatin1String("http"))
        return false;
    if (secure && !QSslSocket::supportsSsl())
        return false;
    Route route;
    if (!routeFor(url, secure, &route))
        return false;

    std::unique_ptr<QTcpSocket> socket;
    if (secure)
        socket = std::make_unique<QSslSocket>();
    else
        socket = std::make_unique<QTcpSocket>();
    socket->setProxy(route.socketProxy);

    QEventLoop loop;
    bool opened = false;
    QByteArray received;
    const QByteArray request = requestFor(url, route.throughCachingProxy);
    const auto send = [&] {
        socket->write(request);
    };
    if (secure)
        QObject::connect(static_cast<QSslSocket*>(socket.get()), &QSslSocket::encrypted, &loop, send);
    else
        QObject::connect(socket.get(), &QTcpSocket::connected, &loop, send);
    QObject::connect(socket.get(), &QTcpSocket::readyRead, &loop, [&] {
        received += socket->readAll();
        const int end = received.indexOf('\n');
        if (end >= 0 || received.size() > 4096) {
            opened = isStatusLine(received.left(end < 0 ? received.size() : end));
            loop.quit();
        }
    });
    QObject::connect(socket.get(), &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(attemptLimitMs);
    QTimer interruption;
    QObject::connect(&interruption, &QTimer::timeout, &loop, [&loop] {
        if (QThread::currentThread()->isInterruptionRequested())
            loop.quit();
    });
    interruption.start(interruptionPollMs);

    if (secure)
        static_cast<QSslSocket*>(socket.get())->connectToHostEncrypted(route.host, route.port);
    else
        socket->connectToHost(route.host, route.port);
    if (socket->state() != QAbstractSocket::UnconnectedState)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    socket->abort();
    return opened;
}

} // namespace

namespace Platform {

bool checkInternetStatus(const QString& firstSite, const QString& secondSite)
{
    if (openSite(firstSite))
        return true;
    if (QThread::currentThread()->isInterruptionRequested())
        return false;
    return openSite(secondSite);
}

} // namespace Platform
