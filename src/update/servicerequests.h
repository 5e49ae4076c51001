#ifndef TAVIX_SERVICEREQUESTS_H
#define TAVIX_SERVICEREQUESTS_H

#include <QJsonObject>
#include <QMap>
#include <QString>

// The requests the page sends to the update service, as message objects. Each has exactly the two top-level
// fields "eventid" and "property".
namespace ServiceRequests {

// "ID_Update_New_Version": the newest version of a product model, given the version installed now.
QJsonObject checkVersion(const QString& productModel, const QString& currentVersion);

// "ID_update_To_Server" for the main package: a copy of the package, whose "reference" becomes the
// indented JSON text of the reference data.
QJsonObject downloadMain(const QJsonObject& packageInfo, const QJsonObject& referenceData);

// "ID_update_To_Server" for a reference package: the entry unchanged.
QJsonObject downloadReference(const QJsonObject& entry);

// "ID_Stop_Update_To_Server" with the package's "url" and "appname".
QJsonObject stop(const QString& url, const QString& appname);

// The first pending reference package in ascending name order; false when none is pending.
bool firstPending(const QMap<QString, QJsonObject>& pending, QJsonObject* entry);

// The stop of a reference download: "url" and "appname" of the entry named currentName, both empty when
// there is no such entry.
QJsonObject stopReference(const QMap<QString, QJsonObject>& pending, const QString& currentName);

} // namespace ServiceRequests

#endif // TAVIX_SERVICEREQUESTS_H
