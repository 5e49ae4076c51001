#ifndef TAVIX_CATALOGUE_H
#define TAVIX_CATALOGUE_H

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The upstreams' last good answers, one file per product model: <folder>/<productmodel>.json holds the whole
// answer object as received. A classroom mirror serves these files as its own answers.
class Catalogue
{
public:
    explicit Catalogue(const QString& folder);

    // Writes the answer atomically (a reader sees the old file or the new one). False when it cannot.
    bool store(const QString& productModel, const QJsonObject& answer) const;
    // The stored answer, or an empty object.
    QJsonObject load(const QString& productModel) const;
    // The host names named by every stored answer.
    QStringList namedHosts() const;

    // A product model names one file: no path separators, no leading dot, not empty.
    static bool isUsableName(const QString& productModel);

private:
    QString pathOf(const QString& productModel) const;

    QString m_folder;
};

#endif // TAVIX_CATALOGUE_H
