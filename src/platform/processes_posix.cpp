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

// Reads a small /proc file whole with plain system calls; only processes whose executable cannot be
// read need one.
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

// Every process in /proc with the entry it is listed under, in ascending pid order. The executable's link
// comes first: it names almost every process and only a running one has it. Its stat line is read (and
// read in place) only when the link cannot be read: for kernel threads, processes that have ended, and
// processes of other users.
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
        std::snprintf(path, sizeof(path), "/proc/%d/exe", static_cast<int>(pid));
        const ssize_t length = ::readlink(path, target, sizeof(target) - 1);
        if (length > 0) {
            const QString entry = Platform::taskEntry(QFile::decodeName(QByteArray(target, static_cast<int>(length))),
                                                      QByteArray(), QByteArray());
            if (!entry.isEmpty())
                processes.emplace_back(pid, entry);
            continue;
        }
        std::snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid));
        const QByteArray statLine = readProcFile(path);
        const Platform::ProcStat stat = Platform::parseProcStat(statLine.constData(), statLine.size());
        if (stat.valid && stat.isDead())
            continue;
        if (stat.valid && stat.isKernelThread()) {
            const QString entry = Platform::taskEntry(QString(), QByteArray(), stat.name);
            if (!entry.isEmpty())
                processes.emplace_back(pid, entry);
            continue;
        }
        // The command line, and then the name, are read only when what comes before them gives nothing.
        std::snprintf(path, sizeof(path), "/proc/%d/cmdline", static_cast<int>(pid));
        const QByteArray cmdline = readProcFile(path);
        QByteArray comm;
        if (Platform::taskEntry(QString(), cmdline, QByteArray()).isEmpty()) {
            std::snprintf(path, sizeof(path), "/proc/%d/comm", static_cast<int>(pid));
            comm = readProcFile(path);
        }
        const QString entry = Platform::taskEntry(QString(), cmdline, comm);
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
