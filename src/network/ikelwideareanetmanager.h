#ifndef TAVIX_IKELWIDEAREANETMANAGER_H
#define TAVIX_IKELWIDEAREANETMANAGER_H

#include <QString>

class QObject;

// Reachability of the Internet. One checkNetWork() call is answered by one emission of the signal
// sglResultNetWorkCheck(bool reachable, QString mark) of getObject().
class IKelWideAreaNetManager
{
public:
    virtual ~IKelWideAreaNetManager() = default;
    virtual QObject* getObject() = 0;
    virtual void checkNetWork(QString mark, QString mode) = 0;
};

#endif // TAVIX_IKELWIDEAREANETMANAGER_H
