/*
 * Runs a private nginx on a loopback port, with its configuration, pid file and logs in a
 * temporary prefix folder. start() chooses the port and startOnce() writes the configuration,
 * launches nginx and polls until a test connection succeeds; a port conflict leads to another
 * attempt on a new port. The rate limit and extra directives are read when the configuration is
 * written, so changes take effect at the next start(). Requests are read back from the access log,
 * whose format and parser must change together.
 */
#include "nginxserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const char* const kProgram = "/usr/sbin/nginx";
const int kStartTimeoutMs = 15000;

// nginx ends (fast shutdown, workers included) when the process that started it dies, even by SIGKILL,
// so that a test killed on its time-out leaves no server behind.
class NginxProcess : public QProcess
{
protected:
    // Runs in the child between fork and exec, and the setting survives the exec of an ordinary
    // program. Linux ties it to the thread that started the child, so a server started from a
    // helper thread ends with that thread.
    void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }
};

quint16 freeLoopbackPort()
{
    // The probe closes on return and gives the port back, so another process may take it before
    // nginx binds; start() retries for that case. A result of 0 means no port was found.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

QByteArray quoted(const QString& path)
{
    QByteArray text = QFile::encodeName(path);
    // Backslashes must be doubled first. In the other order, the backslash added before a quote
    // would be doubled too and the quote would end the string.
    text.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + text + '"';
}

} // namespace

QByteArray NginxAccessLogEntry::path() const
{
    const int mark = target.indexOf('?');
    return mark < 0 ? target : target.left(mark);
}

// The initialiser of m_rootDir reads m_prefix, so m_prefix must be declared before it in the
// class.
NginxServer::NginxServer(const QString& rootDir)
    : m_rootDir(rootDir.isEmpty() ? m_prefix.path() + QStringLiteral("/html") : rootDir)
{
    QDir prefix(m_prefix.path());
    // nginx creates neither the folder of its log files nor the parent of its temp paths, so they
    // have to exist before it starts.
    prefix.mkpath(QStringLiteral("conf"));
    prefix.mkpath(QStringLiteral("logs"));
    prefix.mkpath(QStringLiteral("temp"));
    QDir().mkpath(m_rootDir);
}

NginxServer::~NginxServer()
{
    stop();
}

QString NginxServer::program()
{
    return QString::fromLatin1(kProgram);
}

bool NginxServer::isAvailable()
{
    return QFileInfo(program()).isExecutable();
}

void NginxServer::setLimitRate(qint64 bytesPerSecond)
{
    m_limitRate = bytesPerSecond;
}

void NginxServer::setExtraServerConfig(const QByteArray& directives)
{
    m_extraServerConfig = directives;
}

QByteArray NginxServer::configuration() const
{
    const QString prefix = m_prefix.path();
    QByteArray conf;
    // The master only binds the port and starts the worker; as root the worker would otherwise drop to
    // "nobody", which may not enter a temporary root folder.
    if (::geteuid() == 0)
        conf += "user root root;\n";
    conf += "worker_processes 1;\n";
    conf += "pid " + quoted(prefix + QStringLiteral("/logs/nginx.pid")) + ";\n";
    conf += "error_log " + quoted(prefix + QStringLiteral("/logs/error.log")) + " info;\n";
    conf += "events { worker_connections 128; }\n";
    conf += "http {\n";
    conf += "    default_type application/octet-stream;\n";
    conf += "    types { application/json json; }\n";
    // Gives lines such as "GET /a.bin HTTP/1.1" 206 100 "bytes=0-99". parseAccessLog() relies on
    // this order and quoting. The byte count leaves out the response headers.
    conf += "    log_format tavix '\"$request\" $status $body_bytes_sent \"$http_range\"';\n";
    conf += "    access_log " + quoted(prefix + QStringLiteral("/logs/access.log")) + " tavix;\n";
    // Otherwise the paths built into nginx would apply, which may lie in system folders that an
    // ordinary user cannot write.
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        conf += QByteArray("    ") + temp + "_temp_path " + quoted(prefix + QStringLiteral("/temp/") + temp) + ";\n";
    conf += "    server {\n";
    conf += "        listen 127.0.0.1:" + QByteArray::number(m_port) + ";\n";
    conf += "        root " + quoted(m_rootDir) + ";\n";
    // nginx applies the rate to each request, not to the server as a whole. Zero or less leaves
    // the directive out.
    if (m_limitRate > 0)
        conf += "        limit_rate " + QByteArray::number(m_limitRate) + ";\n";
    // Matches a path with this ending, whatever comes before it.
    // "/api/firewares/upwarenew?productmodel=X1" is answered with catalogue/X1.json below the
    // root, or with 404 when there is no such file.
    conf += "        location ~ /api/firewares/upwarenew$ {\n";
    conf += "            default_type application/json;\n";
    conf += "            try_files /catalogue/$arg_productmodel.json =404;\n";
    conf += "        }\n";
    if (!m_extraServerConfig.isEmpty())
        conf += m_extraServerConfig + "\n";
    conf += "    }\n";
    conf += "}\n";
    return conf;
}

bool NginxServer::start(QString* error)
{
    stop();
    if (!isAvailable()) {
        if (error)
            *error = program() + QStringLiteral(" is not installed");
        return false;
    }
    // A port that is already set is kept for the first attempt, so URLs handed out earlier stay
    // valid across a restart. After a conflict a new port is chosen even then, and url() changes
    // with it.
    const bool portChosenHere = m_port == 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (portChosenHere || attempt > 0)
            m_port = freeLoopbackPort();
        bool portTaken = false;
        if (startOnce(error, &portTaken))
            return true;
        // Another process took the port between the probe and nginx's bind: try another one.
        if (!portTaken)
            return false;
    }
    return false;
}

