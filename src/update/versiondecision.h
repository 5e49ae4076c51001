#ifndef TAVIX_VERSIONDECISION_H
#define TAVIX_VERSIONDECISION_H

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

// What follows a version answer, decided without widgets. The page stores the package and the pending
// reference packages the decision names and then applies its outcome.
namespace VersionDecision {

enum class Outcome
{
    Dropped,               // an answer for another product: nothing happens at all
    NetworkError,          // the service repeated the local version: the network-error frame
    UpToDate,              // nothing offered: the up-to-date frame with the "already newest" tip
    InstalledAfterRestart, // the offered version is already installed: the up-to-date frame with the restart tip
    NewVersion,            // offer the new version (find-new frame)
    DownloadNow,           // silent run: start downloading at once
    EndRun                 // silent run: end the run
};

// The launch data the decision reads.
struct Launch
{
    QString productModel;   // launch "productmodel"
    QString currentVersion; // launch "curversion"
    QString regeditVersion; // launch "regeditversion": the installed product's mark, "V" + version
};

// The installed versions of a package, each as its mark ("V" + version).
using InstalledVersions = std::function<QStringList(const QString& package)>;

struct Result
{
    Outcome outcome = Outcome::Dropped;
    // Service road: the main package object to store ("url" empty, "appname", "displayname", "version",
    // "reference" = the answer's reference text unchanged). Internet road: the stored package as given.
    QJsonObject package;
    QJsonArray referenceList;
    QMap<QString, QJsonObject> pendingReferences;
    QString localVersion;
    QString serverVersion;
    QString displayName;
    // The launch "regeditversion" equals "V" + the offered version (case-sensitive).
    bool installed = false;
};

// True when mark is exactly "V" followed by version.
bool isInstalledMark(const QString& mark, const QString& version);

// The reference packages of a list that are not installed yet, keyed by package name (the base name of
// "firewareurl"); entries without "firewarename" are never pending, a later entry of the same name replaces
// an earlier one. Each entry has "url", "appname", "displayname" and "version".
QMap<QString, QJsonObject> pendingReferences(const QJsonArray& list, const InstalledVersions& installed);

// The service's "ID_Check_Finish" answer.
Result decideServiceAnswer(const QJsonObject& answer, const Launch& launch, const InstalledVersions& installed,
                           bool needUI);

// The Internet road, given the package and reference list stored after the cloud's result was taken in
// (a failed result leaves what was stored before).
Result decideInternetResult(const QJsonObject& packageInfo, const QJsonArray& referenceList, const Launch& launch,
                            const InstalledVersions& installed, bool needUI);

} // namespace VersionDecision

#endif // TAVIX_VERSIONDECISION_H
