/*
 * Runs queued installation jobs one at a time on the event loop. A job moves from the queue into
 * m_current, then by its format to an unpacked install.sh or to apt-get. Refusals, start failures
 * and exits all end in finishJob(), which closes the journal, reports the result and schedules the
 * next job. m_bBusy spans startNext() to finishJob(), so m_current, m_pProcess and m_pUnpacked
 * belong to one job. stop() is final and bypasses finishJob(): no result is emitted.
 */
#include "service/packageinstaller.h"

#include "service/installedmark.h"
#include "service/installprocess.h"
#include "service/packagearchive.h"
#include "service/serviceconstants.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

PackageInstaller::PackageInstaller(const QString& workFolder, const QString& journalFile, int timeoutMs,
                                   QObject* parent)
    : QObject(parent)
    , m_workFolder(workFolder)
    , m_journal(journalFile)
    , m_timeoutMs(timeoutMs)
    , m_pTimer(new QTimer(this))
{
    m_pTimer->setSingleShot(true);
    connect(m_pTimer, &QTimer::timeout, this, &PackageInstaller::timedOut);
}

PackageInstaller::~PackageInstaller()
{
    stop();
}

void PackageInstaller::enqueue(const QString& package, const QString& version, const QString& packageFile)
{
    // m_bStopped is never reset, so a stopped installer takes no more jobs.
    if (m_bStopped)
        return;
    m_queue.enqueue({package, version, packageFile});
    qDebug() << "PackageInstaller enqueue" << package << version << packageFile << "waiting" << m_queue.size() - 1;
    // Deferred so that installed() is not emitted from inside enqueue(), even for a job refused at
    // once. Several posted calls do no harm, because startNext() checks the state again.
    if (!m_bBusy)
        QTimer::singleShot(0, this, &PackageInstaller::startNext);
}

void PackageInstaller::stop()
{
    // Set first, so that a startNext() already posted finds it and returns.
    m_bStopped = true;
    m_queue.clear();
    m_pTimer->stop();
    if (m_pProcess) {
        qDebug() << "PackageInstaller stop" << m_current.package << "installation cut off";
        // Must precede the wait: waitForFinished() can emit finished(), and programFinished()
        // would then end the journal and report a result.
        m_pProcess->disconnect(this);
        m_pProcess->killGroup();
        m_pProcess->waitForFinished(5000);
        delete m_pProcess;
        m_pProcess = nullptr;
    }
    // Deleting the QTemporaryDir removes the folder, so this comes after the process that works in
    // it has been dealt with.
    delete m_pUnpacked;
    m_pUnpacked = nullptr;
}

QProcessEnvironment PackageInstaller::installEnvironment(const QProcessEnvironment& base, const QString& package,
                                                         const QString& version, const QString& packageFile)
{
    QProcessEnvironment environment;
    const QStringList keys = base.keys();
    for (const QString& key : keys) {
        if (!key.startsWith(QLatin1String("TAVIX_SECRET_")))
            environment.insert(key, base.value(key));
    }
    // Inserted after the copy, so these values replace inherited ones of the same name.
    environment.insert(QStringLiteral("TAVIX_PACKAGE"), package);
    environment.insert(QStringLiteral("TAVIX_VERSION"), version);
    environment.insert(QStringLiteral("TAVIX_PACKAGE_FILE"), packageFile);
    return environment;
}

void PackageInstaller::startNext()
{
    if (m_bBusy || m_bStopped || m_queue.isEmpty())
        return;
    m_bBusy = true;
    m_bTimedOut = false;
    m_current = m_queue.dequeue();
    qDebug() << "PackageInstaller startNext" << m_current.package << m_current.version << m_current.file;
    // Written before anything runs, so that an interruption leaves a record. A journal that cannot
    // be written is only logged and the installation goes on.
    if (!m_journal.begin(m_current.package, m_current.version, m_current.file))
        qDebug() << "PackageInstaller startNext cannot write the journal" << m_journal.filePath();
    switch (PackageArchive::formatOf(QFileInfo(m_current.file).fileName())) {
    case PackageArchive::Format::TarGz:
    case PackageArchive::Format::TarXz:
    case PackageArchive::Format::Zip:
        runArchive();
        break;
    case PackageArchive::Format::Deb:
        runDeb();
        break;
    case PackageArchive::Format::Unknown:
        qDebug() << "PackageInstaller refused: unknown package format" << m_current.file;
        finishJob(ServiceConstants::kInstallRefused);
        break;
    }
}

void PackageInstaller::runArchive()
{
    // QTemporaryDir does not create missing parent folders.
    QDir().mkpath(m_workFolder);
    m_pUnpacked = new QTemporaryDir(m_workFolder + QStringLiteral("/package-XXXXXX"));
    if (!m_pUnpacked->isValid()) {
        qDebug() << "PackageInstaller cannot make a folder in" << m_workFolder;
        finishJob(ServiceConstants::kInstallRefused);
        return;
    }
    QString error;
    if (!PackageArchive::extract(m_current.file, m_pUnpacked->path(), &error)) {
        qDebug() << "PackageInstaller refused: the archive cannot be unpacked safely" << m_current.file << error;
        finishJob(ServiceConstants::kInstallRefused);
        return;
    }
    const QFileInfo script(m_pUnpacked->path() + QStringLiteral("/install.sh"));
    // isFile() follows symbolic links, so a link to a file elsewhere would pass without the
    // separate isSymLink() test.
    if (!script.isFile() || script.isSymLink() || !script.isExecutable()) {
        qDebug() << "PackageInstaller refused: no executable install.sh at the top of" << m_current.file;
        finishJob(ServiceConstants::kInstallRefused);
        return;
    }
    // The program only starts here and runs on after the return. m_pUnpacked therefore stays a
    // member until finishJob() deletes it.
    runProgram(script.absoluteFilePath(), QStringList(), m_pUnpacked->path());
}

