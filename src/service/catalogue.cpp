/*
 * Keeps one JSON file per product model in a single folder and reads them back. Nothing is cached:
 * each call goes to the disk, so a file changed from outside is seen at the next call. Names are
 * checked before a path is built from them, and file errors while reading yield empty results.
 */
#include "service/catalogue.h"

#include "platform/platform.h"
#include "service/upstreamanswer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

Catalogue::Catalogue(const QString& folder) : m_folder(folder) {}

bool Catalogue::store(const QString& productModel, const QJsonObject& answer) const
{
    if (!isUsableName(productModel) || !QDir().mkpath(m_folder))
        return false;
    QSaveFile file(pathOf(productModel));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(answer).toJson(QJsonDocument::Indented));
    // QSaveFile writes to a temporary file and renames it here. An earlier write error makes this
    // return false, so the result of write() needs no check.
    return file.commit();
}

QJsonObject Catalogue::load(const QString& productModel) const
{
    if (!isUsableName(productModel))
        return QJsonObject();
    QFile file(pathOf(productModel));
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    // Text that is not a JSON object also ends as an empty object, just like a missing file.
    return QJsonDocument::fromJson(file.readAll()).object();
}

QStringList Catalogue::namedHosts() const
{
    QStringList hosts;
    const QStringList files = QDir(m_folder).entryList({QStringLiteral("*.json")}, QDir::Files);
    for (const QString& name : files) {
        QFile file(m_folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QString& host : UpstreamAnswer::namedHosts(QJsonDocument::fromJson(file.readAll()).object())) {
            // A host named in several files is listed once, at its first appearance.
            if (!hosts.contains(host))
                hosts << host;
        }
    }
    return hosts;
}

bool Catalogue::isUsableName(const QString& productModel)
{
    return Platform::isPlainSettingsName(productModel) && !productModel.startsWith(QLatin1Char('.'));
}

QString Catalogue::pathOf(const QString& productModel) const
{
    return m_folder + QLatin1Char('/') + productModel + QStringLiteral(".json");
}
