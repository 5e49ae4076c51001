/*
 * Reads the cloud settings and turns parameter maps into signed queries or form bodies. A caller
 * passes its map through one of the two signing functions, which add the time and an MD5 digest
 * ending in the secret, and then through buildQuery() or buildForm(), which join the pairs without
 * encoding them. The replaceable clock is the only state shared between calls, and a mutex guards
 * it.
 */
#include "cloud/cloudsigning.h"

#include "platform/platform.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

namespace CloudSigning {

namespace {

QMutex& clockMutex()
{
    static QMutex mutex;
    return mutex;
}

Clock& installedClock()
{
    // Starts out empty, which currentSeconds() takes as a request for the system time.
    static Clock clock;
    return clock;
}

QString joinPairs(const Params& params)
{
    QString text;
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        if (it != params.constBegin())
            text += QLatin1Char('&');
        text += it.key() + QLatin1Char('=') + it.value();
    }
    return text;
}

} // namespace

void setClock(Clock clock)
{
    QMutexLocker locker(&clockMutex());
    installedClock() = std::move(clock);
}

qint64 currentSeconds()
{
    {
        // The installed clock runs while the mutex is held. QMutex is not recursive by default, so
        // such a clock must not call setClock() or currentSeconds() itself.
        QMutexLocker locker(&clockMutex());
        if (installedClock())
            return installedClock()();
    }
    return QDateTime::currentMSecsSinceEpoch() / 1000;
}

QString withTrailingSlash(const QString& base)
{
    if (base.isEmpty() || base.endsWith(QLatin1Char('/')))
        return base;
    return base + QLatin1Char('/');
}

QString readCloudBaseUrl(const QString& name, QString* secret, QString* clientId)
{
    QSettings settings(Platform::updaterConfigPath(), QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    const QString base = settings.value(QStringLiteral("/versionInformation/") + name).toString();
    // For other names the two output strings are left untouched, so a caller should not expect
    // them to be cleared.
    if (name == QLatin1String("cloudRest")) {
        if (secret)
            *secret = settings.value(QStringLiteral("/versionInformation/appKey")).toString();
        if (clientId) {
            *clientId = settings.value(QStringLiteral("/versionInformation/appName")).toString();
            if (clientId->isEmpty())
                *clientId = settings.value(QStringLiteral("/versionInformation/projectName")).toString();
        }
    }
    return withTrailingSlash(base);
}

QString readClientSecret(const char* envName, const QString& settingsKey)
{
    const QString fromEnvironment = qEnvironmentVariable(envName);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    QSettings settings(Platform::updaterConfigPath(), QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    return settings.value(QStringLiteral("/Secrets/") + settingsKey).toString();
}

QString urlEncode(const QString& value)
{
    if (value.isEmpty())
        return value;
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = value.toUtf8();
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        // Plain char may be signed; without the cast a byte such as 0xC3 could be negative and
        // give a wrong index into hex.
        const auto u = static_cast<unsigned char>(c);
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
                          u == '.' || u == '_' || u == '~';
        if (keep) {
            out += c;
        } else {
            out += '%';
            // The high half comes first: "é" is the bytes C3 A9 in UTF-8 and becomes "%C3%A9".
            out += hex[u >> 4];
            out += hex[u & 0x0F];
        }
    }
    // This cannot hit text from the caller: a literal "%20" is "%2520" by now, and a literal plus
    // sign is "%2B".
    out.replace("%20", "+");
    out.replace("~", "%7E");
    return QString::fromLatin1(out);
}

QString md5Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

Params signRestParams(Params params, const QString& identityKey, const QString& clientId, const QString& secret)
{
    // Both inserts come before the loop so that the digest covers them; they replace entries of
    // the same name.
    params.insert(identityKey, clientId);
    params.insert(QStringLiteral("resttime"), QString::number(currentSeconds()));
    QString input;
    for (auto it = params.begin(); it != params.end(); ++it) {
        // The digest is taken over the encoded values, the same text that is sent. With a = "x y",
        // identity key "id" = "c", time 100 and secret "s", the input is
        // "a=x+y&id=c&resttime=100&s".
        const QString encoded = urlEncode(it.value());
        input += it.key() + QLatin1Char('=') + encoded + QLatin1Char('&');
        it.value() = encoded;
    }
    input += secret;
    params.insert(QStringLiteral("restauth"), md5Hex(input));
    return params;
}

Params signAuthcodeParams(Params params, const QString& secret)
{
    const QString time = QString::number(currentSeconds());
    params.insert(QStringLiteral("time"), time);
    const QString dcodeKey = QStringLiteral("dcode");
    if (!params.contains(dcodeKey))
        params.insert(dcodeKey, QString());
    // The parts are joined without separators: dcode "ab", time 100, token "t" and secret "s" give
    // "ab100ts". Other parameters do not enter the digest.
    QString input = params.value(dcodeKey) + time;
    const auto token = params.constFind(QStringLiteral("accesstoken"));
    if (token != params.constEnd())
        input += token.value();
    input += secret;
    params.insert(QStringLiteral("authcode"), md5Hex(input));
    return params;
}

QString buildQuery(const Params& signedParams)
{
    if (signedParams.isEmpty())
        return QString();
    // Expects values in their final form; encoding them again would turn each "%" into "%25" and
    // no longer match a restauth digest.
    return QLatin1Char('?') + joinPairs(signedParams);
}

QByteArray buildForm(const Params& signedParams)
{
    return joinPairs(signedParams).toUtf8();
}

} // namespace CloudSigning
