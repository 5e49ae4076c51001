/*
 * Runs a child in its own session, so that it and its descendants can be killed as one group.
 */
#include "service/installprocess.h"

#include <signal.h>
#include <unistd.h>

InstallProcess::InstallProcess(QObject* parent) : QProcess(parent) {}

void InstallProcess::killGroup()
{
    const qint64 pid = processId();
    // A negative id addresses the group. Zero means that no process is running, and kill(0) would
    // hit the caller's own group.
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
    kill();
}

void InstallProcess::setupChildProcess()
{
    ::setsid();
}
