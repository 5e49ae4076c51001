#ifndef TAVIX_ACCEPTANCEWORLD_H
#define TAVIX_ACCEPTANCEWORLD_H

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class ChildProcess;

// The built programs an acceptance world is made of.
struct AcceptancePrograms
{
    QString updater;   // TavixSoftwareUpdate
    QString service;   // the update-service test double, installed as TavixUpdateService
    QString webServer; // the stand-in web server, installed as nginx-1.16.0/nginx
};

// What the launched product's version.ini says.
struct AcceptanceProduct
{
    QString projectName = QStringLiteral("Acceptance Demo");
    QString productModel = QStringLiteral("AcceptanceModel");
    QString version = QStringLiteral("1.0.0");
    QString updatedDate = QStringLiteral("2026-01-01");
    QString updateHost; // the vendor cloud's base URL; empty: none
    QString icoPath;    // relative to the updater's folder
};

// The updater's own version.ini beyond the log switch (always on): the probes and the cloud settings.
struct AcceptanceUpdaterSettings
{
    QString probeUrl1; // empty: a closed loopback port (no Internet)
    QString probeUrl2;
    QString pingHost = QStringLiteral("127.0.0.1");
    QString cloudHost;
    QString cloudRest;
    QString appKey = QStringLiteral("acceptance-key");
    QString appName = QStringLiteral("TavixSoftwareUpdate");
    QString projectName = QStringLiteral("Acceptance");
};

// The launch message's properties that a case sets (the others stay missing).
struct AcceptanceLaunch
{
    QString appname;         // empty: the world's own unique name
    bool autoupdate = false; // true: the window may be shown
    QString style;
    QString defaultColor, hoverColor, disableColor, btnDefaultColor, btnHoverColor, btnDisableColor;
    QString colorType;
    QString backPicPath;         // the banner picture of the downloading and installing frames
    QString language;            // property.data.style.language
    QString versionInfoFilePath; // empty: the world's product version.ini
    QString regeditversion;
};

// One finished run of the program.
struct AcceptanceRun
{
    bool started = false;
    bool timedOut = false; // killed after the time limit
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
    bool endedWithZero() const { return started && !timedOut && exitStatus == QProcess::NormalExit && exitCode == 0; }
};

// A process that carries the world's mark in its environment (every descendant of a run does).
struct AcceptanceProcess
{
    qint64 pid = 0;
    QString executable; // /proc/<pid>/exe, or argv[0] where that cannot be read
};

// A fresh world for runs of the real program, laid out below one folder:
//
//   ProgramData/                      $ALLUSERSPROFILE (the common application-data folder)
//     Ombrel/TavixUpdateService/      the installed update service (installService): the test double as
//                                     TavixUpdateService with scenario.json and requests.jsonl beside it,
//                                     the stand-in web server as nginx-1.16.0/nginx, ServerVersion.ini
//   xdg/Ombrel/<productmodel>.conf    $XDG_CONFIG_DIRS: the product's InstallPath (system settings)
//   updater/                          a copy of the program with its own version.ini (log on, probes, cloud)
//   log/                              the program's log files
//   product/version.ini               the product's version.ini
//   product/install/                  the install path: shipped ServerVersion.ini, the service installer
//   payload/                          what the service installer installs
//   home/, tmp/, runtime/             $HOME, $TMPDIR of the runs; $XDG_RUNTIME_DIR when the caller has none
//
// The service installer copies what it installs keeping file times (as installers commonly do).
//
// Runs get QT_QPA_PLATFORM=offscreen (unless told otherwise) and the world's mark; when the world goes away
// (or on stopProcesses) every process carrying the mark is killed. With a root folder given, the world is
// laid out there and left in place (the demonstration); otherwise in a temporary folder that is removed.
class AcceptanceWorld
{
public:
    explicit AcceptanceWorld(const AcceptancePrograms& programs, const QString& rootFolder = QString());
    ~AcceptanceWorld();
    AcceptanceWorld(const AcceptanceWorld&) = delete;
    AcceptanceWorld& operator=(const AcceptanceWorld&) = delete;

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    QString root() const { return m_root; }
    QString path(const QString& relative) const { return m_root + QLatin1Char('/') + relative; }
    QString commonAppData() const { return path(QStringLiteral("ProgramData")); }
    QString serviceDir() const { return path(QStringLiteral("ProgramData/Ombrel/TavixUpdateService")); }
    QString serviceExecutable() const { return serviceDir() + QStringLiteral("/TavixUpdateService"); }
    QString webServerExecutable() const { return serviceDir() + QStringLiteral("/nginx-1.16.0/nginx"); }
    QString updaterProgram() const { return path(QStringLiteral("updater/TavixSoftwareUpdate")); }
    QString updaterConfigFile() const { return path(QStringLiteral("updater/version.ini")); }
    QString logDir() const { return path(QStringLiteral("log")); }
    QString productVersionFile() const { return path(QStringLiteral("product/version.ini")); }
    QString installDir() const { return path(QStringLiteral("product/install")); }
    QString installerPath() const;
    // Unique per world, so worlds of tests that run side by side never share a single instance.
    QString appName() const { return m_appName; }
    AcceptanceProduct product() const { return m_product; }
    // The environment variable and value every process of the world's runs carries.
    static QString markVariable();
    QString mark() const { return m_mark; }

