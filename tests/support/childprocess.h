#ifndef TAVIX_CHILDPROCESS_H
#define TAVIX_CHILDPROCESS_H

#include <QByteArray>
#include <QProcess>
#include <QStringList>

// A real child process for tests: collects what it writes on both channels as it arrives (poll with
// QTRY_*), and is killed on destruction if it still runs (finishCleanly() first for a clean end).
class ChildProcess
{
public:
    ChildProcess(const QString& program, const QStringList& arguments,
                 const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    QProcess& process() { return m_process; }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    // Everything written so far.
    QByteArray standardOutput();
    QByteArray standardError();
    // Standard output split into lines.
    QList<QByteArray> outputLines();

    // Ends the process the hard way (SIGKILL) and waits for it.
    void killNow();
    // Closes its input and waits for it to end by itself; true when it did, with exit code 0.
    bool finishCleanly(int timeoutMs);

private:
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};

#endif // TAVIX_CHILDPROCESS_H
