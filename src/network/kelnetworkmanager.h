#ifndef TAVIX_KELNETWORKMANAGER_H
#define TAVIX_KELNETWORKMANAGER_H

#include "network/ikelnetworkmanager.h"

#include <QObject>
#include <QVariant>

class QTranslator;

// The network center: creates on first request, owns and hands out the version-check service, the
// reachability manager and the cloud facade; prepares the machine-wide data folder.
class KelNetWorkManager : public QObject, public IKelNetWorkManager
{
    Q_OBJECT

public:
    explicit KelNetWorkManager(QObject* parent = nullptr);
    ~KelNetWorkManager() override;

    QObject* getObject() override;
    IKelSoftWareUpdate* softWareUpdate() override;
    IKelWideAreaNetManager* wideAreaNetManager() override;
    IKelCloudCommon* cloudCommon() override;
    void loadTranslator(QString language) override;

    // The network center's machine-wide data folder: <common application data>/Ombrel/NetWorkCenter.
    static QString dataDirectory();

    // The translation file loadTranslator() chooses for a language name (letter case ignored).
    static QString translationFile(const QString& language);

signals:
    void sigStateChanged(QString, QVariant, QVariant);
    void sigLoginStateChanged(bool);
    void sigDownloadResult(bool bExit, bool bSuccess);
    void sigUploadResult(bool bSuccess);
    void sigCreatePlanResult(bool bSuccess);
    void sigUpdatePlanResult(bool bSuccess);

private:
    IKelSoftWareUpdate* m_pSoftWareUpdate = nullptr;
    IKelWideAreaNetManager* m_pWideAreaNetManager = nullptr;
    IKelCloudCommon* m_pCloudCommon = nullptr;
    QTranslator* m_pTranslator = nullptr;
};

// Creates the network center with the given parent and returns its interface.
IKelNetWorkManager* createNetWorkManager(QObject* parent);

#endif // TAVIX_KELNETWORKMANAGER_H
