/*
 * Builds the JSON messages for the update service and picks the entry that a reference download or
 * stop is about. The builders wrap their data through request(), and nothing here sends a message
 * or keeps state.
 */
#include "update/servicerequests.h"

#include "ipc/ipcmessagecodec.h"

namespace ServiceRequests {

namespace {

QJsonObject request(const char* eventId, const QJsonObject& property)
{
    return QJsonObject{{QStringLiteral("eventid"), QLatin1String(eventId)}, {QStringLiteral("property"), property}};
}

} // namespace

QJsonObject checkVersion(const QString& productModel, const QString& currentVersion)
{
    return request("ID_Update_New_Version",
                   QJsonObject{{QStringLiteral("appname"), productModel}, {QStringLiteral("version"), currentVersion}});
}

QJsonObject downloadMain(const QJsonObject& packageInfo, const QJsonObject& referenceData)
{
    QJsonObject property = packageInfo;
    // insert() replaces a "reference" field already in the copy; the caller's package is not
    // changed.
    property.insert(QStringLiteral("reference"), QString::fromUtf8(IpcMessageCodec::jsonText(referenceData)));
    return request("ID_update_To_Server", property);
}

QJsonObject downloadReference(const QJsonObject& entry)
{
    return request("ID_update_To_Server", entry);
}

QJsonObject stop(const QString& url, const QString& appname)
{
    return request("ID_Stop_Update_To_Server",
                   QJsonObject{{QStringLiteral("url"), url}, {QStringLiteral("appname"), appname}});
}

bool firstPending(const QMap<QString, QJsonObject>& pending, QJsonObject* entry)
{
    if (pending.isEmpty())
        return false;
    // The entry may be null when only the yes or no matters. It is left untouched when nothing is
    // pending.
    if (entry)
        *entry = pending.first();
    return true;
}

QJsonObject stopReference(const QMap<QString, QJsonObject>& pending, const QString& currentName)
{
    // value() returns an empty object for an unknown name, which gives the two empty fields.
    const QJsonObject entry = pending.value(currentName);
    return stop(entry.value(QStringLiteral("url")).toString(), entry.value(QStringLiteral("appname")).toString());
}

} // namespace ServiceRequests
