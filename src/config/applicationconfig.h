#ifndef TAVIX_APPLICATIONCONFIG_H
#define TAVIX_APPLICATIONCONFIG_H

#include <QJsonObject>
#include <QObject>
#include <QString>

class IKelScenarioApplication;
class QCoreApplication;
class IKelNetWorkManager;
class QTranslator;

// The configuration read once at start-up: the launch message's properties, the launched product's
// version.ini, the product's installation path from the system settings, the scale factor and the
// translation. Everything is published as named properties of the application object, where the rest of
// the program reads it. Nothing is written back.
class ApplicationConfig : public QObject
{
    Q_OBJECT

public:
    ApplicationConfig(QCoreApplication* application, const QString& message, QObject* parent = nullptr);
    ~ApplicationConfig() override;

    // The versionInformation group of a product's version.ini: {projectName, productmodel, icoPath,
    // buildversion, updatedDate, host}, each a string; an empty object when no file exists at the path.
    static QJsonObject readVersionFile(const QString& path);

    // Chooses, loads and installs the translation. An empty name takes property.data.style.language of
    // the current launch object; an unknown one chooses Simplified Chinese. A file that fails to load
    // leaves the translation in use as it was.
    void setLanguage(const QString& language);

    // The network center, created by the constructor and owned by this object.
    IKelNetWorkManager* netWorkManager() const { return m_pNetWorkManager; }
    double scaleFactor() const { return m_ScaleFactor; }
    bool autoUpdate() const { return m_bAutoUpdate; }
    // The InstallPath value followed by one backslash.
    QString installPath() const { return m_sInstallPath; }

    QJsonObject currentLaunchObject() const { return m_CurLaunchObj; }
    void setCurrentLaunchObject(const QJsonObject& launchObject) { m_CurLaunchObj = launchObject; }

    // Update-service supervision (applicationconfigserver.cpp). All blocking, main thread only.
    // Makes the service ready: installs it when its files are missing, reinstalls it when the installed
    // version differs from the shipped one, starts its processes. True when it was started or running.
    bool initServer();
    // The service installer exists in the install path.
    bool checkInstallPackage();
    // Both the web server's and the service's executables exist.
    bool serverFilesExist();
    // Both version files exist and their versions differ.
    bool checkServerNeedUpdate();
    // Both version files exist and their versions are equal.
    bool checkServerRenewed();
    // The task list holds the name once, or at least twice when `multiple`.
    bool checkProgramRun(const QString& name, bool multiple);
    // Runs the installer elevated and silently, waits for it, then tells whether the files exist.
    bool installServer();
    // Terminates every process of that name.
    void killProcess(const QString& name);
    // Starts the web server and the service when they are not in the task list.
    void startServer();
    // Stops and reinstalls the service unless another updater runs (then the dialog, when a window
    // is allowed, and false).
    bool updateServer();

    // After initServer() returned false: what was looked for and not found (the service's and the web
    // server's executables, the installer, the two version files), or the versions that still differ, or the
    // other updater that kept the service untouched. One line for the log.
    QString serviceNotReadyReason() const;

    // The application object's scenario application; null when the application object has none.
    IKelScenarioApplication* scenarioApplication() const;

public slots:
    // A launch message forwarded by a second start: becomes the current launch object and is shown.
    void sltMessageReceived(QString message);

private:
    // The modal other-software-updating dialog, until it is closed.
    void showOtherSoftUpdating();

    QCoreApplication* m_pApplication = nullptr;
    double m_ScaleFactor = 1.0;
    QTranslator* m_pTranslator = nullptr;
    IKelNetWorkManager* m_pNetWorkManager = nullptr;
    QString m_sInstallPath;
    bool m_bAutoUpdate = false;
    bool m_bOtherUpdaterRunning = false;
    QJsonObject m_CurLaunchObj;
};

#endif // TAVIX_APPLICATIONCONFIG_H
