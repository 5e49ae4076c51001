#ifndef TAVIX_KELUPWARETHREAD_H
#define TAVIX_KELUPWARETHREAD_H

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QThread>

class KelCloudPhpInsideInterface;

// The version query's worker: each run creates its own KelCloudPhpInsideInterface on the worker thread,
// sends the GET "api/firewares/upwarenew" to the host and runs the thread's event loop until the request
// has produced its last result (a reply, a request error or a connection error; after a time-out it keeps
// waiting for the late reply). The client's five signals are re-emitted by this object, whose own thread
// (the creator's) receives them queued. The client is deleted when the run ends.
class KelUpwareThread : public QThread
{
    Q_OBJECT
public:
    explicit KelUpwareThread(QObject* parent = nullptr);
    ~KelUpwareThread() override;

    void setParams(QMap<QString, QString> params, QString host);

    // Asks a running worker to leave its event loop and waits for it; the client goes with the run.
    void stop();

signals:
    void sglHttpRequestFinish(QString mark, QJsonObject jsonObj, QString requestUrl);
    void sglHttpAuthenticateError();
    void sglHttpRequestError(QString mark, int code, QString requestUrl);
    void sglHttpConnectError();
    void sglhttptimeout();

protected:
    void run() override;

private:
    QMap<QString, QString> m_params;
    QString m_sHost;
    KelCloudPhpInsideInterface* m_pCloudClient = nullptr;
};

#endif // TAVIX_KELUPWARETHREAD_H