    // ---- Layout ----------------------------------------------------------------------------------------
    // Each writes its files anew; the constructor writes a product, default updater settings and the
    // install path, and installs no service.
    bool writeProduct(const AcceptanceProduct& product);
    bool writeUpdaterSettings(const AcceptanceUpdaterSettings& settings);
    // The update service, installed at the version (ServerVersion.ini), answering from the scenario
    // (UpdateServiceDouble's format). The installer of the install path installs the same service.
    bool installService(const QJsonObject& scenario, const QString& version);
    bool setServiceScenario(const QJsonObject& scenario);
    // ServerVersion.ini in the install path (the version the product ships).
    bool shipServerVersion(const QString& version);
    // The service installer in the install path: a script that records its arguments in
    // installer-runs.txt and, when a version is given, installs the service at that version (the files of
    // installService, with the scenario given here); with an empty version it installs nothing.
    bool shipInstaller(const QString& installsVersion, const QJsonObject& scenario = QJsonObject());
    // The real service installer (the script at `installerScript`) in the install path, with what it installs
    // beside it: the world's service program and the mirror's configuration template, and ServerVersion.ini
    // with the version. The scenario the service answers from goes into the service folder, which the
    // installer keeps (setServiceScenario).
    bool shipRealInstaller(const QString& installerScript, const QString& nginxTemplate, const QString& version);
    // The update service's settings, <xdg>/Ombrel/TavixUpdateService.conf.
    bool writeServiceSettings(const QByteArray& ini);

    // ---- Launch ----------------------------------------------------------------------------------------
    // The Base64 launch message of the case, with appname and versionInfoFilePath filled in when empty.
    QString launchMessage(const AcceptanceLaunch& launch, const QString& scenario = QString()) const;
    // The wire form of any property object: Base64 of {"scenario": …, "property": …}.
    static QString encodeLaunch(const QJsonObject& property, const QString& scenario = QString());

    // The environment of every run. QT_QPA_PLATFORM is offscreen unless `platform` says otherwise (an empty
    // text leaves the caller's own value, e.g. for a real X server). Values set with setEnvironmentValue come
    // last and win.
    QProcessEnvironment environment(const QString& platform = QStringLiteral("offscreen")) const;
    void setEnvironmentValue(const QString& name, const QString& value);
    // The working folder runs start in; empty (the default): the caller's own.
    void setWorkingDirectory(const QString& folder) { m_workingDirectory = folder; }

    // ---- Runs ------------------------------------------------------------------------------------------
    // Runs the program with the launch message and waits for it to end, running the caller's event loop
    // meanwhile (so servers in the test process answer). Killed after timeoutMs.
    AcceptanceRun run(const QString& message, int timeoutMs);
    // The same with an environment of the caller's (start from environment()).
    AcceptanceRun run(const QString& message, int timeoutMs, const QProcessEnvironment& environment);
    // Starts the program and returns at once; the caller waits for it.
    std::unique_ptr<ChildProcess> start(const QString& message) const;

    // ---- Observations ----------------------------------------------------------------------------------
    // The text of every log line written so far, in order ("Debug: " and the rest of the frame removed).
    QStringList logMessages() const;
    // The raw log files' content, in order.
    QByteArray logText() const;
    // Every request the installed service received, in order.
    QList<QJsonObject> serviceRequests() const;
    // One entry per start of the stand-in web server: its working folder and arguments, tab-separated.
    QStringList webServerStarts() const;
    // One entry per run of the service installer: its arguments, space-separated.
    QStringList installerRuns() const;
    // The environment the service installer ran with last ("NAME=value" lines).
    QStringList installerEnvironment() const;
    // The environment of a running process ("NAME=value" entries).
    static QStringList processEnvironment(qint64 pid);
    // Every process carrying the world's mark that still runs.
    QList<AcceptanceProcess> processes() const;
    // Those of them that are not the installed service or web server.
    QList<AcceptanceProcess> strayProcesses() const;
    // Kills every process carrying the world's mark and waits (bounded) until they are gone.
    void stopProcesses();

private:
    bool writeText(const QString& file, const QByteArray& content);
    bool copyExecutable(const QString& from, const QString& to);
    bool writeServiceFiles(const QString& folder, const QJsonObject& scenario, const QString& version);

    AcceptancePrograms m_programs;
    std::unique_ptr<QTemporaryDir> m_tempDir;
    QString m_root;
    QString m_mark;
    QString m_appName;
    QString m_error;
    AcceptanceProduct m_product;
    QList<QPair<QString, QString>> m_environmentValues;
    QString m_workingDirectory;
};

#endif // TAVIX_ACCEPTANCEWORLD_H
