#ifndef TAVIX_NETWORKPROBESETTINGS_H
#define TAVIX_NETWORKPROBESETTINGS_H

#include <QString>

// Where the reachability probes look: two public web sites for the open-URL probe and a host for the ping
// probe. Built-in defaults, overridden by group "Network" (probeUrl1, probeUrl2, pingHost) of the updater's
// own version.ini.
struct NetworkProbeSettings
{
    QString firstSite;
    QString secondSite;
    QString pingHost;

    static NetworkProbeSettings defaults();
    static NetworkProbeSettings read();
};

#endif // TAVIX_NETWORKPROBESETTINGS_H
