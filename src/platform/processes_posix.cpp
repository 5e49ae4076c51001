#include "processes.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QStandardPaths>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Reads a small /proc file whole with plain system calls (the task list reads a few per process, and a
// start-up takes one list, so this stays cheap).
QByteArray readProcFile(const char* path)
{
    QByteArray content;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return content;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got <= 0)
            break;
        content.append(buffer, static_cast<int>(got));
    }
    ::close(fd);
    return content;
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

// The fields of /proc/<pid>/stat after the name: state, ppid, pgrp, session, tty, tpgid, flags, ...
QList<QByteArray> fieldsAfterName(const QByteArray& stat)
{
    const int close = stat.lastIndexOf(')');
    return close < 0 ? QList<QByteArray>() : stat.mid(close + 2).split(' ');
}

// A kernel thread (PF_KTHREAD) has neither an executable nor a command line; its name is the one its stat
// line carries, the same text /proc/<pid>/comm shows. Knowing this saves three reads per kernel thread.
constexpr unsigned long kernelThreadFlag = 0x00200000;

bool isKernelThread(const QByteArray& stat)
{
    bool ok = false;
    const unsigned long flags = fieldsAfterName(stat).value(6).toULong(&ok);
    return ok && (flags & kernelThreadFlag) != 0;
}

QByteArray nameInStat(const QByteArray& stat)
{
    const int open = stat.indexOf('(');
    const int close = stat.lastIndexOf(')');
    return open < 0 || close < open ? QByteArray() : stat.mid(open + 1, close - open - 1);
}

// Every process in /proc with the entry it is listed under, in ascending pid order.
std::vector<std::pair<pid_t, QString>> readProcesses()
{
    std::vector<std::pair<pid_t, QString>> processes;
    std::vector<pid_t> pids;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (end != entry->d_name && *end == '\0' && pid > 0)
                pids.push_back(static_cast<pid_t>(pid));
        }
        ::closedir(proc);
    }
    std::sort(pids.begin(), pids.end());
    char path[64];
    char target[PATH_MAX];
    for (pid_t pid : pids) {
        std::snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid));
        const QByteArray stat = readProcFile(path);
        if (isDead(stat))
            continue;
        if (isKernelThread(stat)) {
            const QString entry = Platform::taskEntry(QString(), QByteArray(), nameInStat(stat));
            if (!entry.isEmpty())
                processes.emplace_back(pid, entry);
            continue;
        }
        std::snprintf(path, sizeof(path), "/proc/%d/exe", static_cast<int>(pid));
        const ssize_t length = ::readlink(path, target, sizeof(target) - 1);
        const QString exe = length > 0 ? QFile::decodeName(QByteArray(target, static_cast<int>(length))) : QString();
        // The command line, and then the name, are read only when what comes before them gives nothing.
        QByteArray cmdline;
        QByteArray comm;
        if (exe.isEmpty()) {
            std::snprintf(path, sizeof(path), "/proc/%d/cmdline", static_cast<int>(pid));
            cmdline = readProcFile(path);
            if (Platform::taskEntry(QString(), cmdline, QByteArray()).isEmpty()) {
                std::snprintf(path, sizeof(path), "/proc/%d/comm", static_cast<int>(pid));
                comm = readProcFile(path);
            }
        }
        const QString entry = Platform::taskEntry(exe, cmdline, comm);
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
    return startDetached(file, QStringList(), workingDir);
}

bool runElevatedAndWait(const QString& program, const QStringList& arguments)
{
    const QStringList command =
        elevatedCommand(program, arguments, ::geteuid() == 0, QStandardPaths::findExecutable(QStringLiteral("pkexec")));
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setProcessEnvironment(childEnvironment(QProcessEnvironment::systemEnvironment()));
    process.start(command.first(), command.mid(1));
    if (!process.waitForStarted(-1))
        return false;
    process.waitForFinished(-1);
    return true;
}

} // namespace Platform
