#ifndef TAVIX_TESTFILES_H
#define TAVIX_TESTFILES_H

#include <QByteArray>
#include <QList>
#include <QString>

// Small file and process helpers that many tests need.
namespace TestFiles {

// The file's whole content, or empty when it cannot be read.
QByteArray readAll(const QString& path);
// Writes the content anew; true when all of it was written.
bool writeAll(const QString& path, const QByteArray& content);
// The ids of the running processes whose executable (/proc/<pid>/exe) is exactly this file.
QList<qint64> processesOf(const QString& executable);

} // namespace TestFiles

#endif // TAVIX_TESTFILES_H
