/*
 * Reads the two probe sites afresh on each call and passes them to the platform check.
 */
#include "kelinternetstatusutils.h"

#include "network/networkprobesettings.h"
#include "platform/internetstatus.h"

bool KelInternetStatusUtils::checkInternetStatus()
{
    const NetworkProbeSettings settings = NetworkProbeSettings::read();
    return Platform::checkInternetStatus(settings.firstSite, settings.secondSite);
}
