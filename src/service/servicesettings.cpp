/*
 * Reads the service's settings from the system store into a plain value object and derives the
 * folder, file and upstream list from it. load() replaces missing or unusable numbers with the
 * defaults from ServiceConstants, so callers get usable limits. Later edits to the store take
 * effect only through another load().
 */
#include "service/servicesettings.h"

#include "cloud/cloudsigning.h"
#include "platform/platform.h"
#include "service/serviceconstants.h"

#include <QSettings>

namespace {

// The environment wins over the store; a variable that is set but empty counts as unset.
QString secret(const QSettings& settings, const char* envName, const char* key)
{
    const QString fromEnvironment = qEnvironmentVariable(envName);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return settings.value(QStringLiteral("Secrets/") + QLatin1String(key)).toString();
}

// Turns seconds, fractions allowed, into milliseconds: "0.5" gives 500, while "abc", "0" and "-3"
// give the default.
int positiveSeconds(const QSettings& settings, const QString& key, int defaultMs)
{
    bool ok = false;
    const double seconds = settings.value(key).toString().toDouble(&ok);
    if (!ok || seconds <= 0)
        return defaultMs;
    // Capped before the cast, since a double beyond int's range has no defined conversion: 3000000
    // seconds would be 3000000000 ms and becomes 2147483647.
    return static_cast<int>(qMin(seconds * 1000.0, 2147483647.0));
}

} // namespace

ServiceSettings ServiceSettings::load()
{
    const std::unique_ptr<QSettings> store =
        Platform::openSystemSettings(QLatin1String(ServiceConstants::kServiceName));
    // Must come before the first value is read, or non-ASCII text in the INI file is not read as
    // UTF-8.
    store->setIniCodec("UTF-8");
    ServiceSettings s;
    // A comma-separated list arrives as a QStringList when it is not quoted, as one text when it is.
    const QVariant mirrorValue = store->value(QStringLiteral("Upstream/mirrors"));
    const QStringList mirrorItems = mirrorValue.type() == QVariant::StringList
                                        ? mirrorValue.toStringList()
                                        : mirrorValue.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& item : mirrorItems) {
        const QString base = CloudSigning::withTrailingSlash(item.trimmed());
        // Drops blank entries, such as the one a doubled comma leaves.
        if (!base.isEmpty())
            s.mirrors << base;
    }
    s.cloudHost =
        CloudSigning::withTrailingSlash(store->value(QStringLiteral("Upstream/cloudHost")).toString().trimmed());
    s.publicKey = store->value(QStringLiteral("Security/publicKey")).toString().trimmed();
    // Only "1" switches this on; "true" or "yes" leaves unsigned packages refused.
    s.allowUnsigned = store->value(QStringLiteral("Security/allowUnsigned")).toString().trimmed() == QLatin1String("1");
    bool ok = false;
    const qint64 mib = store->value(QStringLiteral("Security/maxPackageMiB")).toString().toLongLong(&ok);
    // MiB to bytes in 64 bits: the default 4096 gives 4294967296, which an int could not hold.
    s.maxPackageBytes = (ok && mib > 0 ? mib : ServiceConstants::kDefaultMaxPackageMiB) * 1024 * 1024;
    s.phpClientSecret = secret(*store, "TAVIX_SECRET_PHPCLIENT", "phpclient");
    s.installTimeoutMs =
        positiveSeconds(*store, QStringLiteral("Install/timeoutSeconds"), ServiceConstants::kInstallTimeoutMs);
    s.downloadStallMs =
        positiveSeconds(*store, QStringLiteral("Download/stallSeconds"), ServiceConstants::kDownloadStallMs);
    return s;
}

QString ServiceSettings::serviceFolder()
{
    return Platform::commonAppDataDir() + QStringLiteral("/Ombrel/") + QLatin1String(ServiceConstants::kServiceName);
}

QString ServiceSettings::settingsFile()
{
    return Platform::openSystemSettings(QLatin1String(ServiceConstants::kServiceName))->fileName();
}

QStringList ServiceSettings::upstreams() const
{
    // Mirrors come first in their configured order, the cloud host last; the list is empty when
    // neither is set.
    QStringList all = mirrors;
    if (!cloudHost.isEmpty())
        all << cloudHost;
    return all;
}
