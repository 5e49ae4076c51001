/*
 * Runs a program through QProcess and moves its output into two growing buffers whenever an
 * accessor is called, so repeated reads return everything so far and not just the newest bytes.
 */
#include "childprocess.h"

ChildProcess::ChildProcess(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    m_process.setProcessEnvironment(environment);
    m_process.start(program, arguments);
}

ChildProcess::~ChildProcess()
{
    if (m_process.state() != QProcess::NotRunning)
        killNow();
}

QByteArray ChildProcess::standardOutput()
{
    m_out += m_process.readAllStandardOutput();
    return m_out;
}

QByteArray ChildProcess::standardError()
{
    m_err += m_process.readAllStandardError();
    return m_err;
}

QList<QByteArray> ChildProcess::outputLines()
{
    // A final newline leaves an empty last piece: "a\nb\n" splits into "a", "b" and "", and the
    // last is dropped. An unfinished line is kept.
    QList<QByteArray> lines = standardOutput().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void ChildProcess::killNow()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

bool ChildProcess::finishCleanly(int timeoutMs)
{
    // A child that reads its input to the end sees end-of-file here and can exit by itself.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(timeoutMs))
        return false;
    standardOutput();
    standardError();
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}
