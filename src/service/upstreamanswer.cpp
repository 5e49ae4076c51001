/*
 * Picks versions, URLs and host names out of an answer and keeps no state. Missing or mistyped
 * fields become empty objects and strings in dataOf() and text(), so a malformed answer gives
 * empty results, not an error.
 */
#include "service/upstreamanswer.h"

#include "cloud/packagename.h"
#include "service/servicemessage.h"
#include "service/urlpolicy.h"

#include <QJsonArray>
#include <QUrl>

namespace UpstreamAnswer {

namespace {

QJsonObject dataOf(const QJsonObject& answer)
{
    return answer.value(QLatin1String("data")).toObject();
}

QString text(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString();
}

} // namespace

bool isSuccess(const QJsonObject& answer)
{
    // Only a JSON true counts; 1 or "true" gives false.
    return answer.value(QLatin1String("success")).toBool(false);
}

QString version(const QJsonObject& answer)
{
    return text(dataOf(answer), "version");
}

QString referenceText(const QJsonObject& answer)
{
    return ServiceMessage::indentedText(QJsonObject{{QStringLiteral("data"), dataOf(answer)}});
}

QString packageUrl(const QJsonObject& answer, const QString& productModel, const QString& package,
                   const QString& version)
{
    const QJsonObject data = dataOf(answer);
    const QString mainUrl = text(data, "firewareurl");
    // The main package is tried first and so wins over a reference of the same name and version.
    // Without a main URL the search goes on in the references.
    if ((package == productModel || package == ::packageBaseName(mainUrl)) && text(data, "version") == version &&
        !mainUrl.isEmpty())
        return mainUrl;
    const QJsonArray references = data.value(QLatin1String("reference")).toArray();
    QString found;
    // For package "tools" at version "2", an entry with the URL .../tools.setup.zip matches only
    // if its own "version" is "2" too.
    for (const QJsonValue& value : references) {
        const QJsonObject entry = value.toObject();
        const QString url = text(entry, "firewareurl");
        if (!url.isEmpty() && ::packageBaseName(url) == package && text(entry, "version") == version)
            found = url; // a later entry of the same name wins, as the updater reads the list
    }
    return found;
}

QStringList namedHosts(const QJsonObject& answer)
{
    const QJsonObject data = dataOf(answer);
    QStringList urls{text(data, "firewareurl")};
    // A missing "reference" gives an empty array, and only the main URL is left.
    for (const QJsonValue& value : data.value(QLatin1String("reference")).toArray())
        urls << text(value.toObject(), "firewareurl");
    return UrlPolicy::hostsOf(urls);
}

QString packageBaseName(const QString& url)
{
    // The updater's own rule, so that both name a package alike.
    return ::packageBaseName(url);
}

} // namespace UpstreamAnswer
