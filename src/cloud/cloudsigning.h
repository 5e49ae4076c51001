#ifndef TAVIX_CLOUDSIGNING_H
#define TAVIX_CLOUDSIGNING_H

#include <QByteArray>
#include <QMap>
#include <QString>

#include <functional>

// Pure helpers of the REST client family: where the cloud lives, how parameters are encoded and signed,
// and how a signed parameter set becomes a query string or a form body. Parameter sets are QMaps, so
// every iteration runs in ascending key order (ordinal, case-sensitive: "B" before "a").
namespace CloudSigning {

using Params = QMap<QString, QString>;

// The clock used for "resttime" and "time": seconds since 1970-01-01 00:00 UTC. Tests install a fixed
// clock; an empty function restores the system clock. Safe to call from any thread.
using Clock = std::function<qint64()>;
void setClock(Clock clock);
qint64 currentSeconds();

// Base URL of the updater's own version.ini, group versionInformation: name is "cloudHost" or "cloudRest".
// For "cloudRest" it also yields the client secret (appKey) and the client id (appName, else projectName).
// A non-empty base URL always ends with "/".
QString readCloudBaseUrl(const QString& name, QString* secret = nullptr, QString* clientId = nullptr);

// A client secret of a deployment: the environment variable envName when it is set and not empty,
// otherwise key settingsKey of group "Secrets" of the updater's own version.ini; else "".
QString readClientSecret(const char* envName, const QString& settingsKey);

// "" or the text with "/" appended when it does not already end with one.
QString withTrailingSlash(const QString& base);

// Form-style percent-encoding of one value (space "+", tilde "%7E"; letters, digits, "-._" kept).
QString urlEncode(const QString& value);

// MD5 of the UTF-8 bytes, 32 lower-case hexadecimal digits.
QString md5Hex(const QString& text);

// restauth scheme: adds identityKey = clientId and "resttime", encodes every value and adds "restauth".
Params signRestParams(Params params, const QString& identityKey, const QString& clientId, const QString& secret);

// authcode scheme: adds "time" (and an empty "dcode" when missing) and "authcode"; values stay as they are.
Params signAuthcodeParams(Params params, const QString& secret);

// "?k1=v1&k2=v2..." (empty for an empty map) and the same pairs without "?" as UTF-8 bytes.
QString buildQuery(const Params& signedParams);
QByteArray buildForm(const Params& signedParams);

} // namespace CloudSigning

#endif // TAVIX_CLOUDSIGNING_H