void PackageInstaller::runDeb()
{
    if (::geteuid() != 0) {
        qDebug() << "PackageInstaller refused: a .deb is installed by root only" << m_current.file;
        finishJob(ServiceConstants::kInstallRefused);
        return;
    }
    const QFileInfo file(m_current.file);
    // The leading "./" makes apt-get take the argument as a local file, not as a repository
    // package name. It resolves because the working directory is the file's own folder: /a/b/x.deb
    // runs as ./x.deb in /a/b.
    runProgram(QStringLiteral("apt-get"),
               {QStringLiteral("install"), QStringLiteral("-y"), QStringLiteral("--no-install-recommends"),
                QStringLiteral("./") + file.fileName()},
               file.absolutePath());
}

void PackageInstaller::runProgram(const QString& program, const QStringList& arguments, const QString& workingDir)
{
    m_pProcess = new InstallProcess(this);
    QProcessEnvironment environment = installEnvironment(QProcessEnvironment::systemEnvironment(), m_current.package,
                                                         m_current.version, m_current.file);
    environment.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
    m_pProcess->setProcessEnvironment(environment);
    m_pProcess->setWorkingDirectory(workingDir);
    // Error output arrives through readyReadStandardOutput too, so readOutput() sees both streams
    // in one.
    m_pProcess->setProcessChannelMode(QProcess::MergedChannels);
    // A program that asks a question reads end of file instead of waiting for an answer until the
    // time limit.
    m_pProcess->setStandardInputFile(QProcess::nullDevice());
    connect(m_pProcess, &QProcess::readyReadStandardOutput, this, &PackageInstaller::readOutput);
    connect(m_pProcess, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this](int code, QProcess::ExitStatus status) { programFinished(code, status); });
    connect(m_pProcess, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) { programError(error); });
    qDebug() << "PackageInstaller runProgram" << program << arguments << "in" << workingDir;
    // Started before the process, because a failed start may be reported from within start(), and
    // programError() must find the timer running to stop it.
    m_pTimer->start(m_timeoutMs);
    m_pProcess->start(program, arguments);
}

void PackageInstaller::readOutput()
{
    if (!m_pProcess)
        return;
    // Chunks need not end at a line end, so the rest is kept: "ab\ncd" logs "ab" and holds "cd"
    // for the next call. Decoding whole lines also keeps a UTF-8 character split between two
    // chunks intact.
    m_pendingOutput += m_pProcess->readAllStandardOutput();
    int end;
    while ((end = m_pendingOutput.indexOf('\n')) >= 0) {
        qDebug().noquote() << "PackageInstaller output" << m_current.package
                           << QString::fromUtf8(m_pendingOutput.left(end));
        m_pendingOutput.remove(0, end + 1);
    }
}

void PackageInstaller::programFinished(int exitCode, int exitStatus)
{
    // Collects what arrived since the last signal; a last line without a newline is logged below.
    readOutput();
    if (!m_pendingOutput.isEmpty()) {
        qDebug().noquote() << "PackageInstaller output" << m_current.package << QString::fromUtf8(m_pendingOutput);
        m_pendingOutput.clear();
    }
    m_pTimer->stop();
    int result = exitCode;
    // Tested before the exit status, because a program killed at the time limit also counts as
    // crashed.
    if (m_bTimedOut) {
        qDebug() << "PackageInstaller timed out after" << m_timeoutMs << "ms" << m_current.package;
        result = ServiceConstants::kInstallTimedOut;
    } else if (exitStatus != QProcess::NormalExit) {
        qDebug() << "PackageInstaller the installation program crashed" << m_current.package;
        // On Unix, QProcess gives the signal number as the exit code of a crash, so signal 11
        // becomes 128 + 11 = 139. qMax() keeps the result above the base when the code is 0.
        result = ServiceConstants::kInstallCrashBase + qMax(exitCode, 1);
    }
    if (m_pProcess) {
        // Deletion is deferred because this runs inside a signal of the process itself.
        m_pProcess->deleteLater();
        m_pProcess = nullptr;
    }
    finishJob(result);
}

void PackageInstaller::programError(int error)
{
    // Only a failed start brings no finished() signal. Other errors are left to programFinished(),
    // or a job would be finished twice.
    if (error != QProcess::FailedToStart || !m_pProcess)
        return;
    qDebug() << "PackageInstaller cannot start the installation program" << m_pProcess->program()
             << m_pProcess->errorString();
    m_pTimer->stop();
    m_pProcess->deleteLater();
    m_pProcess = nullptr;
    finishJob(ServiceConstants::kInstallNotStarted);
}

void PackageInstaller::timedOut()
{
    if (!m_pProcess)
        return;
    // Only marks and kills; the job ends when the killed process reports finished() and
    // programFinished() reads the flag.
    m_bTimedOut = true;
    m_pProcess->killGroup();
}

void PackageInstaller::finishJob(int result)
{
    if (result == 0) {
        // A mark that cannot be written is logged only, and the result stays 0.
        if (!InstalledMark::write(m_current.package, m_current.version))
            qDebug() << "PackageInstaller cannot write the installed-version mark" << m_current.package
                     << m_current.version;
    }
    qDebug() << "PackageInstaller finished" << m_current.package << m_current.version << "result" << result;
    delete m_pUnpacked;
    m_pUnpacked = nullptr;
    m_journal.end();
    m_bBusy = false;
    // Copied and cleared before the signal, so a connected slot finds the installer idle and may
    // call enqueue() or stop().
    const Job done = m_current;
    m_current = Job();
    emit installed(done.package, done.version, result);
    QTimer::singleShot(0, this, &PackageInstaller::startNext);
}
