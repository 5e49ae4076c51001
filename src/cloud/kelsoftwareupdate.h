#ifndef TAVIX_KELSOFTWAREUPDATE_H
#define TAVIX_KELSOFTWAREUPDATE_H

#include "cloud/ikelsoftwareupdate.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

class KelCtrlObject;

// Error code of signalError; the only code emitted is 0, a query without host.
using ErrorInfo = qint32;

// The version-check service: asks the cloud host for the newest package of a product model on a worker
// thread. Per query, exactly one of sigVersionCheckResult, sigHttpError or sigHttpAuthenticateError
// follows; a query without host emits signalError(0) and then sigHttpError at once. After a time-out's
// sigHttpError, a late reply still arrives as sigVersionCheckResult. The query object holds "host", "productmodel" and
// "buildversion".
class KelSoftWareUpdate : public QObject, public IKelSoftWareUpdate
{
    Q_OBJECT
public:
    explicit KelSoftWareUpdate(QObject* parent = nullptr);

    QObject* getObject() override;
    void checkSoftwareVersion(QJsonObject info) override;

signals:
    void signalError(ErrorInfo code);
    void sigVersionCheckResult(QJsonObject jsonObj);
    void sigHttpAuthenticateError();
    void sigHttpError();

public slots:
    void sltCheckSoftwareVersion(QJsonObject info);
    void sltHttpAuthenticateError();
    void sltHttpRequestError(QString mark, int code, QString requestUrl);
    void sltHttpConnectError();
    void slthttptimeout();

private:
    KelCtrlObject* m_pCtrlObject = nullptr;
};

#endif // TAVIX_KELSOFTWAREUPDATE_H
