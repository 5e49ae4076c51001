#ifndef TAVIX_KELINTERNETSTATUSUTILS_H
#define TAVIX_KELINTERNETSTATUSUTILS_H

#include <QObject>

// Opens the first probe web site, else the second, through the system's Internet API.
class KelInternetStatusUtils : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Synchronous; keeps no state, so it may run on several threads at once.
    static bool checkInternetStatus();
};

#endif // TAVIX_KELINTERNETSTATUSUTILS_H
