/*
 * Supplies the "pcclient" identity to the asynchronous client and logs finished replies under its
 * own name.
 */
#include "cloud/kelcloudcommmoninterface.h"

#include <QDebug>

namespace {
// Runs on each construction, so a changed environment variable or settings file affects clients
// created later, not existing ones.
KelCloudRestClient::Identity pcIdentity()
{
    return {KelCloudRestClient::Scheme::RestAuth, QStringLiteral("sessionkey"), QStringLiteral("pcclient"),
            CloudSigning::readClientSecret("TAVIX_SECRET_PCCLIENT", QStringLiteral("pcclient")),
            QStringLiteral("cloudHost")};
}
} // namespace

KelCloudCommmonInterface::KelCloudCommmonInterface(QObject* parent) : KelCloudAsyncRestClient(parent, pcIdentity()) {}

void KelCloudCommmonInterface::logFinished(const QJsonObject& jsonObj) const
{
    qDebug() << "KelCloudCommmonInterface::sltFinish jsonObj:" << jsonObj;
}
