#include "kelwideareanetmanager.h"

#include "network/networkmonitorthreadbyopenurl.h"
#include "network/networkmonitorthreadbyping.h"

namespace {
// A probe bounds its own work; on shutdown it is asked to stop and given this long to do so.
constexpr unsigned long stopWaitMs = 3000;

template <typename Probe> void stopProbe(Probe*& probe)
{
    if (!probe)
        return;
    probe->requestInterruption();
    if (probe->wait(stopWaitMs)) {
        delete probe;
    } else {
        // Still inside a system call that cannot be interrupted: let it finish on its own and clean up then.
        QObject::connect(probe, &QThread::finished, probe, &QObject::deleteLater);
    }
    probe = nullptr;
}
} // namespace

KelWideAreaNetManager::KelWideAreaNetManager(QObject* parent) : QObject(parent) {}

KelWideAreaNetManager::~KelWideAreaNetManager()
{
    stopProbe(m_pOpenUrlThread);
    stopProbe(m_pPingThread);
}

QObject* KelWideAreaNetManager::getObject()
{
    return this;
}

void KelWideAreaNetManager::checkNetWork(QString mark, QString mode)
{
    if (mode == QLatin1String("openUrl")) {
        if (!m_pOpenUrlThread) {
            m_pOpenUrlThread = new NetWorkMonitorThreadByOpenUrl;
            connect(m_pOpenUrlThread, &NetWorkMonitorThreadByOpenUrl::resultReady, this,
                    &KelWideAreaNetManager::sglResultNetWorkCheck);
        }
        m_pOpenUrlThread->wait();
        m_pOpenUrlThread->m_sMark = mark;
        m_pOpenUrlThread->start(QThread::InheritPriority);
        return;
    }
    if (!m_pPingThread) {
        m_pPingThread = new NetWorkMonitorThreadByPing;
        connect(m_pPingThread, &NetWorkMonitorThreadByPing::resultReady, this,
                &KelWideAreaNetManager::sglResultNetWorkCheck);
    }
    m_pPingThread->wait();
    m_pPingThread->m_sMark = mark;
    m_pPingThread->start(QThread::InheritPriority);
}
