/*
 * Keeps a record of a running installation on disk: it is written before the work, removed after
 * it, and collected at the next start if it is still there. The file's existence is the signal,
 * its content only the detail. An earlier leftover must be taken before a new installation begins,
 * since beginning replaces it.
 */
#include "service/installjournal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

InstallJournal::InstallJournal(const QString& filePath) : m_filePath(filePath) {}

bool InstallJournal::begin(const QString& package, const QString& version, const QString& packageFile) const
{
    QDir().mkpath(QFileInfo(m_filePath).path());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QJsonObject record{{QStringLiteral("package"), package},
                             {QStringLiteral("version"), version},
                             {QStringLiteral("file"), packageFile},
                             {QStringLiteral("started"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
    file.write(QJsonDocument(record).toJson(QJsonDocument::Indented));
    // The record appears under its final name only here, complete or not at all.
    return file.commit();
}

void InstallJournal::end() const
{
    QFile::remove(m_filePath);
}

QJsonObject InstallJournal::takeInterrupted() const
{
    QFile file(m_filePath);
    if (!file.exists())
        return QJsonObject();
    QJsonObject record;
    if (file.open(QIODevice::ReadOnly))
        record = QJsonDocument::fromJson(file.readAll()).object();
    // Closed before removal, because some systems refuse to delete an open file.
    file.close();
    QFile::remove(m_filePath);
    // Damaged content gives an empty object, which would look like no interruption; the empty
    // package name makes the two cases differ.
    if (record.isEmpty())
        record.insert(QStringLiteral("package"), QString()); // unreadable, but something was interrupted
    return record;
}
