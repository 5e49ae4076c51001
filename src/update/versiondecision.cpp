/*
 * Turns a version answer into a Result, with one function for the service's answer and one for the
 * package stored on the Internet road. Both set the installed flag through isInstalledMark, narrow
 * the reference list with pendingReferences and, once there is something to offer, leave the
 * choice of outcome to offered. The launch data, the lookup of installed versions and the needUI
 * flag come in as arguments, and this code keeps no state between calls.
 */
#include "update/versiondecision.h"

#include "cloud/packagename.h"

#include <QJsonDocument>

#include <algorithm>

namespace VersionDecision {

namespace {

// A missing key and a value that is not a string both read as empty, so callers need to test for
// empty alone.
QString stringOf(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString();
}

Outcome offered(bool installed, bool needUI)
{
    // A silent run downloads even when the installed flag is set; the flag matters only with a
    // window.
    if (!needUI)
        return Outcome::DownloadNow;
    return installed ? Outcome::InstalledAfterRestart : Outcome::NewVersion;
}

} // namespace

bool isInstalledMark(const QString& mark, const QString& version)
{
    return mark == QLatin1Char('V') + version;
}

QMap<QString, QJsonObject> pendingReferences(const QJsonArray& list, const InstalledVersions& installed)
{
    QMap<QString, QJsonObject> pending;
    for (const QJsonValue& value : list) {
        // An element that is not an object becomes an empty one, has no display name and is
        // skipped below.
        const QJsonObject element = value.toObject();
        const QString displayName = stringOf(element, "firewarename");
        if (displayName.isEmpty())
            continue;
        const QString url = stringOf(element, "firewareurl");
        const QString name = packageBaseName(url);
        const QString version = stringOf(element, "version");
        // Calling an empty std::function throws, so without a lookup every named reference counts
        // as not installed.
        const QStringList marks = installed ? installed(name) : QStringList();
        // One matching mark is enough: "V1.0" and "V1.2" cover version "1.2", while "1.3" stays
        // pending.
        const bool present = std::any_of(marks.cbegin(), marks.cend(),
                                         [&version](const QString& mark) { return isInstalledMark(mark, version); });
        if (present)
            continue;
        // An installed duplicate was skipped above, so it does not remove an earlier pending entry
        // of the same name.
        pending.insert(name, QJsonObject{{QStringLiteral("url"), url},
                                         {QStringLiteral("appname"), name},
                                         {QStringLiteral("displayname"), displayName},
                                         {QStringLiteral("version"), version}});
    }
    return pending;
}

Result decideServiceAnswer(const QJsonObject& answer, const Launch& launch, const InstalledVersions& installed,
                           bool needUI)
{
    Result result;
    const QString appname = stringOf(answer, "appname");
    // Returning before a field is filled leaves the default outcome, Dropped, and empty strings
    // and lists.
    if (appname != launch.productModel)
        return result;

    result.localVersion = launch.currentVersion;
    result.serverVersion = stringOf(answer, "version");
    const QString referenceText = stringOf(answer, "reference");
    // "reference" is JSON text inside a string. Text that does not parse gives an empty object,
    // hence no display name and no references, but the outcome is still decided from the version.
    const QJsonObject data =
        QJsonDocument::fromJson(referenceText.toUtf8()).object().value(QLatin1String("data")).toObject();
    result.displayName = stringOf(data, "firewarename");
    result.package = QJsonObject{{QStringLiteral("url"), QString()},
                                 {QStringLiteral("appname"), appname},
                                 {QStringLiteral("displayname"), result.displayName},
                                 {QStringLiteral("version"), result.serverVersion},
                                 {QStringLiteral("reference"), referenceText}};
    result.referenceList = data.value(QLatin1String("reference")).toArray();
    result.pendingReferences = pendingReferences(result.referenceList, installed);
    result.installed = isInstalledMark(launch.regeditVersion, result.serverVersion);

    if (result.serverVersion == result.localVersion)
        result.outcome = needUI ? Outcome::NetworkError : Outcome::EndRun;
    else
        result.outcome = offered(result.installed, needUI);
    return result;
}

Result decideInternetResult(const QJsonObject& packageInfo, const QJsonArray& referenceList, const Launch& launch,
                            const InstalledVersions& installed, bool needUI)
{
    Result result;
    result.package = packageInfo;
    result.referenceList = referenceList;
    result.pendingReferences = pendingReferences(referenceList, installed);
    result.localVersion = launch.currentVersion;
    result.serverVersion = stringOf(packageInfo, "version");
    result.displayName = stringOf(packageInfo, "displayname");
    result.installed = isInstalledMark(launch.regeditVersion, result.serverVersion);

    // An empty "appname" means nothing is offered; the local version is not compared on this road.
    if (stringOf(packageInfo, "appname").isEmpty())
        result.outcome = needUI ? Outcome::UpToDate : Outcome::EndRun;
    else
        result.outcome = offered(result.installed, needUI);
    return result;
}

} // namespace VersionDecision
