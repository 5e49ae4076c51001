#ifndef TAVIX_INSTALLPROCESS_H
#define TAVIX_INSTALLPROCESS_H

#include <QProcess>

// A child process that leads a process group of its own, so that everything an installer starts can be ended
// together when it runs too long or the service stops.
class InstallProcess : public QProcess
{
    Q_OBJECT

public:
    explicit InstallProcess(QObject* parent = nullptr);

    // SIGKILL to the whole group (the process and whatever it started that is still in the group).
    void killGroup();

protected:
    void setupChildProcess() override;
};

#endif // TAVIX_INSTALLPROCESS_H