bool NginxServer::startOnce(QString* error, bool* portTaken)
{
    const QString prefix = m_prefix.path();
    const QString confPath = prefix + QStringLiteral("/conf/nginx.conf");
    const QString pidPath = prefix + QStringLiteral("/logs/nginx.pid");
    const QString errorLogPath = prefix + QStringLiteral("/logs/error.log");
    // A stale pid file would look like a finished start-up below, and an old error log could
    // report a port conflict that belongs to an earlier attempt.
    QFile::remove(pidPath);
    QFile::remove(errorLogPath);
    {
        // The inner scope closes the file, which flushes it to disk before nginx reads it.
        QFile conf(confPath);
        if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate) || conf.write(configuration()) < 0) {
            if (error)
                *error = QStringLiteral("cannot write ") + confPath;
            return false;
        }
    }

    m_pProcess.reset(new NginxProcess);
    m_pProcess->setProgram(program());
    // "daemon off" keeps the nginx master as the direct child, so the state and signals of
    // m_pProcess concern the server itself and not a launcher that has already exited.
    m_pProcess->setArguments({QStringLiteral("-p"), prefix + QLatin1Char('/'), QStringLiteral("-c"), confPath,
                              QStringLiteral("-e"), errorLogPath, QStringLiteral("-g"), QStringLiteral("daemon off;")});
    m_pProcess->setProcessChannelMode(QProcess::MergedChannels);
    m_pProcess->start();

    // Waits briefly so that a dying nginx can finish its messages, then searches its output and
    // error log for the port conflict that makes start() try again. The process object is dropped,
    // so isRunning() is false after a failure.
    const auto failure = [&](const QString& why) {
        m_pProcess->waitForFinished(2000);
        const QByteArray output = m_pProcess->readAll() + errorLog();
        *portTaken = output.contains("Address already in use");
        if (error)
            *error = why + QStringLiteral(": ") + QString::fromLocal8Bit(output).trimmed();
        m_pProcess.reset();
        return false;
    };
    if (!m_pProcess->waitForStarted(kStartTimeoutMs))
        return failure(QStringLiteral("nginx did not start"));

    // nginx writes its pid file only after it has bound the listening socket.
    QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired()) {
        // This also serves as the 20 ms pause of the loop; it returns true only when nginx has
        // ended.
        if (m_pProcess->waitForFinished(20))
            return failure(QStringLiteral("nginx ended at start-up"));
        if (QFileInfo(pidPath).size() > 0) {
            QTcpSocket probe;
            // A successful connection alone could come from another program on that port, so nginx
            // must also still be running.
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            if (probe.waitForConnected(1000) && m_pProcess->state() == QProcess::Running)
                return true;
        }
    }
    m_pProcess->kill();
    return failure(QStringLiteral("nginx did not accept connections in time"));
}

void NginxServer::stop()
{
    if (!m_pProcess)
        return;
    if (m_pProcess->state() != QProcess::NotRunning) {
        m_pProcess->terminate(); // fast shutdown: the master ends its worker and then itself
        if (!m_pProcess->waitForFinished(10000)) {
            m_pProcess->kill();
            m_pProcess->waitForFinished(5000);
        }
    }
    m_pProcess.reset();
}

bool NginxServer::isRunning() const
{
    return m_pProcess && m_pProcess->state() == QProcess::Running;
}

QString NginxServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
}

QString NginxServer::url(const QString& path) const
{
    return baseUrl() + path;
}

QString NginxServer::writeFile(const QString& relative, const QByteArray& content) const
{
    const QString path = m_rootDir + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A file that cannot be opened or fully written gives a null string instead of the path.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return QString();
    return path;
}

QList<NginxAccessLogEntry> NginxServer::parseAccessLog(const QByteArray& text)
{
    // The protocol after the target is optional. Lines that do not fit are skipped: the empty
    // piece after the last newline, a malformed request, or a line still being written that lacks
    // its closing quote.
    static const QRegularExpression line(QStringLiteral("^\"(\\S+) (\\S+)(?: [^\"]*)?\" (\\d+) (\\d+) \"([^\"]*)\"$"));
    QList<NginxAccessLogEntry> entries;
    for (const QByteArray& raw : text.split('\n')) {
        const QRegularExpressionMatch match = line.match(QString::fromLatin1(raw));
        if (!match.hasMatch())
            continue;
        NginxAccessLogEntry entry;
        entry.method = match.captured(1).toLatin1();
        entry.target = match.captured(2).toLatin1();
        entry.status = match.captured(3).toInt();
        entry.bytesSent = match.captured(4).toLongLong();
        const QByteArray range = match.captured(5).toLatin1();
        // nginx logs "-" for a header that was not sent, which becomes an empty range here.
        entry.range = range == "-" ? QByteArray() : range;
        entries.append(entry);
    }
    return entries;
}

QList<NginxAccessLogEntry> NginxServer::accessLog() const
{
    QFile file(m_prefix.path() + QStringLiteral("/logs/access.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseAccessLog(file.readAll());
}

QList<NginxAccessLogEntry> NginxServer::accessLog(const QByteArray& path) const
{
    QList<NginxAccessLogEntry> entries;
    for (const NginxAccessLogEntry& entry : accessLog()) {
        // The query is ignored in the comparison, so "/a.bin?x=1" is found under "/a.bin".
        if (entry.path() == path)
            entries.append(entry);
    }
    return entries;
}

void NginxServer::clearAccessLog()
{
    // nginx keeps the file open in append mode: truncating in place is seen at once.
    QFile file(m_prefix.path() + QStringLiteral("/logs/access.log"));
    if (file.exists())
        file.resize(0);
}

QByteArray NginxServer::errorLog() const
{
    QFile file(m_prefix.path() + QStringLiteral("/logs/error.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
