#ifndef TAVIX_PACKAGEINSTALLER_H
#define TAVIX_PACKAGEINSTALLER_H

#include "service/installjournal.h"

#include <QObject>
#include <QProcessEnvironment>
#include <QQueue>
#include <QString>

class InstallProcess;
class QTemporaryDir;
class QTimer;

// Installs verified packages, one at a time, by format:
//   .tar.gz .tgz .tar.xz .zip  unpacked safely into a fresh folder; its top-level install.sh runs there with
//                              TAVIX_PACKAGE, TAVIX_VERSION and TAVIX_PACKAGE_FILE set and no TAVIX_SECRET_*;
//   .deb                       apt-get install -y --no-install-recommends ./<file> (as root only);
//   anything else              refused.
// The program's output goes to the log; it may run for the time limit, then its process group is killed.
// Exit code 0 writes the installed-version mark. The journal holds the installation while it runs.
class PackageInstaller : public QObject
{
    Q_OBJECT

public:
    PackageInstaller(const QString& workFolder, const QString& journalFile, int timeoutMs, QObject* parent = nullptr);
    ~PackageInstaller() override;

    void enqueue(const QString& package, const QString& version, const QString& packageFile);
    // Ends the running installation's processes; the journal stays, so the next start reports it.
    void stop();

    // The environment an installation program gets.
    static QProcessEnvironment installEnvironment(const QProcessEnvironment& base, const QString& package,
                                                  const QString& version, const QString& packageFile);

signals:
    // result 0: installed (and marked); anything else: failed.
    void installed(const QString& package, const QString& version, int result);

private:
    struct Job
    {
        QString package;
        QString version;
        QString file;
    };

    void startNext();
    void runArchive();
    void runDeb();
    void runProgram(const QString& program, const QStringList& arguments, const QString& workingDir);
    void readOutput();
    void programFinished(int exitCode, int exitStatus);
    void programError(int error);
    void timedOut();
    void finishJob(int result);

    QString m_workFolder;
    InstallJournal m_journal;
    int m_timeoutMs;
    QQueue<Job> m_queue;
    bool m_bBusy = false;
    bool m_bStopped = false;
    bool m_bTimedOut = false;
    Job m_current;
    InstallProcess* m_pProcess = nullptr;
    QTemporaryDir* m_pUnpacked = nullptr;
    QTimer* m_pTimer;
    QByteArray m_pendingOutput;
};

#endif // TAVIX_PACKAGEINSTALLER_H
