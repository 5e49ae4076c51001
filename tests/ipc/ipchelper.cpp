// ipchelper server <open-file limit>
//   Serves the channel with at most that many open descriptors (setrlimit RLIMIT_NOFILE). Answers each text
//   "big <n>" with a text of n MiB, "memory" with "memory <peak resident kB>", any other with "echo <text>";
//   prints "ready" once it listens and ends when its standard input closes.
// ipchelper client <bytes> quit|delete
//   Connects, then sends one text of that many bytes and at once either quits the event loop (the channel
//   object is never deleted, as the updater's page does it) or deletes the channel object without running
//   the event loop again; ends with 0, or 2 when it could not connect within 10 s.
#include "kelipc.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kChannel = 23336;

void say(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QByteArray peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return "unknown";
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0);
    }
    return "unknown";
}

int runServer(QCoreApplication& app, rlim_t openFiles)
{
    KelIPC server(kChannel, true);
    QObject::connect(&server, &KelIPC::sigRecvInfo, &server, [&server](const QString& text) {
        if (text.startsWith(QLatin1String("big ")))
            server.sentInfo(QString(text.mid(4).toInt() * 1024 * 1024, QLatin1Char('b')));
        else if (text == QLatin1String("memory"))
            server.sentInfo(QStringLiteral("memory ") + QString::fromLatin1(peakResidentKb()));
        else
            server.sentInfo(QStringLiteral("echo ") + text);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    // Lowered only now: the process itself needs its few descriptors first.
    const rlimit limit{openFiles, openFiles};
    if (openFiles > 0 && ::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 3;
    say("ready");
    return app.exec();
}

int runClient(QCoreApplication& app, int bytes, const QString& mode)
{
    auto* client = new KelIPC(kChannel, false);
    const QDeadlineTimer deadline(10000);
    while (!client->isConnected() && !deadline.hasExpired())
        app.processEvents(QEventLoop::WaitForMoreEvents, 100);
    if (!client->isConnected())
        return 2;
    const QString text(bytes, QLatin1Char('c'));
    if (mode == QLatin1String("delete")) {
        client->sentInfo(text);
        delete client;
        return 0;
    }
    QTimer::singleShot(0, client, [client, text] {
        client->sentInfo(text);
        QCoreApplication::exit(0);
    });
    return app.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QLatin1String("server"))
        return runServer(app, static_cast<rlim_t>(arguments.value(2).toULongLong()));
    if (arguments.value(1) == QLatin1String("client"))
        return runClient(app, arguments.value(2).toInt(), arguments.value(3));
    return 4;
}
