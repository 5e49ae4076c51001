#ifndef TAVIX_UPDATESERVICE_H
#define TAVIX_UPDATESERVICE_H

#include "service/catalogue.h"
#include "service/servicesettings.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>

class KelIPC;
class PackageDownload;
class PackageInstaller;
class QNetworkAccessManager;

// The update service's side of the conversation with the updaters on the channel: version requests answered
// from the upstreams (mirrors first, then the cloud) or the catalogue, downloads into the cache with progress,
// signature checks, installations and their results. Every answer goes to every connected updater and names
// its package; each updater keeps the answers for its own.
class UpdateService : public QObject
{
    Q_OBJECT

public:
    UpdateService(const ServiceSettings& settings, const QString& serviceFolder, QObject* parent = nullptr);
    ~UpdateService() override;

    // Reports an installation an earlier run left unfinished, then opens the channel.
    void start();
    // Stops every download (their part files stay for a later resume) and the running installation.
    void shutdown();

private:
    struct Requester
    {
        QString package;
        QString version;
        bool operator==(const Requester& other) const { return package == other.package && version == other.version; }
    };
    struct Transfer
    {
        QString url;
        QString fileName;
        QStringList candidates;
        int candidate = -1;
        PackageDownload* job = nullptr;
        QList<Requester> requesters;
    };

    void onText(const QString& text);
    void send(const QJsonObject& message);

    void versionRequest(const QJsonObject& property);
    void answerVersion(const QString& productModel, const QString& currentVersion, bool found,
                       const QJsonObject& answer);
    void queryUpstreams(const QString& productModel, const QString& buildVersion,
                        const std::function<void(bool found, const QJsonObject& answer)>& done);

    void downloadRequest(const QJsonObject& property);
    void downloadAllowedUrl(const Requester& requester, const QString& url);
    void refuseDownload(const Requester& requester, const QString& why);
    QStringList knownHosts() const;
    bool useCachedFile(const Requester& requester, const QString& fileName);
    void startCandidate(Transfer* transfer);
    void transferProgress(Transfer* transfer, int percent);
    void transferFinished(Transfer* transfer, bool ok, const QString& error);
    void endTransfer(Transfer* transfer, bool success, const QString& finalFile);
    void dropJob(Transfer* transfer);

    void stopRequest(const QJsonObject& property);
    void installFinished(const QString& package, const QString& version, int result);

    QString cacheDir() const;
    QString pathInCache(const QString& fileName) const;
    QStringList distinctPackages(const Transfer* transfer) const;

    ServiceSettings m_settings;
    QString m_folder;
    Catalogue m_catalogue;
    KelIPC* m_pIPC = nullptr;
    QNetworkAccessManager* m_pNetwork;
    PackageInstaller* m_pInstaller;
    QHash<QString, Transfer*> m_transfers;   // by file name in the cache
    QHash<QString, QString> m_askedProducts; // product an upstream answered for -> build version last asked
    bool m_bShutDown = false;
};

#endif // TAVIX_UPDATESERVICE_H
