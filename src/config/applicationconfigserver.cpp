// ApplicationConfig: supervision of the local update service and forwarded launch messages.
#include "applicationconfig.h"

#include "app/ikelscenarioapplication.h"
#include "app/ikelscenariomanager.h"
#include "app/kelscenariobaseapp.h"
#include "app/launchmessage.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "ui/kelothersoftupdatingwidget.h"

#include <QCoreApplication>

#include <QDebug>
#include <QFile>
#include <QSettings>
#include <QStringList>

#include <memory>

namespace {

// The version is plain text, empty when the key is missing, so "1.0" and "1.0.0" count as
// different.
QString serverVersion(const QString& file)
{
    QSettings settings(file, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    return settings.value(QStringLiteral("versionInformation/version")).toString();
}

} // namespace

// With both executables present, the version files decide between starting at once and updating
// first. With one missing, a fresh installation is tried instead.
bool ApplicationConfig::initServer()
{
    qDebug() << "ApplicationConfig  initServer";
    if (serverFilesExist()) {
        // Also false when either version file is missing, so such an installation is started as it
        // is.
        if (!checkServerNeedUpdate()) {
            startServer();
            return true;
        }
        if (updateServer()) {
            startServer();
            return true;
        }
        // Nothing is started here: either another updater runs, or the version files do not match
        // after the reinstallation.
        return false;
    }
    // The order matters: installServer runs the installer without looking for it first.
    if (checkInstallPackage() && installServer()) {
        startServer();
        return true;
    }
    return false;
}

bool ApplicationConfig::checkInstallPackage()
{
    qDebug() << "ApplicationConfig  checkInstallPackage";
    return QFile::exists(Platform::serviceInstaller(m_sInstallPath));
}

bool ApplicationConfig::serverFilesExist()
{
    // One missing executable is enough to send initServer down the installation path.
    return QFile::exists(Platform::webServerExecutable()) && QFile::exists(Platform::serviceExecutable());
}

// Not the opposite of checkServerRenewed: with a version file missing both give false, so neither
// the need for an update nor its success is claimed without evidence.
bool ApplicationConfig::checkServerNeedUpdate()
{
    qDebug() << "ApplicationConfig  checkServerNeedUpdate";
    const QString installed = Platform::installedServerVersionFile();
    const QString shipped = Platform::shippedServerVersionFile(m_sInstallPath);
    if (!QFile::exists(installed) || !QFile::exists(shipped))
        return false;
    // Any difference counts, an older shipped version included: installed "2.1" and shipped "2.0"
    // give true.
    return serverVersion(installed) != serverVersion(shipped);
}

bool ApplicationConfig::checkServerRenewed()
{
    qDebug() << "ApplicationConfig  checkServerRenewed";
    const QString installed = Platform::installedServerVersionFile();
    const QString shipped = Platform::shippedServerVersionFile(m_sInstallPath);
    if (!QFile::exists(installed) || !QFile::exists(shipped))
        return false;
    return serverVersion(installed) == serverVersion(shipped);
}

bool ApplicationConfig::checkProgramRun(const QString& name, bool multiple)
{
    qDebug() << "ApplicationConfig checkProgramRun";
    return Platform::taskListHas(Platform::taskList(Platform::TaskListCodec::Gbk), name, multiple);
}

bool ApplicationConfig::installServer()
{
    qDebug() << "ApplicationConfig  installServer";
    // The installer's exit code is not used: what counts is whether the files are there afterwards.
    Platform::runElevatedAndWait(Platform::serviceInstaller(m_sInstallPath), Platform::installerArguments());
    return serverFilesExist();
}

void ApplicationConfig::killProcess(const QString& name)
{
    qDebug() << "ApplicationConfig killProcess" << name;
    Platform::terminateProcesses(name);
}

void ApplicationConfig::startServer()
{
    qDebug() << "ApplicationConfig  startServer";
    // Both checks below use this one list, so a process that is already in it is not started a
    // second time.
    const QStringList tasks = Platform::taskList(Platform::TaskListCodec::Utf8);
    if (!Platform::taskListHas(tasks, Platform::webServerProcessName(), false))
        Platform::startDetached(Platform::webServerExecutable(), Platform::webServerArguments(),
                                Platform::webServerWorkingDir());
    if (!Platform::taskListHas(tasks, Platform::serviceProcessName(), false))
        Platform::shellOpen(Platform::serviceExecutable(), Platform::serviceStartDir());
}

bool ApplicationConfig::updateServer()
{
    qDebug() << "ApplicationConfig  updateServer";
    // Cleared for each update, so that serviceNotReadyReason does not blame an updater seen during
    // an earlier one.
    m_bOtherUpdaterRunning = false;
    // With multiple set, a single entry of the updater's name is accepted, and only a second one
    // counts as another updater.
    if (checkProgramRun(Platform::updaterProcessName(), true)) {
        // Another updater runs and may be using the service: leave it alone.
        m_bOtherUpdaterRunning = true;
        // The dialog does not change the result, but the return waits until it is closed.
        if (m_bAutoUpdate)
            showOtherSoftUpdating();
        return false;
    }
    // Windows does not let a running executable be overwritten, so both processes are ended before
    // the installer runs.
    killProcess(Platform::serviceProcessName());
    killProcess(Platform::webServerProcessName());
    // The result is dropped because files that exist may still be the old ones. Equal versions in
    // checkServerRenewed show that the reinstallation took effect.
    installServer();
    return checkServerRenewed();
}

// Looks at the files again instead of remembering what initServer saw, so the text describes the
// moment of the call. The updater flag comes first, then missing files; versions are reported only
// when all five files exist.
QString ApplicationConfig::serviceNotReadyReason() const
{
    if (m_bOtherUpdaterRunning)
        return QStringLiteral("another %1 is running and may be using the update service, which was left as it is")
            .arg(Platform::updaterProcessName());
    QStringList missing;
    auto lookFor = [&missing](const QString& path, const char* what) {
        if (!QFile::exists(path))
            missing << QStringLiteral("%1 %2").arg(QLatin1String(what), path);
    };
    lookFor(Platform::serviceExecutable(), "service");
    lookFor(Platform::webServerExecutable(), "web server");
    lookFor(Platform::installedServerVersionFile(), "installed version file");
    lookFor(Platform::serviceInstaller(m_sInstallPath), "installer");
    lookFor(Platform::shippedServerVersionFile(m_sInstallPath), "shipped version file");
    QString reason;
    if (!missing.isEmpty()) {
        reason = QStringLiteral("not found: ") + missing.join(QStringLiteral(", "));
    } else {
        const QString installed = Platform::installedServerVersionFile();
        const QString shipped = Platform::shippedServerVersionFile(m_sInstallPath);
        // This form of arg fills all four places in one pass, so a "%1" inside a path or version
        // is not replaced in turn.
        reason = QStringLiteral("installed version \"%1\" in %2 still differs from the shipped \"%3\" in %4")
                     .arg(serverVersion(installed), installed, serverVersion(shipped), shipped);
    }
    // Without an InstallPath every file of the install path is looked for at the top of the file system.
    if (m_sInstallPath == QLatin1String("\\")) {
        const QString model = m_pApplication ? m_pApplication->property("productmodel").toString() : QString();
        const std::unique_ptr<QSettings> settings = Platform::openSystemSettings(model);
        reason += QStringLiteral("; no InstallPath in %1").arg(settings->fileName());
    }
    return reason;
}

// exec runs its own event loop: the caller waits here, while timers and slots such as
// sltMessageReceived can still run.
void ApplicationConfig::showOtherSoftUpdating()
{
    KelOtherSoftUpdatingWidget dialog(m_ScaleFactor, nullptr);
    dialog.exec();
}

// The cast gives null for a null application and for one that is not a KelScenarioBaseApp, so
// callers have to test the result.
IKelScenarioApplication* ApplicationConfig::scenarioApplication() const
{
    const auto* host = dynamic_cast<const KelScenarioBaseApp*>(m_pApplication);
    return host ? host->scenarioApplication() : nullptr;
}

// Replaces the whole launch object, so a later setLanguage with an empty name takes its language
// from this message. The translation in use stays as it is here.
void ApplicationConfig::sltMessageReceived(QString message)
{
    m_CurLaunchObj = parseLaunchMessage(message, true);
    // insert overwrites a scenario that the message itself carries, before showUI gets the object.
    m_CurLaunchObj.insert(QStringLiteral("scenario"), LaunchIds::scenarioUnknown);
    IKelScenarioApplication* scenarioApp = scenarioApplication();
    IKelScenarioManager* manager = scenarioApp ? scenarioApp->scenarioManager() : nullptr;
    // Without a manager the message is stored but not shown.
    if (manager)
        manager->showUI(m_CurLaunchObj);
}
