/*
 * Stateless helpers whose file and port calls turn failure into an empty, false or zero result,
 * while the process helpers walk /proc and so need Linux.
 */
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTest>

#include <signal.h>

namespace TestFiles {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QList<qint64> processesOf(const QString& executable)
{
    QList<qint64> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        // Linux adds " (deleted)" to the link of a removed executable, so processes must be looked
        // up before their file is removed.
        if (isPid && QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget() == executable)
            pids << pid;
    }
    return pids;
}

void killProcessesOf(const QString& executable)
{
    for (int round = 0; round < 100 && !processesOf(executable).isEmpty(); ++round) {
        for (qint64 pid : processesOf(executable))
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        QTest::qWait(20);
    }
}

quint16 freePort()
{
    // The listener closes on return, so the port is free but not reserved for the caller.
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

} // namespace TestFiles
