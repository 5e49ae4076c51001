#ifndef TAVIX_HTTPTESTSERVER_H
#define TAVIX_HTTPTESTSERVER_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QString>

class QTcpServer;
class QTcpSocket;

// One scripted answer of HttpTestServer.
//   HttpTestReply::json("{\"success\":true}")         200 with a JSON body (any text: arrays, garbage too)
//   HttpTestReply::status(204) / status(401) / (500)   that status, optional body
//   HttpTestReply::redirect("http://elsewhere/")       302 with a Location header
//   HttpTestReply::never()                             no answer at all; the connection stays open
//   HttpTestReply::json(...).after(800)                the answer, 800 ms after the request arrived
struct HttpTestReply
{
    int statusCode = 404;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // extra header lines; Content-Length is always added
    int delayMs = 0;
    bool silent = false;

    static HttpTestReply json(const QByteArray& body, int statusCode = 200);
    static HttpTestReply status(int statusCode, const QByteArray& body = QByteArray());
    static HttpTestReply redirect(const QByteArray& location, int statusCode = 302);
    static HttpTestReply never();
    HttpTestReply after(int milliseconds) const;
};
Q_DECLARE_METATYPE(HttpTestReply) // usable as a QTest data column

// One request as it arrived.
struct HttpTestRequest
{
    QByteArray method;                    // "GET"
    QByteArray target;                    // "/api/x?b=1&a=2", exactly as sent
    QByteArray version;                   // "HTTP/1.1"
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QByteArray path() const;                                 // target before "?"
    QByteArray query() const;                                // target after "?", without it
    QList<QPair<QByteArray, QByteArray>> queryItems() const; // raw (still encoded) pairs, in order
};
Q_DECLARE_METATYPE(HttpTestRequest)

// A small HTTP/1.1 server on 127.0.0.1 (any free port) for tests. It answers each request with the next
// queued reply (enqueueReply), else the reply set for its path (setReply), else the default reply (404),
// closes the connection after every answer, and records every request in arrival order.
// It belongs to the creating thread, which must run its event loop (QTRY_*, QSignalSpy::wait, or a local
// event loop of a synchronous call) for requests to be served; clients may sit on any thread.
class HttpTestServer : public QObject
{
    Q_OBJECT
public:
    explicit HttpTestServer(QObject* parent = nullptr); // starts listening
    ~HttpTestServer() override;

    bool isListening() const;
    quint16 port() const;
    QString url(const QString& path = QString()) const; // "http://127.0.0.1:<port>/" + path

    void setDefaultReply(const HttpTestReply& reply);
    void setReply(const QByteArray& path, const HttpTestReply& reply); // path as in HttpTestRequest::path()
    void enqueueReply(const HttpTestReply& reply);

    QList<HttpTestRequest> requests() const { return m_requests; }
    int requestCount() const { return m_requests.size(); }
    HttpTestRequest lastRequest() const { return m_requests.value(m_requests.size() - 1); }

    // Stops listening and drops every open connection (pending and silent answers included).
    void close();

signals:
    void requestReceived(const HttpTestRequest& request);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    HttpTestReply replyFor(const HttpTestRequest& request);
    static void writeReply(QTcpSocket* socket, const HttpTestReply& reply);

    QTcpServer* m_pServer = nullptr;
    QMap<QTcpSocket*, QByteArray> m_buffers;
    QList<HttpTestReply> m_queue;
    QMap<QByteArray, HttpTestReply> m_routes;
    HttpTestReply m_defaultReply;
    QList<HttpTestRequest> m_requests;
};

#endif // TAVIX_HTTPTESTSERVER_H
