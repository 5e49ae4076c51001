#ifndef TAVIX_KELCTRLOBJECT_H
#define TAVIX_KELCTRLOBJECT_H

#include <QJsonObject>
#include <QObject>
#include <QString>

class KelUpwareThread;

// Prepares the version query and filters its answers: a reply marked "api/firewares/upwarenew", or marked
// with that path under the host's own path ("prefix/api/firewares/upwarenew"), is passed on
// (sglVersionCheckResult); a reply with any other mark ends the query as a request error
// (sglHttpRequestError), so the query never goes unanswered. The worker's error signals are passed on
// unchanged.
// The worker is created by the first query and keeps that query's parameters; it is asked to quit and
// waited for when the application is about to quit or this object goes away.
class KelCtrlObject : public QObject
{
    Q_OBJECT
public:
    explicit KelCtrlObject(QObject* parent = nullptr);
    ~KelCtrlObject() override;

    void upwares(QJsonObject info);
    void handleVersions(QJsonObject jsonObj);

    // The mark of a reply to the version query: the request path, alone or after the host's own path.
    static bool isVersionQueryMark(const QString& mark);

    KelUpwareThread* upwareThread() const { return m_pUpwareThread; }

signals:
    void sglHttpAuthenticateError();
    void sglHttpRequestError(QString mark, int code, QString requestUrl);
    void sglHttpConnectError();
    void sglhttptimeout();
    void sglVersionCheckResult(QJsonObject jsonObj);

public slots:
    void sltRequestReturn(QString mark, QJsonObject jsonObj, QString requestUrl);

private:
    void stopWorker();

    KelUpwareThread* m_pUpwareThread = nullptr;
};

#endif // TAVIX_KELCTRLOBJECT_H
