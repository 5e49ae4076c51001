/*
 * Turns a version query into a run of a worker thread and sorts what comes back. upwares() creates
 * the worker on first use, connects its signals and starts it; its finished replies pass through
 * sltRequestReturn(), which checks the mark before handing the object to handleVersions(). The
 * worker has no parent, so this object stops and deletes it itself.
 */
#include "cloud/kelctrlobject.h"

#include "cloud/kelupwarethread.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMap>

namespace {
const QString kUpwarePath = QStringLiteral("api/firewares/upwarenew");
}

KelCtrlObject::KelCtrlObject(QObject* parent) : QObject(parent)
{
    // Connected only if the application object exists by now; otherwise the destructor alone stops
    // the worker.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &KelCtrlObject::stopWorker);
}

KelCtrlObject::~KelCtrlObject()
{
    stopWorker();
    delete m_pUpwareThread;
}

void KelCtrlObject::stopWorker()
{
    if (m_pUpwareThread)
        m_pUpwareThread->stop();
}

void KelCtrlObject::upwares(QJsonObject info)
{
    QMap<QString, QString> params;
    // A missing or non-string value becomes an empty string and is still sent as a parameter.
    params.insert(QStringLiteral("productmodel"), info.value(QStringLiteral("productmodel")).toString());
    params.insert(QStringLiteral("buildversion"), info.value(QStringLiteral("buildversion")).toString());
    const QString host = info.value(QStringLiteral("host")).toString();
    qDebug() << "KelCtrlObject::upwares" << params << host;

    if (!m_pUpwareThread) {
        m_pUpwareThread = new KelUpwareThread;
        connect(m_pUpwareThread, &KelUpwareThread::sglHttpRequestFinish, this, &KelCtrlObject::sltRequestReturn);
        connect(m_pUpwareThread, &KelUpwareThread::sglHttpAuthenticateError, this,
                &KelCtrlObject::sglHttpAuthenticateError);
        connect(m_pUpwareThread, &KelUpwareThread::sglHttpRequestError, this, &KelCtrlObject::sglHttpRequestError);
        connect(m_pUpwareThread, &KelUpwareThread::sglHttpConnectError, this, &KelCtrlObject::sglHttpConnectError);
        connect(m_pUpwareThread, &KelUpwareThread::sglhttptimeout, this, &KelCtrlObject::sglhttptimeout);
        m_pUpwareThread->setParams(params, host);
    }
    // A worker still waiting (for a late reply after a time-out) is ended first: the new run asks again.
    if (m_pUpwareThread->isRunning())
        m_pUpwareThread->stop();
    m_pUpwareThread->start(QThread::InheritPriority);
}

void KelCtrlObject::sltRequestReturn(QString mark, QJsonObject jsonObj, QString requestUrl)
{
    qDebug() << "KelCtrlObject sltRequestReturn";
    if (isVersionQueryMark(mark))
        handleVersions(jsonObj);
    else
        emit sglHttpRequestError(mark, 0, requestUrl);
}

bool KelCtrlObject::isVersionQueryMark(const QString& mark)
{
    // The slash in front is part of the match: "prefix/api/firewares/upwarenew" is accepted,
    // "xapi/firewares/upwarenew" is not.
    return mark == kUpwarePath || mark.endsWith(QLatin1Char('/') + kUpwarePath);
}

void KelCtrlObject::handleVersions(QJsonObject jsonObj)
{
    qDebug() << "KelCtrlObject handleVersions" << jsonObj;
    emit sglVersionCheckResult(jsonObj);
}
