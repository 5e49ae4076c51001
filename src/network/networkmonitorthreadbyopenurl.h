#ifndef TAVIX_NETWORKMONITORTHREADBYOPENURL_H
#define TAVIX_NETWORKMONITORTHREADBYOPENURL_H

#include <QThread>

// One reachability check per run: can one of the two probe web sites be opened?
class NetWorkMonitorThreadByOpenUrl : public QThread
{
    Q_OBJECT

public:
    using QThread::QThread;

    // Written only while the thread is not running.
    QString m_sMark;

signals:
    void resultReady(bool network, QString type);

protected:
    void run() override;
};

#endif // TAVIX_NETWORKMONITORTHREADBYOPENURL_H
