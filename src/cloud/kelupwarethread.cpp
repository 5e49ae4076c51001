/*
 * Runs one version query per thread run. run() creates the client, connects it, sends the GET and
 * stays in the event loop until a final result or stop() ends it. setParams() writes members that
 * run() reads without a lock, so it must be called while no run is active.
 */
#include "cloud/kelupwarethread.h"

#include "cloud/kelcloudphpinsideinterface.h"

#include <QDebug>

KelUpwareThread::KelUpwareThread(QObject* parent) : QThread(parent) {}

KelUpwareThread::~KelUpwareThread()
{
    // Destroying a QThread that is still running ends the program.
    stop();
}

void KelUpwareThread::setParams(QMap<QString, QString> params, QString host)
{
    m_params = params;
    m_sHost = host;
}

void KelUpwareThread::stop()
{
    if (!isRunning())
        return;
    // The flag covers a stop that comes before run() has reached exec().
    requestInterruption();
    quit();
    // Must be called from another thread, since a thread cannot wait for itself.
    wait();
}

void KelUpwareThread::run()
{
    qDebug() << "----------thread run";
    // Created here so that the client belongs to the worker thread, whose event loop serves its
    // timer and replies.
    m_pCloudClient = new KelCloudPhpInsideInterface;
    connect(m_pCloudClient, &KelCloudRestClient::sglHttpRequestFinish, this, &KelUpwareThread::sglHttpRequestFinish);
    connect(m_pCloudClient, &KelCloudRestClient::sglHttpAuthenticateError, this,
            &KelUpwareThread::sglHttpAuthenticateError);
    connect(m_pCloudClient, &KelCloudRestClient::sglHttpRequestError, this, &KelUpwareThread::sglHttpRequestError);
    connect(m_pCloudClient, &KelCloudRestClient::sglHttpConnectError, this, &KelUpwareThread::sglHttpConnectError);
    connect(m_pCloudClient, &KelCloudRestClient::sglhttptimeout, this, &KelUpwareThread::sglhttptimeout);

    // The last result of the request ends the loop; a time-out does not, its late reply may still come.
    bool requestEnded = false;
    auto endLoop = [this, &requestEnded] {
        requestEnded = true;
        quit();
    };
    // With the client as context, endLoop runs directly on the worker thread, even inside
    // httpGet(); this would queue it to the creator's thread.
    connect(m_pCloudClient, &KelCloudRestClient::sglHttpRequestFinish, m_pCloudClient, endLoop);
    connect(m_pCloudClient, &KelCloudRestClient::sglHttpAuthenticateError, m_pCloudClient, endLoop);
    connect(m_pCloudClient, &KelCloudRestClient::sglHttpRequestError, m_pCloudClient, endLoop);
    connect(m_pCloudClient, &KelCloudRestClient::sglHttpConnectError, m_pCloudClient, endLoop);

    m_pCloudClient->httpGet(m_params, QStringLiteral("api/firewares/upwarenew"), m_sHost);
    // A refused request has already ended inside httpGet(), so no further signal would come to
    // leave the loop.
    if (!requestEnded && !isInterruptionRequested())
        exec();

    delete m_pCloudClient;
    m_pCloudClient = nullptr;
}
