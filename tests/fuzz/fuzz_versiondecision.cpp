// The version decision with the page's data holder, for what the update service or the cloud answers. The input
// is a JSON object: "launch" (the launch data), "installed" (package name -> installed marks), "needUI", and
// either "answer" (the service's version answer) or "cloud" (the cloud's result).
// Oracles: an answer for another product is dropped and changes nothing; the data holder keeps what the decision
// names; every pending reference package is keyed by its own name, has a display name and is not installed in
// the offered version.
#include "fuzzsupport.h"
#include "update/kelupdatedata.h"
#include "update/versiondecision.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace VersionDecision;

namespace {

void checkPending(const QMap<QString, QJsonObject>& pending, const InstalledVersions& installed)
{
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        const QJsonObject& entry = it.value();
        FUZZ_CHECK(entry.value(QLatin1String("appname")).toString() == it.key());
        FUZZ_CHECK(!entry.value(QLatin1String("displayname")).toString().isEmpty());
        const QString version = entry.value(QLatin1String("version")).toString();
        for (const QString& mark : installed(it.key()))
            FUZZ_CHECK(!isInstalledMark(mark, version));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::silenceQt();
    FuzzSupport::ensureApplication(true);
    // The first widget loads the font configuration, which stays for the process: not a leak of one input.
    delete new KelUpdateData;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonObject input = QJsonDocument::fromJson(FuzzSupport::bytes(data, size)).object();
    const QJsonObject marks = input.value(QLatin1String("installed")).toObject();
    const InstalledVersions installed = [&marks](const QString& package) {
        QStringList list;
        for (const QJsonValue& mark : marks.value(package).toArray())
            list << mark.toString();
        return list;
    };
    const bool needUI = input.value(QLatin1String("needUI")).toBool();

    KelUpdateData holder;
    holder.setLaunchInfo(input.value(QLatin1String("launch")).toObject());
    const Launch launch{holder.launchValue(QStringLiteral("productmodel")),
                        holder.launchValue(QStringLiteral("curversion")),
                        holder.launchValue(QStringLiteral("regeditversion"))};

    if (input.contains(QLatin1String("answer"))) {
        const QJsonObject answer = input.value(QLatin1String("answer")).toObject();
        const Result result = decideServiceAnswer(answer, launch, installed, needUI);
        if (answer.value(QLatin1String("appname")).toString() != launch.productModel) {
            FUZZ_CHECK(result.outcome == Outcome::Dropped);
            return 0;
        }
        FUZZ_CHECK(result.outcome != Outcome::Dropped);
        FUZZ_CHECK(result.installed == isInstalledMark(launch.regeditVersion, result.serverVersion));
        checkPending(result.pendingReferences, installed);
        holder.setServerVersionInfo(result.package);
        holder.setPendingReferences(result.pendingReferences);
        FUZZ_CHECK(holder.packageInfo() == result.package);
        FUZZ_CHECK(holder.referenceList() == result.referenceList);
    } else {
        holder.setInternetVersionInfo(input.value(QLatin1String("cloud")).toObject());
        const Result result =
            decideInternetResult(holder.packageInfo(), holder.referenceList(), launch, installed, needUI);
        FUZZ_CHECK(result.outcome != Outcome::Dropped && result.outcome != Outcome::NetworkError);
        if (!input.value(QLatin1String("cloud")).toObject().value(QLatin1String("success")).toBool())
            FUZZ_CHECK(result.outcome == (needUI ? Outcome::UpToDate : Outcome::EndRun));
        checkPending(result.pendingReferences, installed);
        holder.setPendingReferences(result.pendingReferences);
    }

    // Each pending package is taken off the list exactly once.
    const QMap<QString, QJsonObject> pending = holder.pendingReferences();
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        FUZZ_CHECK(holder.removePendingReference(it.key()) == 1);
        FUZZ_CHECK(holder.removePendingReference(it.key()) == 0);
    }
    FUZZ_CHECK(holder.pendingReferences().isEmpty());
    return 0;
}
