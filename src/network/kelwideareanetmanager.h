#ifndef TAVIX_KELWIDEAREANETMANAGER_H
#define TAVIX_KELWIDEAREANETMANAGER_H

#include "network/ikelwideareanetmanager.h"

#include <QObject>

class NetWorkMonitorThreadByOpenUrl;
class NetWorkMonitorThreadByPing;

// Runs one reachability check at a time per mode on a probe thread and answers with sglResultNetWorkCheck.
class KelWideAreaNetManager : public QObject, public IKelWideAreaNetManager
{
    Q_OBJECT

public:
    explicit KelWideAreaNetManager(QObject* parent = nullptr);
    ~KelWideAreaNetManager() override;

    QObject* getObject() override;
    void checkNetWork(QString mark, QString mode) override;

signals:
    void sglResultNetWorkCheck(bool, QString);

private:
    NetWorkMonitorThreadByOpenUrl* m_pOpenUrlThread = nullptr;
    NetWorkMonitorThreadByPing* m_pPingThread = nullptr;
};

#endif // TAVIX_KELWIDEAREANETMANAGER_H
