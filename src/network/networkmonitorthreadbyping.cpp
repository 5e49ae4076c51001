/*
 * Runs the system ping as a child process and turns its text output into one yes-or-no answer,
 * emitted through both signals at the end of each run.
 */
#include "networkmonitorthreadbyping.h"

#include "network/networkprobesettings.h"
#include "platform/ping.h"

#include <QElapsedTimer>
#include <QProcess>

namespace {
// Four echo requests with the system's default time-outs end well within this.
constexpr int pingLimitMs = 30000;
constexpr int pollStepMs = 10;
} // namespace

bool pingOutputShowsReply(const QString& output, const QString& replyMarker)
{
    return output.contains(replyMarker) && output.contains(QLatin1String("0%"));
}

void NetWorkMonitorThreadByPing::run()
{
    // Read afresh for each run, so an edited pingHost takes effect at the next check.
    const QString host = NetworkProbeSettings::read().pingHost;
    QProcess ping;
    ping.start(Platform::pingProgram(), Platform::pingArguments(host), QIODevice::ReadWrite);

    bool network = false;
    if (ping.waitForStarted()) {
        QElapsedTimer elapsed;
        elapsed.start();
        // Waiting in short steps lets an interruption request be noticed within about 10 ms
        // instead of after the whole ping.
        while (!ping.waitForFinished(pollStepMs)) {
            if (ping.state() == QProcess::NotRunning)
                break;
            if (isInterruptionRequested() || elapsed.hasExpired(pingLimitMs)) {
                ping.kill();
                // Waits for the killed child so that it is gone before QProcess is destroyed.
                ping.waitForFinished();
                break;
            }
        }
        const QString output = QString::fromLocal8Bit(ping.readAllStandardOutput());
        network = pingOutputShowsReply(output, Platform::pingReplyMarker());
    }
    // A ping that cannot be started reports an unreachable network.
    emit resultReady(network, m_sMark);
    emit networkstate(network);
}
