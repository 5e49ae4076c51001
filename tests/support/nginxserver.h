#ifndef TAVIX_NGINXSERVER_H
#define TAVIX_NGINXSERVER_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class QProcess;

// One line of NginxServer's access log.
struct NginxAccessLogEntry
{
    QByteArray method;    // "GET"
    QByteArray target;    // "/packages/a.tar.gz?x=1", as requested
    int status = 0;       // 200, 206, 404, 416 ...
    qint64 bytesSent = 0; // body bytes nginx handed to the connection
    QByteArray range;     // the request's Range header ("bytes=100-"), empty when it had none

    QByteArray path() const; // target before "?"
};

// Debian's nginx (/usr/sbin/nginx) for tests, on a free loopback port, in a temporary prefix folder that holds
// its configuration, pid file, temporary paths and logs:
//   nginx -p <prefix> -c <prefix>/conf/nginx.conf -g 'daemon off;'
// It serves a root folder (a given one, or <prefix>/html), answers "api/firewares/upwarenew" (under any base
// path) with the file <root>/catalogue/<productmodel>.json, limits the rate of every answer when asked, and
// logs each request as "$request" $status $body_bytes_sent "$http_range". Running as root, the worker runs as
// root too, so that it can read a root folder that only its owner may enter.
// The server stops when the object goes away, and also when the test process dies (even by SIGKILL: strictly,
// when the thread that started it ends, so start it from the test's main thread).
class NginxServer
{
public:
    explicit NginxServer(const QString& rootDir = QString());
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    static QString program();  // /usr/sbin/nginx
    static bool isAvailable(); // tests skip when false

    // Settings taken by the next start().
    void setLimitRate(qint64 bytesPerSecond);                // 0: no limit (the default)
    void setExtraServerConfig(const QByteArray& directives); // raw directives inside the server block

    // Writes the configuration and starts nginx; true once it accepts connections. A running server is restarted
    // (on the same port), so that changed settings take effect.
    bool start(QString* error = nullptr);
    void stop();
    bool isRunning() const;

    quint16 port() const { return m_port; }
    QString baseUrl() const;                // "http://127.0.0.1:<port>/"
    QString url(const QString& path) const; // baseUrl() + path
    QString rootDir() const { return m_rootDir; }
    QString prefixDir() const { return m_prefix.path(); }

    // Writes a file below the root folder (folders created as needed) and returns its full path.
    QString writeFile(const QString& relative, const QByteArray& content) const;

    QList<NginxAccessLogEntry> accessLog() const;
    QList<NginxAccessLogEntry> accessLog(const QByteArray& path) const; // only the requests for that path
    void clearAccessLog();
    QByteArray errorLog() const;

    static QList<NginxAccessLogEntry> parseAccessLog(const QByteArray& text);

private:
    QByteArray configuration() const;
    bool startOnce(QString* error, bool* portTaken);

    QTemporaryDir m_prefix;
    QString m_rootDir;
    quint16 m_port = 0;
    qint64 m_limitRate = 0;
    QByteArray m_extraServerConfig;
    std::unique_ptr<QProcess> m_pProcess;
};

#endif // TAVIX_NGINXSERVER_H
