#ifndef TAVIX_LAUNCHMESSAGE_H
#define TAVIX_LAUNCHMESSAGE_H

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The launch message is the one command-line argument a product passes: Base64 text of the UTF-8
// text of a JSON object with "scenario" and "property".

namespace LaunchIds {
inline const QString scenarioUnknown = QStringLiteral("ID_SCENARIO_UNKNOW");
inline const QString scenarioMain = QStringLiteral("ID_SCENARIO_MAIN");
inline const QString updateCommand = QStringLiteral("ID_TAVIXSOFTWAREUPDATE_CMD");
inline const QString fromApplication = QStringLiteral("ID_PC_TAVIXSOFTWAREUPDATE_APPLICATION");
inline const QString fromCompanion = QStringLiteral("ID_TAVIXSOFTWAREUPDATE_COMPANION");
} // namespace LaunchIds

// Element 1 of the argument list when it has more than one element, else the empty string.
QString launchArgument(const QStringList& arguments);

// Lenient Base64 (characters outside the alphabet skipped), then UTF-8, then JSON. A null document
// when the text is not JSON.
QJsonDocument decodeLaunchDocument(const QString& message);

// The root object of the decoded message; empty when it is not a JSON object.
QJsonObject decodeLaunchMessage(const QString& message);

// property.appname of the decoded message, empty when missing.
QString launchAppName(const QString& message);

// The single-instance key: property.appname followed by "Update" ("Update" when there is no appname).
QString singleInstanceKey(const QString& message);

// The launch object {scenario, eventid, from, property} handed to the scenario manager.
QJsonObject parseLaunchMessage(const QString& message, bool fromCompanion);

#endif // TAVIX_LAUNCHMESSAGE_H
