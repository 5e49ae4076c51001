#ifndef TAVIX_UPSTREAMANSWER_H
#define TAVIX_UPSTREAMANSWER_H

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Reading an upstream's answer to the version query, {"success": true, "data": {"firewarename", "firewareurl",
// "version", "reference": [{"firewarename", "firewareurl", "version"}...]}}. Lenient like every JSON read here.
namespace UpstreamAnswer {

// "success" is true.
bool isSuccess(const QJsonObject& answer);

// "data"."version".
QString version(const QJsonObject& answer);

// The "reference" text of the version answer: the indented JSON of {"data": <the answer's data>}.
QString referenceText(const QJsonObject& answer);

// The download URL the answer gives for a package at a version: the main package's "firewareurl" when the
// package is the product model asked about (or the URL's own base name) and the version matches, else the
// reference entry of that name and version; empty when the answer names none.
QString packageUrl(const QJsonObject& answer, const QString& productModel, const QString& package,
                   const QString& version);

// The host names of every URL the answer names (main package and references), lower-case.
QStringList namedHosts(const QJsonObject& answer);

// The base name of a package URL: the file name up to its first "." ("tools" for .../tools.setup.zip).
QString packageBaseName(const QString& url);

} // namespace UpstreamAnswer

#endif // TAVIX_UPSTREAMANSWER_H
