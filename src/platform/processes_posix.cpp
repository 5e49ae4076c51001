#include "processes.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

QByteArray readProcFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// A process that has ended but was not yet reaped (or is being reaped) is no longer running.
bool isDead(const QByteArray& stat)
{
    const int close = stat.lastIndexOf(')');
    if (close < 0 || close + 2 >= stat.size())
        return false;
    const char state = stat.at(close + 2);
    return state == 'Z' || state == 'X' || state == 'x';
}

// Every process in /proc with the entry it is listed under, in ascending pid order.
std::vector<std::pair<pid_t, QString>> readProcesses()
{
    std::vector<std::pair<pid_t, QString>> processes;
    QDir proc(QStringLiteral("/proc"));
    const QStringList names = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::vector<pid_t> pids;
    for (const QString& name : names) {
        bool isNumber = false;
        const qlonglong pid = name.toLongLong(&isNumber);
        if (isNumber && pid > 0)
            pids.push_back(static_cast<pid_t>(pid));
    }
    std::sort(pids.begin(), pids.end());
    for (pid_t pid : pids) {
        const QString base = QStringLiteral("/proc/%1/").arg(pid);
        if (isDead(readProcFile(base + QStringLiteral("stat"))))
            continue;
        const QString exe = QFile::symLinkTarget(base + QStringLiteral("exe"));
        const QString entry = Platform::taskEntry(exe, readProcFile(base + QStringLiteral("cmdline")),
                                                  readProcFile(base + QStringLiteral("comm")));
        if (!entry.isEmpty())
            processes.emplace_back(pid, entry);
    }
    return processes;
}

} // namespace

namespace Platform {

QStringList taskList(TaskListCodec)
{
    QStringList entries;
    for (const auto& process : readProcesses())
        entries << process.second;
    return entries;
}

void terminateProcesses(const QString& name)
{
    std::vector<pid_t> matches;
    for (const auto& process : readProcesses()) {
        if (countInTaskList({process.second}, name, NameMatch::WholeEntry) > 0)
            matches.push_back(process.first);
    }
    for (int index = static_cast<int>(matches.size()) - 1; index >= 0; --index) {
        const pid_t pid = matches[static_cast<size_t>(index)];
        if (::kill(pid, 0) != 0)
            continue;
        qDebug() << "dwPidList[" << index << "]:" << pid;
        ::kill(pid, SIGKILL);
    }
}

bool shellOpen(const QString& file, const QString& workingDir)
{
    return QProcess::startDetached(file, QStringList(), workingDir);
}

bool runElevatedAndWait(const QString& program, const QStringList& arguments)
{
    const QStringList command =
        elevatedCommand(program, arguments, ::geteuid() == 0, QStandardPaths::findExecutable(QStringLiteral("pkexec")));
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(command.first(), command.mid(1));
    if (!process.waitForStarted(-1))
        return false;
    process.waitForFinished(-1);
    return true;
}

} // namespace Platform
