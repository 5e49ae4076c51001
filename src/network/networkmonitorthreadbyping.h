#ifndef TAVIX_NETWORKMONITORTHREADBYPING_H
#define TAVIX_NETWORKMONITORTHREADBYPING_H

#include <QThread>

// True when the system ping's output has a reply line (the platform's reply marker) and a "0%" anywhere.
bool pingOutputShowsReply(const QString& output, const QString& replyMarker);

// One reachability check per run: does the reachability host answer the system ping?
class NetWorkMonitorThreadByPing : public QThread
{
    Q_OBJECT

public:
    using QThread::QThread;

    // Written only while the thread is not running.
    QString m_sMark;

signals:
    void resultReady(bool network, QString type);
    void networkstate(bool network);

protected:
    void run() override;
};

#endif // TAVIX_NETWORKMONITORTHREADBYPING_H
