/*
 * Serves scripted HTTP answers on a loopback port, driven by Qt socket signals. Each accepted
 * socket gets a buffer in m_buffers, which grows until the headers and the announced body are
 * complete. The request is then recorded, its reply chosen, and requestReceived emitted before the
 * answer is written or scheduled. As the reply is picked before the signal, a slot that changes
 * the script affects later requests only.
 */
#include "httptestserver.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

HttpTestReply HttpTestReply::json(const QByteArray& body, int statusCode)
{
    HttpTestReply reply;
    reply.statusCode = statusCode;
    reply.body = body;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return reply;
}

HttpTestReply HttpTestReply::status(int statusCode, const QByteArray& body)
{
    HttpTestReply reply;
    reply.statusCode = statusCode;
    reply.body = body;
    return reply;
}

HttpTestReply HttpTestReply::redirect(const QByteArray& location, int statusCode)
{
    HttpTestReply reply;
    reply.statusCode = statusCode;
    reply.headers.append(qMakePair(QByteArray("Location"), location));
    return reply;
}

HttpTestReply HttpTestReply::never()
{
    HttpTestReply reply;
    reply.silent = true;
    return reply;
}

HttpTestReply HttpTestReply::after(int milliseconds) const
{
    HttpTestReply reply = *this;
    reply.delayMs = milliseconds;
    return reply;
}

QByteArray HttpTestRequest::path() const
{
    const int mark = target.indexOf('?');
    return mark < 0 ? target : target.left(mark);
}

QByteArray HttpTestRequest::query() const
{
    // The first mark splits, so "/a?x=1?2" has the query "x=1?2". A target without a mark and one
    // that ends in it both give an empty result.
    const int mark = target.indexOf('?');
    return mark < 0 ? QByteArray() : target.mid(mark + 1);
}

QList<QPair<QByteArray, QByteArray>> HttpTestRequest::queryItems() const
{
    QList<QPair<QByteArray, QByteArray>> items;
    const QByteArray text = query();
    // Splitting an empty text would yield one empty piece, and so one pair with an empty name.
    if (text.isEmpty())
        return items;
    for (const QByteArray& pair : text.split('&')) {
        // "a=1&b&c=x=y" gives ("a", "1"), ("b", "") and ("c", "x=y"): only the first equals sign
        // separates.
        const int equals = pair.indexOf('=');
        if (equals < 0)
            items.append({pair, QByteArray()});
        else
            items.append({pair.left(equals), pair.mid(equals + 1)});
    }
    return items;
}

HttpTestServer::HttpTestServer(QObject* parent) : QObject(parent), m_pServer(new QTcpServer(this))
{
    // Lets requestReceived carry its argument through queued connections, and so to receivers in
    // other threads.
    qRegisterMetaType<HttpTestRequest>();
    connect(m_pServer, &QTcpServer::newConnection, this, &HttpTestServer::onNewConnection);
    m_pServer->listen(QHostAddress::LocalHost, 0);
}

HttpTestServer::~HttpTestServer()
{
    close();
}

bool HttpTestServer::isListening() const
{
    return m_pServer->isListening();
}

quint16 HttpTestServer::port() const
{
    return m_pServer->serverPort();
}

QString HttpTestServer::url(const QString& path) const
{
    // The slash is already here, so pass "api/x"; the matching key for setReply() is "/api/x", as
    // the request line carries it.
    return QStringLiteral("http://127.0.0.1:%1/").arg(port()) + path;
}

void HttpTestServer::setDefaultReply(const HttpTestReply& reply)
{
    m_defaultReply = reply;
}

void HttpTestServer::setReply(const QByteArray& path, const HttpTestReply& reply)
{
    m_routes.insert(path, reply);
}

void HttpTestServer::enqueueReply(const HttpTestReply& reply)
{
    m_queue.append(reply);
}

void HttpTestServer::close()
{
    m_pServer->close();
    const QList<QTcpSocket*> sockets = m_buffers.keys();
    m_buffers.clear();
    for (QTcpSocket* socket : sockets) {
        // Without the disconnect, abort() would run the disconnected lambda from
        // onNewConnection().
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void HttpTestServer::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is drained.
    while (QTcpSocket* socket = m_pServer->nextPendingConnection()) {
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void HttpTestServer::onReadyRead(QTcpSocket* socket)
{
    // For a socket that was already dropped, operator[] below would create a new entry.
    if (!m_buffers.contains(socket))
        return;
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    HttpTestRequest request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    // Splitting at "\n" leaves the "\r" on each line, which trimmed() removes. value() gives empty
    // parts for a malformed request line.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    request.version = requestLine.value(2);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        // Lines without a name before the colon are skipped. Of a repeated header the last one
        // stays, as insert() replaces.
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const int length = request.headers.value("content-length").toInt();
    // With headerEnd at 40 and a Content-Length of 10, the request is complete at 54 bytes. A
    // missing or unreadable length counts as 0.
    if (buffer.size() < headerEnd + 4 + length)
        return; // the body is still on its way
    request.body = buffer.mid(headerEnd + 4, length);
    // The reference into m_buffers is not used past this point, because a slot of requestReceived
    // may call close(), which empties the map.
    buffer.clear();

    m_requests.append(request);
    const HttpTestReply reply = replyFor(request);
    emit requestReceived(request);
    if (reply.silent)
        return;
    // The socket is the timer's context, so the answer is dropped when the socket is deleted
    // before the delay ends.
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, socket, [socket, reply] { writeReply(socket, reply); });
    else
        writeReply(socket, reply);
}

HttpTestReply HttpTestServer::replyFor(const HttpTestRequest& request)
{
    // A queued reply is used up by one request, whatever its path, while route and default replies
    // can be given repeatedly.
    if (!m_queue.isEmpty())
        return m_queue.takeFirst();
    const auto route = m_routes.constFind(request.path());
    if (route != m_routes.constEnd())
        return route.value();
    return m_defaultReply;
}

void HttpTestServer::writeReply(QTcpSocket* socket, const HttpTestReply& reply)
{
    static const QMap<int, QByteArray> reasons = {{200, "OK"},
                                                  {204, "No Content"},
                                                  {301, "Moved Permanently"},
                                                  {302, "Found"},
                                                  {400, "Bad Request"},
                                                  {401, "Unauthorized"},
                                                  {403, "Forbidden"},
                                                  {404, "Not Found"},
                                                  {500, "Internal Server Error"},
                                                  {503, "Service Unavailable"}};
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(reply.statusCode) + ' ' + reasons.value(reply.statusCode, "Status") + "\r\n";
    for (const auto& header : reply.headers)
        out += header.first + ": " + header.second + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += reply.body;
    socket->write(out);
    // disconnectFromHost() first sends the bytes still waiting, where abort() would discard them.
    socket->disconnectFromHost();
}
