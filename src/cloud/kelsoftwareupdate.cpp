/*
 * Offers the version check to callers and reduces its results to a few signals.
 * checkSoftwareVersion() copies the three known fields, rejects a query without host and passes
 * the rest to KelCtrlObject. A version result is re-emitted directly, an authentication failure
 * keeps its own signal, and request errors, connection errors and time-outs all become
 * sigHttpError.
 */
#include "cloud/kelsoftwareupdate.h"

#include "cloud/kelctrlobject.h"

#include <QDebug>
#include <QMetaType>

KelSoftWareUpdate::KelSoftWareUpdate(QObject* parent) : QObject(parent)
{
    // Registered under the name used in the signal's signature, so that signalError can also cross
    // threads through queued connections.
    qRegisterMetaType<ErrorInfo>("ErrorInfo");
    m_pCtrlObject = new KelCtrlObject(this);
    connect(m_pCtrlObject, &KelCtrlObject::sglHttpAuthenticateError, this,
            &KelSoftWareUpdate::sltHttpAuthenticateError);
    connect(m_pCtrlObject, &KelCtrlObject::sglHttpRequestError, this, &KelSoftWareUpdate::sltHttpRequestError);
    connect(m_pCtrlObject, &KelCtrlObject::sglHttpConnectError, this, &KelSoftWareUpdate::sltHttpConnectError);
    connect(m_pCtrlObject, &KelCtrlObject::sglhttptimeout, this, &KelSoftWareUpdate::slthttptimeout);
    connect(m_pCtrlObject, &KelCtrlObject::sglVersionCheckResult, this, &KelSoftWareUpdate::sigVersionCheckResult);
}

QObject* KelSoftWareUpdate::getObject()
{
    return this;
}

void KelSoftWareUpdate::checkSoftwareVersion(QJsonObject info)
{
    QJsonObject query;
    // Other keys are dropped. toString() does not convert numbers: a buildversion given as the
    // number 12 is passed on as an empty string.
    for (const char* key : {"host", "productmodel", "buildversion"})
        query.insert(QLatin1String(key), info.value(QLatin1String(key)).toString());
    if (query.value(QStringLiteral("host")).toString().isEmpty()) {
        // Nothing can be asked without a host: a failed query, so the caller takes its other road.
        emit signalError(0);
        emit sigHttpError();
        return;
    }
    m_pCtrlObject->upwares(query);
    qDebug() << "-----check";
}

void KelSoftWareUpdate::sltCheckSoftwareVersion(QJsonObject info)
{
    checkSoftwareVersion(info);
}

void KelSoftWareUpdate::sltHttpAuthenticateError()
{
    emit sigHttpAuthenticateError();
}

// Mark, code and URL end here; receivers of sigHttpError cannot tell the kinds of failure apart.
void KelSoftWareUpdate::sltHttpRequestError(QString mark, int code, QString requestUrl)
{
    Q_UNUSED(mark)
    Q_UNUSED(code)
    Q_UNUSED(requestUrl)
    qDebug() << "KelSoftWareUpdate::sltHttpRequestError"
             << "emit sigHttpError";
    emit sigHttpError();
}

void KelSoftWareUpdate::sltHttpConnectError()
{
    qDebug() << "KelSoftWareUpdate::sltHttpConnectError"
             << "emit sigHttpError";
    emit sigHttpError();
}

// The worker is not stopped here, so its late reply can still get through.
void KelSoftWareUpdate::slthttptimeout()
{
    qDebug() << "KelSoftWareUpdate::slthttptimeout"
             << "emit sigHttpError";
    emit sigHttpError();
}
