#ifndef TAVIX_IKELSOFTWAREUPDATE_H
#define TAVIX_IKELSOFTWAREUPDATE_H

#include <QJsonObject>

class QObject;

// The version-check service: asks the vendor cloud for the newest package of a product.
// Its signals (reached through getObject()): signalError(ErrorInfo), sigVersionCheckResult(QJsonObject),
// sigHttpAuthenticateError(), sigHttpError().
class IKelSoftWareUpdate
{
public:
    virtual ~IKelSoftWareUpdate() = default;
    virtual QObject* getObject() = 0;
    virtual void checkSoftwareVersion(QJsonObject info) = 0;
};

#endif // TAVIX_IKELSOFTWAREUPDATE_H
