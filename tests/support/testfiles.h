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
// Kills (SIGKILL) every process running from this file until none is left, for at most about two seconds.
void killProcessesOf(const QString& executable);
// A TCP port on the loopback address that nobody listens on at the moment, 0 when none can be had.
quint16 freePort();

} // namespace TestFiles

#endif // TAVIX_TESTFILES_H
