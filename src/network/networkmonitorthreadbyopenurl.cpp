/*
 * Runs the open-URL check on its own thread and emits the answer.
 */
#include "networkmonitorthreadbyopenurl.h"

#include "network/kelinternetstatusutils.h"

void NetWorkMonitorThreadByOpenUrl::run()
{
    const bool network = KelInternetStatusUtils::checkInternetStatus();
    emit resultReady(network, m_sMark);
}
