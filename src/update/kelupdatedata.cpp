/*
 * Keeps the state of an update run as JSON values and brings two differently shaped version
 * answers into the same fields. setServerVersionInfo() and setInternetVersionInfo() both write the
 * package, the reference list and the reference data, so the later call decides what the getters
 * return. The launch data and the pending references are independent of both.
 */
#include "kelupdatedata.h"

#include "cloud/packagename.h"

#include <QJsonDocument>

KelUpdateData::KelUpdateData(QWidget* parent) : QWidget(parent) {}

void KelUpdateData::setLaunchInfo(const QJsonObject& info)
{
    m_launchInfo = info;
}

QString KelUpdateData::launchValue(const QString& key) const
{
    return m_launchInfo.value(key).toString();
}

QJsonObject KelUpdateData::packageInfo() const
{
    return m_packageInfo;
}

QString KelUpdateData::packageValue(const QString& key) const
{
    return m_packageInfo.value(key).toString();
}

QJsonObject KelUpdateData::referenceData() const
{
    return m_referenceData;
}

QJsonArray KelUpdateData::referenceList() const
{
    return m_referenceList;
}

QMap<QString, QJsonObject> KelUpdateData::pendingReferences() const
{
    return m_pendingReferences;
}

void KelUpdateData::setPendingReferences(const QMap<QString, QJsonObject>& map)
{
    m_pendingReferences = map;
}

int KelUpdateData::removePendingReference(const QString& name)
{
    return m_pendingReferences.remove(name);
}

void KelUpdateData::setServerVersionInfo(const QJsonObject& main)
{
    m_packageInfo = main;
    const QByteArray referenceText = main.value(QLatin1String("reference")).toString().toUtf8();
    // The value is JSON inside a JSON string, so it is parsed a second time. Text that does not
    // parse gives empty objects, which clears the list and the data instead of keeping the
    // previous ones.
    const QJsonObject reference = QJsonDocument::fromJson(referenceText).object();
    const QJsonObject data = reference.value(QLatin1String("data")).toObject();
    m_referenceList = data.value(QLatin1String("reference")).toArray();
    m_referenceData = data;
}

void KelUpdateData::setInternetVersionInfo(const QJsonObject& result)
{
    if (!result.value(QLatin1String("success")).toBool(false))
        return;
    const QJsonObject data = result.value(QLatin1String("data")).toObject();
    const QString url = data.value(QLatin1String("firewareurl")).toString();
    const QString name = data.value(QLatin1String("firewarename")).toString();
    // Keys not written here survive from an earlier package, while a field missing from the answer
    // overwrites its key with an empty string.
    m_packageInfo.insert(QStringLiteral("appname"), packageBaseName(url, name));
    m_packageInfo.insert(QStringLiteral("url"), url);
    m_packageInfo.insert(QStringLiteral("displayname"), name);
    m_packageInfo.insert(QStringLiteral("version"), data.value(QLatin1String("version")).toString());
    m_referenceList = data.value(QLatin1String("reference")).toArray();
    // After this call the fields lie one level deeper, under "data", than after
    // setServerVersionInfo().
    m_referenceData = result;
}
