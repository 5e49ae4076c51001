// Round-trip latency and one-way throughput of the channel against a bare local-socket ping-pong that uses
// the same framing (4-byte big-endian length, UTF-8 text), both measured in this run, in this process, on
// one event loop. Prints medians over several alternating rounds and the cost ratio channel / bare.
//
//   bench_kelipc [round trips] [throughput texts] [throughput text bytes]

#include "kelipc.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kChannel = 23336;
constexpr int kRounds = 7;

struct Measure
{
    double roundTripMicros = 0;
    double mibPerSecond = 0;
};

// Spins the event loop until the condition holds; false after 10 s.
bool waitFor(const std::function<bool()>& condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// One end of the bare baseline: the same frames, written and cut by hand.
class BareEnd
{
public:
    explicit BareEnd(QLocalSocket* socket) : m_socket(socket)
    {
        QObject::connect(m_socket, &QLocalSocket::readyRead, [this]() { read(); });
    }

    void send(const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        uchar header[4];
        qToBigEndian<quint32>(quint32(utf8.size()), header);
        m_socket->write(reinterpret_cast<const char*>(header), 4);
        m_socket->write(utf8);
    }

    std::function<void(const QString&)> onText;

private:
    void read()
    {
        for (;;) {
            if (m_pending < 0) {
                if (m_socket->bytesAvailable() < 4)
                    return;
                uchar header[4];
                m_socket->read(reinterpret_cast<char*>(header), 4);
                m_pending = qFromBigEndian<quint32>(header);
            }
            if (m_socket->bytesAvailable() < m_pending)
                return;
            const QString text = QString::fromUtf8(m_socket->read(m_pending));
            m_pending = -1;
            if (onText)
                onText(text);
        }
    }

    QLocalSocket* m_socket;
    qint64 m_pending = -1;
};

// Runs the ping-pong and the throughput on a pair of ends given as send functions and receive hooks.
template <typename SendClient, typename SendServer, typename HookClient, typename HookServer>
Measure runPair(int roundTrips, int texts, const QString& small, const QString& large, SendClient sendClient,
                SendServer sendServer, HookClient hookClient, HookServer hookServer)
{
    Measure measure;
    QEventLoop loop;
    QElapsedTimer clock;

    // Round trips: the server echoes, the client sends the next text when the echo is back.
    int remaining = roundTrips;
    hookServer([&](const QString& text) { sendServer(text); });
    hookClient([&](const QString& text) {
        if (--remaining == 0)
            loop.quit();
        else
            sendClient(text);
    });
    clock.start();
    sendClient(small);
    loop.exec();
    measure.roundTripMicros = double(clock.nsecsElapsed()) / 1000.0 / roundTrips;

    // Throughput: the client sends every text at once; the clock stops when the server has the last one.
    int arrived = 0;
    hookClient([](const QString&) {});
    hookServer([&](const QString&) {
        if (++arrived == texts)
            loop.quit();
    });
    clock.start();
    for (int i = 0; i < texts; ++i)
        sendClient(large);
    loop.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    measure.mibPerSecond = double(large.toUtf8().size()) * texts / (1024.0 * 1024.0) / seconds;
    hookServer([](const QString&) {});
    return measure;
}

Measure measureChannel(int roundTrips, int texts, const QString& small, const QString& large)
{
    KelIPC server(kChannel, true);
    KelIPC client(kChannel, false);
    if (!waitFor([&]() { return client.isConnected() && server.isConnected(); }))
        qFatal("channel did not connect");
    std::function<void(const QString&)> onClient, onServer;
    QObject::connect(&client, &KelIPC::sigRecvInfo, [&](const QString& text) { onClient(text); });
    QObject::connect(&server, &KelIPC::sigRecvInfo, [&](const QString& text) { onServer(text); });
    return runPair(
        roundTrips, texts, small, large, [&](const QString& text) { client.sentInfo(text); },
        [&](const QString& text) { server.sentInfo(text); },
        [&](std::function<void(const QString&)> hook) { onClient = std::move(hook); },
        [&](std::function<void(const QString&)> hook) { onServer = std::move(hook); });
}

Measure measureBare(const QString& name, int roundTrips, int texts, const QString& small, const QString& large)
{
    QLocalServer listener;
    QLocalServer::removeServer(name);
    if (!listener.listen(name))
        qFatal("bare server did not listen");
    QLocalSocket clientSocket;
    clientSocket.connectToServer(name);
    std::unique_ptr<BareEnd> serverEnd;
    if (!waitFor([&]() {
            if (!serverEnd && listener.hasPendingConnections())
                serverEnd = std::make_unique<BareEnd>(listener.nextPendingConnection());
            return serverEnd && clientSocket.state() == QLocalSocket::ConnectedState;
        }))
        qFatal("bare socket did not connect");
    BareEnd clientEnd(&clientSocket);
    return runPair(
        roundTrips, texts, small, large, [&](const QString& text) { clientEnd.send(text); },
        [&](const QString& text) { serverEnd->send(text); },
        [&](std::function<void(const QString&)> hook) { clientEnd.onText = std::move(hook); },
        [&](std::function<void(const QString&)> hook) { serverEnd->onText = std::move(hook); });
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int roundTrips = args.value(1, QStringLiteral("20000")).toInt();
    const int texts = args.value(2, QStringLiteral("2000")).toInt();
    const int textBytes = args.value(3, QStringLiteral("65536")).toInt();

    QTemporaryDir world;
    if (!world.isValid())
        qFatal("no temporary folder");
    qputenv("ALLUSERSPROFILE", QFile::encodeName(world.path()));
    const QString bareName = world.path() + QStringLiteral("/bare.sock");

    // A text the size of a typical service message (Base64 of indented JSON), and a large one.
    const QString small =
        QString(QStringLiteral("ewogICAgImV2ZW50aWQiOiAiSURfU2VydmVyX1Byb2dyZXNzIiwKfQo=")).repeated(4);
    const QString large(textBytes, QLatin1Char('B'));

    // Quiet the channel's own log lines while measuring.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    measureChannel(roundTrips / 10 + 1, texts / 10 + 1, small, large);
    measureBare(bareName, roundTrips / 10 + 1, texts / 10 + 1, small, large);

    std::vector<double> channelRtt, bareRtt, channelRate, bareRate;
    for (int round = 0; round < kRounds; ++round) {
        const Measure channel = measureChannel(roundTrips, texts, small, large);
        const Measure bare = measureBare(bareName, roundTrips, texts, small, large);
        channelRtt.push_back(channel.roundTripMicros);
        bareRtt.push_back(bare.roundTripMicros);
        channelRate.push_back(channel.mibPerSecond);
        bareRate.push_back(bare.mibPerSecond);
    }
    qInstallMessageHandler(nullptr);

    const double rttRatio = median(channelRtt) / median(bareRtt);
    const double rateRatio = median(bareRate) / median(channelRate); // time per byte, channel / bare
    QTextStream out(stdout);
    out << "KelIPC against a bare QLocalSocket ping-pong, same framing, median of " << kRounds << " rounds\n";
    out << QStringLiteral("round trip (%1 x %2 bytes):  KelIPC %3 us   bare %4 us   ratio %5\n")
               .arg(roundTrips)
               .arg(small.size())
               .arg(median(channelRtt), 0, 'f', 2)
               .arg(median(bareRtt), 0, 'f', 2)
               .arg(rttRatio, 0, 'f', 3);
    out << QStringLiteral("throughput (%1 x %2 bytes): KelIPC %3 MiB/s   bare %4 MiB/s   ratio %5\n")
               .arg(texts)
               .arg(textBytes)
               .arg(median(channelRate), 0, 'f', 1)
               .arg(median(bareRate), 0, 'f', 1)
               .arg(rateRatio, 0, 'f', 3);
    out << "goal: ratio <= 1.2 for both\n";
    return 0;
}
