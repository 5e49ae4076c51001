#ifndef TAVIX_SERVICESETTINGS_H
#define TAVIX_SERVICESETTINGS_H

#include <QString>
#include <QStringList>
#include <QtGlobal>

// What the service reads from its settings store (Platform::openSystemSettings("TavixUpdateService")):
//   [Upstream] mirrors=<base URL>,<base URL>...  cloudHost=<base URL>
//   [Security] publicKey=<minisign key line>  allowUnsigned=0|1  maxPackageMiB=<n> (default 4096)
//   [Secrets]  phpclient= pcclient= dorix=  (TAVIX_SECRET_PHPCLIENT, _PCCLIENT, _DORIX win when set)
//   [Install]  timeoutSeconds=<n> (default 1800)
//   [Download] stallSeconds=<n> (default 60)
//   [Log]      NeedLog=1 Path= Level=  (read by the shared log handler)
// Read once at start-up.
class ServiceSettings
{
public:
    static ServiceSettings load();

    // <common application data>/Ombrel/TavixUpdateService
    static QString serviceFolder();
    // The settings store's file.
    static QString settingsFile();

    // Base URLs, each ending in "/": the mirrors in their order, then the cloud.
    QStringList upstreams() const;

    QStringList mirrors;
    QString cloudHost;
    QString publicKey;
    bool allowUnsigned = false;
    qint64 maxPackageBytes = 0;
    QString phpClientSecret;
    int installTimeoutMs = 0;
    int downloadStallMs = 0;
};

#endif // TAVIX_SERVICESETTINGS_H
