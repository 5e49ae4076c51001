#include "app/ikelscenariomanager.h"
#include "app/kelscenariosingleapp.h"
#include "app/launchmessage.h"
#include "config/applicationconfig.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "ui/kelothersoftupdatingwidget.h"

#include "testworld.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Every log line of the process while a capture is alive.
QStringList* g_captured = nullptr;
// The handler active before a capture. Lines are passed on to it, so test output is not lost while
// they are recorded.
QtMessageHandler g_previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (g_captured)
        g_captured->append(text);
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

// Keep a single one alive at a time and do not copy it: the list and the previous handler sit in
// globals, and a second capture would take captureMessage() itself as the previous handler and
// make it call itself without end.
struct LogCapture
{
    QStringList lines;
    LogCapture()
    {
        g_captured = &lines;
        g_previousHandler = qInstallMessageHandler(captureMessage);
    }
    ~LogCapture()
    {
        // The handler goes first, so that no later line is written to a list about to be
        // destroyed.
        qInstallMessageHandler(g_previousHandler);
        g_captured = nullptr;
    }
    // The prefix is used as a regular expression, so a special character in it would need
    // escaping. "ApplicationConfig " with one blank also finds the lines that have two.
    QStringList withPrefix(const QString& prefix) const { return lines.filter(QRegularExpression('^' + prefix)); }
};

// A scenario manager that only records what it is shown.
class RecordingManager : public QObject, public IKelScenarioManager
{
public:
    QObject* getObject() override { return this; }
    void reserved(void*) override {}
    void start(QJsonObject) override {}
    void showUI(QJsonObject launch) override { shown.append(launch); }
    void setParam(QJsonObject) override {}
    void setNetWorkManager(IKelNetWorkManager*) override {}
    void startToQuit() override {}

    QList<QJsonObject> shown;
};

// The process id keeps runs at the same time apart. main() adds Update to this name for the
// application object, while the forwarding test sends the bare name as appname, so both have to
// come from here.
QString forwardingAppName()
{
    return QStringLiteral("SupervisionTest%1").arg(QCoreApplication::applicationPid());
}

QString launchMessage(const QString& appName, bool autoUpdate, const QString& versionFile)
{
    const QJsonObject property{{QStringLiteral("appname"), appName},
                               {QStringLiteral("autoupdate"), autoUpdate},
                               {QStringLiteral("versionInfoFilePath"), versionFile}};
    const QJsonObject root{{QStringLiteral("scenario"), QString()}, {QStringLiteral("property"), property}};
    return QString::fromLatin1(QJsonDocument(root).toJson(QJsonDocument::Compact).toBase64());
}

QStringList repeated(int count, const QString& text)
{
    QStringList result;
    for (int i = 0; i < count; ++i)
        result << text;
    return result;
}

// What writeInstaller() leaves in the install folder: no script, one that logs and renews the
// service files, or one that just logs. The test tables store the values as int.
enum Installer
{
    NoInstaller,
    RenewingInstaller,
    IdleInstaller
};
// The order matters, as initServer() compares with >=: BothRunning also counts as
// WebServerRunning, so the web server is started in both cases.
enum Running
{
    NothingRunning,
    WebServerRunning,
    BothRunning
};

} // namespace

// The update-service supervision of ApplicationConfig in a temporary world: the service folder under
// $ALLUSERSPROFILE, a product install path from the system settings, stand-in programs that sleep
// (copies of one small program at the service's paths, so the task list sees them by full path) and
// installer scripts.
class TestServerSupervision : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestWorld> m_world;
    // Owns the programs that the tests start themselves. They are held by pointer, so those handed
    // out by startChild() stay good when the vector grows.
    std::vector<std::unique_ptr<QProcess>> m_children;

    // No separator at the end: callers add a slash, whereas the configuration's own install path
    // ends in a backslash.
    QString installDir() const { return m_world->path(QStringLiteral("install")); }
    QString startsLog() const { return m_world->path(QStringLiteral("starts.log")); }
    QString installerLog() const { return m_world->path(QStringLiteral("installer.log")); }

    // The version file in the message leads to the product model SupervisionDemo, and that to the
    // settings with InstallPath. autoUpdate decides whether the supervision may show a dialog.
    std::unique_ptr<ApplicationConfig> makeConfig(bool autoUpdate)
    {
        return std::make_unique<ApplicationConfig>(
            qApp,
            launchMessage(QStringLiteral("Demo"), autoUpdate, m_world->path(QStringLiteral("product/version.ini"))));
    }

    static bool copyStandIn(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // QFile::copy() does not overwrite, so an older copy has to go first.
        QFile::remove(path);
        return QFile::copy(QStringLiteral(TAVIX_SLEEPER), path) &&
               QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    }

    static void writeVersion(const QString& file, const QString& version)
    {
        // A null version means that the file is to be missing, which some rows of the tables need.
        if (version.isNull())
            return;
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write("[versionInformation]\nversion=" + version.toUtf8() + "\n");
    }

    // The installer script: logs its arguments; a renewing one puts fresh stand-ins and the shipped
    // version into the service folder.
    void writeInstaller(Installer kind, const QString& shippedVersion)
    {
        if (kind == NoInstaller)
            return;
        // Appending gives a line for each run, with the arguments joined by blanks, which is what
        // installerRuns() splits and counts.
        QString script = QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(installerLog());
        if (kind == RenewingInstaller) {
            script += QStringLiteral("mkdir -p '%1'\n").arg(Platform::webServerWorkingDir());
            // The old file is removed before copying because a program that is still running
            // cannot be written over, while a new file can be made at the same path.
            for (const QString& target : {Platform::webServerExecutable(), Platform::serviceExecutable()})
                script += QStringLiteral("rm -f '%1' && cp '%2' '%1'\n").arg(target, QStringLiteral(TAVIX_SLEEPER));
            script += QStringLiteral("printf '[versionInformation]\\nversion=%1\\n' > '%2'\n")
                          .arg(shippedVersion, Platform::installedServerVersionFile());
        }
        const QString path = Platform::serviceInstaller(installDir() + QLatin1Char('/'));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(script.toUtf8());
        // Closed before it can be run, since Linux refuses to execute a file that is open for
        // writing.
        file.close();
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    }

    QProcess* startChild(const QString& path)
    {
        m_children.push_back(std::make_unique<QProcess>());
        QProcess* child = m_children.back().get();
        // init() sets the log variable for the whole process, so programs started by the
        // supervision inherit it. Taking it out here keeps the test's own children out of
        // starts.log and so out of the counts.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("TAVIX_SLEEPER_LOG"));
        child->setProcessEnvironment(env);
        child->start(path, QStringList());
        return child->waitForStarted() ? child : nullptr;
    }

    static int running(const QString& fullPath)
    {
        // Matches the full path, so a program of the same name in another folder is not counted.
        return Platform::countInTaskList(Platform::taskList(), fullPath, Platform::NameMatch::WholeEntry);
    }

    // The lines the stand-ins wrote when something started them (not our own children).
    QStringList starts(const QString& program) const
    {
        QFile file(startsLog());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList result;
        for (const QString& line : lines) {
            // The program must be followed by a blank or the end of the line. A path ending in
            // /nginx thus matches "nginx -p" but not a longer name such as nginx-old.
            if (line.contains(QStringLiteral(" argv=") + program + QLatin1Char(' ')) ||
                line.endsWith(QStringLiteral(" argv=") + program))
                result << line;
        }
        return result;
    }

    QStringList installerRuns() const
    {
        QFile file(installerLog());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    // The product model in the version file has to equal the name given to the settings, or
    // InstallPath would not be found and the supervision would look for the installer in the wrong
    // place.
    void init()
    {
        m_world = std::make_unique<TestWorld>();
        QVERIFY(m_world->isValid());
        m_world->writeFile(QStringLiteral("product/version.ini"),
                           "[versionInformation]\nprojectName=Demo\nproductmodel=SupervisionDemo\nversion=1.0.3\n");
        m_world->writeSystemSettings(QStringLiteral("SupervisionDemo"), "InstallPath=" + installDir().toUtf8() + "\n");
        QVERIFY(QDir().mkpath(installDir()));
        QVERIFY(QDir().mkpath(Platform::commonAppDataDir() + QStringLiteral("/Ombrel")));
        qputenv("TAVIX_SLEEPER_LOG", QFile::encodeName(startsLog()));
    }

    void cleanup()
    {
        qunsetenv("TAVIX_SLEEPER_LOG");
        // Waiting after the kill also collects the child, so it is gone from the task list before
        // the next row.
        for (auto& child : m_children) {
            child->kill();
            child->waitForFinished();
        }
        m_children.clear();
        // Whatever the supervision started lives only at the temporary world's paths.
        Platform::terminateProcesses(Platform::webServerExecutable());
        Platform::terminateProcesses(Platform::serviceExecutable());
        m_world.reset();
    }

    void configReadsInstallPath()
    {
        const auto config = makeConfig(true);
        QCOMPARE(config->installPath(), installDir() + QLatin1Char('\\'));
        // The backslash at the end of the install path turns into a slash when the installer's
        // path is made, so the file can be found on this system.
        QCOMPARE(Platform::serviceInstaller(config->installPath()),
                 installDir() + QStringLiteral("/索维软件更新服务程序"));
    }

    // webStarts and serviceStarts count what the supervision started, not programs left running
    // from before; oldKilled tells whether those earlier ones had to end.
    void initServer_data()
    {
        QTest::addColumn<bool>("serviceFiles");
        QTest::addColumn<QString>("installedVersion");
        QTest::addColumn<QString>("shippedVersion");
        QTest::addColumn<int>("installer");
        QTest::addColumn<int>("runningBefore");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<bool>("oldKilled");
        QTest::addColumn<int>("webStarts");
        QTest::addColumn<int>("serviceStarts");
        QTest::addColumn<int>("installerRunCount");

        const QString none; // a missing version file
        QTest::newRow("files present, versions equal")
            << true << "1.0"
            << "1.0" << int(NoInstaller) << int(NothingRunning) << true << false << 1 << 1 << 0;
        // With either version file missing there is nothing to compare, and the files in place are
        // started as they are. The installer is not run although one is there.
        QTest::newRow("files present, installed version file missing")
            << true << none << "1.0" << int(RenewingInstaller) << int(NothingRunning) << true << false << 1 << 1 << 0;
        QTest::newRow("files present, shipped version file missing")
            << true << "1.0" << none << int(RenewingInstaller) << int(NothingRunning) << true << false << 1 << 1 << 0;
        QTest::newRow("versions equal, web server already running")
            << true << "1.0"
            << "1.0" << int(NoInstaller) << int(WebServerRunning) << true << false << 0 << 1 << 0;
        QTest::newRow("versions equal, both running")
            << true << "1.0"
            << "1.0" << int(NoInstaller) << int(BothRunning) << true << false << 0 << 0 << 0;
        // A newer installed version is replaced as well: 2.0 is installed, 1.9 is shipped, and 1.9
        // is put in. The running programs are killed and fresh ones started.
        QTest::newRow("versions differ (newer installed), reinstall renews")
            << true << "2.0"
            << "1.9" << int(RenewingInstaller) << int(BothRunning) << true << true << 1 << 1 << 1;
        // The installer ran but the version is still 2.0, so nothing is started, though the old
        // programs are already dead. The next row ends the same way without an installer.
        QTest::newRow("versions differ, installer writes nothing")
            << true << "2.0"
            << "1.9" << int(IdleInstaller) << int(BothRunning) << false << true << 0 << 0 << 1;
        QTest::newRow("versions differ, no installer")
            << true << "2.0"
            << "1.9" << int(NoInstaller) << int(BothRunning) << false << true << 0 << 0 << 0;
        // Case counts in the comparison: v1.0 and V1.0 differ, so the installer runs once.
        QTest::newRow("versions differ only in case")
            << true << "v1.0"
            << "V1.0" << int(RenewingInstaller) << int(NothingRunning) << true << false << 1 << 1 << 1;
        QTest::newRow("files missing, installer installs")
            << false << none << "1.9" << int(RenewingInstaller) << int(NothingRunning) << true << false << 1 << 1 << 1;
        QTest::newRow("files missing, installer installs nothing")
            << false << none << "1.9" << int(IdleInstaller) << int(NothingRunning) << false << false << 0 << 0 << 1;
        QTest::newRow("files missing, no installer")
            << false << none << "1.9" << int(NoInstaller) << int(NothingRunning) << false << false << 0 << 0 << 0;
    }

    void initServer()
    {
        QFETCH(bool, serviceFiles);
        QFETCH(QString, installedVersion);
        QFETCH(QString, shippedVersion);
        QFETCH(int, installer);
        QFETCH(int, runningBefore);
        QFETCH(bool, expected);
        QFETCH(bool, oldKilled);
        QFETCH(int, webStarts);
        QFETCH(int, serviceStarts);
        QFETCH(int, installerRunCount);

        const QString web = Platform::webServerExecutable();
        const QString service = Platform::serviceExecutable();
        if (serviceFiles) {
            QVERIFY(copyStandIn(web));
            QVERIFY(copyStandIn(service));
        }
        writeVersion(Platform::installedServerVersionFile(), installedVersion);
        writeVersion(Platform::shippedServerVersionFile(installDir() + QLatin1Char('/')), shippedVersion);
        writeInstaller(Installer(installer), shippedVersion);
        std::vector<QProcess*> old;
        if (runningBefore >= WebServerRunning)
            old.push_back(startChild(web));
        if (runningBefore >= BothRunning)
            old.push_back(startChild(service));
        for (QProcess* child : old)
            QVERIFY(child);

        const auto config = makeConfig(false);
        QCOMPARE(config->initServer(), expected);

        for (QProcess* child : old) {
            if (oldKilled) {
                // The child was killed from outside its QProcess, so the state changes once events
                // are processed. For a child ended by a signal, QProcess on Unix gives the
                // signal's number as exit code.
                QTRY_COMPARE(child->state(), QProcess::NotRunning);
                QCOMPARE(child->exitCode(), SIGKILL);
            } else {
                QCOMPARE(child->state(), QProcess::Running);
            }
        }
        // Survivors plus new starts give the number expected in the task list. With both running,
        // killed and renewed that is 0 + 1 for each; with just the web server running and equal
        // versions it is 1 + 0 and 0 + 1.
        const int webBefore = runningBefore >= WebServerRunning && !oldKilled ? 1 : 0;
        const int serviceBefore = runningBefore >= BothRunning && !oldKilled ? 1 : 0;
        QCOMPARE(running(web), webBefore + webStarts);
        QCOMPARE(running(service), serviceBefore + serviceStarts);
        QCOMPARE(installerRuns(), repeated(installerRunCount, QStringLiteral("/SILENT /VERYSILENT")));

        // How they were started: the web server in its folder with its own configuration, the service
        // in the start folder.
        QTRY_COMPARE(starts(web).size(), webStarts);
        // Tried again for a while because the programs write their lines themselves, which may be
        // after they appear in the task list.
        QTRY_COMPARE(starts(service).size(), serviceStarts);
        // section() keeps what follows the first " cwd=", so the start of the line is left out of
        // the comparison.
        if (webStarts)
            QCOMPARE(starts(web).first().section(QStringLiteral(" cwd="), 1),
                     Platform::webServerWorkingDir() + QStringLiteral(" argv=") + web + QStringLiteral(" -p ") +
                         Platform::webServerWorkingDir() + QStringLiteral("/ -c conf/nginx.conf"));
        if (serviceStarts)
            QCOMPARE(starts(service).first().section(QStringLiteral(" cwd="), 1),
                     Platform::serviceStartDir() + QStringLiteral(" argv=") + service);

        // A second check finds them running and starts nothing again.
        if (expected) {
            QVERIFY(config->initServer());
            QCOMPARE(running(web), webBefore + webStarts);
            QCOMPARE(running(service), serviceBefore + serviceStarts);
        }
    }

    // The lines show the order of the work. When versions differ, another updater is looked for,
    // then the service is killed before the web server, and the installer's result is checked
    // before anything is started. %1 and %2 stand for the paths of those two programs.
    void logLines_data()
    {
        QTest::addColumn<QString>("installedVersion");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("versions equal") << "1.9"
                                        << QStringList{"ApplicationConfig  initServer",
                                                       "ApplicationConfig  checkServerNeedUpdate",
                                                       "ApplicationConfig  startServer"};
        QTest::newRow("versions differ")
            << "2.0" << QStringList{"ApplicationConfig  initServer",        "ApplicationConfig  checkServerNeedUpdate",
                                    "ApplicationConfig  updateServer",      "ApplicationConfig checkProgramRun",
                                    "ApplicationConfig killProcess \"%1\"", "ApplicationConfig killProcess \"%2\"",
                                    "ApplicationConfig  installServer",     "ApplicationConfig  checkServerRenewed",
                                    "ApplicationConfig  startServer"};
    }

    void logLines()
    {
        QFETCH(QString, installedVersion);
        QFETCH(QStringList, expected);
        QVERIFY(copyStandIn(Platform::webServerExecutable()));
        QVERIFY(copyStandIn(Platform::serviceExecutable()));
        writeVersion(Platform::installedServerVersionFile(), installedVersion);
        writeVersion(Platform::shippedServerVersionFile(installDir() + QLatin1Char('/')), QStringLiteral("1.9"));
        writeInstaller(RenewingInstaller, QStringLiteral("1.9"));
        // The web server is not started, so the logged process ids can hold this child alone,
        // although the supervision tries to kill both programs.
        QVERIFY(startChild(Platform::serviceExecutable()));
        const auto config = makeConfig(false);

        // Begins after the configuration is built, so the constructor's own lines stay out.
        LogCapture capture;
        QVERIFY(config->initServer());
        for (QString& line : expected)
            line.replace(QStringLiteral("%1"), Platform::serviceExecutable())
                .replace(QStringLiteral("%2"), Platform::webServerExecutable());
        QCOMPARE(capture.withPrefix(QStringLiteral("ApplicationConfig ")), expected);
        if (installedVersion != QLatin1String("1.9"))
            QCOMPARE(capture.withPrefix(QStringLiteral("dwPidList")),
                     QStringList{QStringLiteral("dwPidList[ 0 ]: %1").arg(m_children.front()->processId())});
    }

    // Files and installer are both missing: the supervision stops after looking for the installer,
    // and no install or start line follows.
    void missingInstallerLogsCheck()
    {
        const auto config = makeConfig(false);
        LogCapture capture;
        QVERIFY(!config->initServer());
        QCOMPARE(capture.withPrefix(QStringLiteral("ApplicationConfig ")),
                 (QStringList{"ApplicationConfig  initServer", "ApplicationConfig  checkInstallPackage"}));
    }

    // What the log says before the program ends for want of a ready service: what was looked for and not found.
    void notReadyReason_data()
    {
        QTest::addColumn<bool>("serviceFiles");
        QTest::addColumn<int>("installer");
        QTest::addColumn<bool>("installPath");
        QTest::addColumn<QStringList>("named"); // %1 service folder, %2 install folder
        QTest::addColumn<QStringList>("unnamed");
        const QStringList service = {"service %1/TavixUpdateService", "web server %1/nginx-1.16.0/nginx",
                                     "installed version file %1/ServerVersion.ini"};
        // The installer is named because it was looked for and not there; the next row has one, so
        // its reason must not name it.
        QTest::newRow("nothing installed, no installer")
            << false << int(NoInstaller) << true
            << (QStringList{"not found: "} + service + QStringList{"installer %2/索维软件更新服务程序"})
            << QStringList{"no InstallPath"};
        QTest::newRow("installer ran, files still missing")
            << false << int(IdleInstaller) << true << (QStringList{"not found: "} + service)
            << QStringList{"installer ", "shipped version file"};
        // Without InstallPath the install path is a lone separator, so the installer is looked for
        // in the root folder. The reason must name both that path and the settings file without
        // the key.
        QTest::newRow("no InstallPath") << false << int(NoInstaller) << false
                                        << QStringList{"installer /索维软件更新服务程序",
                                                       "no InstallPath in %3/Ombrel/SupervisionDemo.conf"}
                                        << QStringList();
        // The files are there and the installer ran without renewing them, so the reason speaks of
        // 2.0 against 1.9 and not of missing files.
        QTest::newRow("versions still differ")
            << true << int(IdleInstaller) << true
            << QStringList{"installed version \"2.0\" in %1/ServerVersion.ini still differs from the shipped "
                           "\"1.9\" in %2/ServerVersion.ini"}
            << QStringList{"not found"};
    }

    void notReadyReason()
    {
        QFETCH(bool, serviceFiles);
        QFETCH(int, installer);
        QFETCH(bool, installPath);
        QFETCH(QStringList, named);
        QFETCH(QStringList, unnamed);
        // Takes the place of the settings from init(): the product model still leads to a settings
        // file, but InstallPath is not in it.
        if (!installPath)
            m_world->writeSystemSettings(QStringLiteral("SupervisionDemo"), "Other=1\n");
        if (serviceFiles) {
            QVERIFY(copyStandIn(Platform::webServerExecutable()));
            QVERIFY(copyStandIn(Platform::serviceExecutable()));
            writeVersion(Platform::installedServerVersionFile(), QStringLiteral("2.0"));
        }
        writeVersion(Platform::shippedServerVersionFile(installDir() + QLatin1Char('/')), QStringLiteral("1.9"));
        writeInstaller(Installer(installer), QStringLiteral("1.9"));

        const auto config = makeConfig(false);
        QVERIFY(!config->initServer());
        // Asked after initServer() has failed, as it explains the outcome of that check.
        const QString reason = config->serviceNotReadyReason();
        const QString serviceDir = Platform::commonAppDataDir() + QStringLiteral("/Ombrel/TavixUpdateService");
        for (QString text : named) {
            text.replace(QStringLiteral("%1"), serviceDir)
                .replace(QStringLiteral("%2"), installDir())
                .replace(QStringLiteral("%3"), m_world->systemConfigDir());
            QVERIFY2(reason.contains(text), qPrintable(text + " not in " + reason));
        }
        for (const QString& text : unnamed)
            QVERIFY2(!reason.contains(text), qPrintable(reason));
    }

    void anotherUpdaterRunning_data()
    {
        QTest::addColumn<bool>("autoUpdate");
        QTest::newRow("with window: dialog, then false") << true;
        QTest::newRow("silent: no dialog, false") << false;
    }

    void anotherUpdaterRunning()
    {
        QFETCH(bool, autoUpdate);
        // Version 2.0 against 1.9 makes an update necessary. Another updater is looked for in that
        // step, which equal versions would never reach.
        QVERIFY(m_world->installServiceStandIn(QStringLiteral("2.0")));
        writeVersion(Platform::shippedServerVersionFile(installDir() + QLatin1Char('/')), QStringLiteral("1.9"));
        writeInstaller(RenewingInstaller, QStringLiteral("1.9"));
        QProcess* web = startChild(Platform::webServerExecutable());
        QProcess* service = startChild(Platform::serviceExecutable());
        const QString other = m_world->path(QStringLiteral("other/") + Platform::updaterProcessName());
        QVERIFY(copyStandIn(other));
        QVERIFY(web && service && startChild(other));

        // Closes the dialog as soon as it is up.
        int dialogs = 0;
        // The dialog blocks inside initServer() with an event loop of its own, so a timer has to
        // close it from there; without one the test would hang.
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&dialogs] {
            if (auto* dialog = qobject_cast<KelOtherSoftUpdatingWidget*>(QApplication::activeModalWidget())) {
                ++dialogs;
                dialog->slotClickedCloseBtn();
            }
        });
        closer.start(10);

        const auto config = makeConfig(autoUpdate);
        QVERIFY(!config->initServer());
        closer.stop();

        QCOMPARE(dialogs, autoUpdate ? 1 : 0);
        QCOMPARE(config->serviceNotReadyReason(),
                 QStringLiteral("another %1 is running and may be using the update service, which was left as it is")
                     .arg(Platform::updaterProcessName()));
        // Although the versions differ, nothing is killed or reinstalled while the other updater
        // may be using the service.
        QCOMPARE(web->state(), QProcess::Running);
        QCOMPARE(service->state(), QProcess::Running);
        QCOMPARE(installerRuns(), QStringList());
    }

    void checkProgramRunCounts()
    {
        const auto config = makeConfig(false);
        const QString own = Platform::updaterProcessName();
        // With false the question is whether such a process runs at all, with true whether there
        // is more than one. The test itself carries the updater's process name, so the first
        // answer is yes and the second no.
        QVERIFY(config->checkProgramRun(own, false));
        QVERIFY(!config->checkProgramRun(own, true));

        const QString second = m_world->path(QStringLiteral("second/") + own);
        QVERIFY(copyStandIn(second));
        QVERIFY(startChild(second));
        QVERIFY(config->checkProgramRun(own, true));

        // An updater installed in a folder named after itself is one process, not two.
        const QString name = QStringLiteral("tavix-nested-%1").arg(QCoreApplication::applicationPid());
        // The name appears twice in this path, as folder and as file, so counting its matches in
        // the text of the task list would give 2 for one process.
        const QString nested = m_world->path(name + QLatin1Char('/') + name);
        QVERIFY(copyStandIn(nested));
        QVERIFY(startChild(nested));
        QVERIFY(config->checkProgramRun(name, false));
        QVERIFY(!config->checkProgramRun(name, true));
    }

    void webServerElsewhereIsNotOurs()
    {
        // A program called nginx on PATH, outside the service folder.
        const QString binDir = m_world->path(QStringLiteral("bin"));
        const QString elsewhere = binDir + QStringLiteral("/nginx");
        QVERIFY(copyStandIn(elsewhere));
        const QByteArray oldPath = qgetenv("PATH");
        // The changed PATH is needed for this one start by bare name and is put back right after
        // it, so the supervision cannot find the other nginx through it.
        qputenv("PATH", QFile::encodeName(binDir) + ':' + oldPath);
        QProcess* stranger = startChild(QStringLiteral("nginx"));
        qputenv("PATH", oldPath);
        QVERIFY(stranger);

        QVERIFY(m_world->installServiceStandIn());
        const auto config = makeConfig(false);
        // The stranger has the name asked for but lies outside the service folder, so it does not
        // count.
        QVERIFY(!config->checkProgramRun(Platform::webServerProcessName(), false));

        config->startServer();
        QCOMPARE(running(Platform::webServerExecutable()), 1);

        config->killProcess(Platform::webServerProcessName());
        QTRY_COMPARE(running(Platform::webServerExecutable()), 0);
        // Gives a wrong kill 200 ms to show; a result of false means that the program was still
        // running after that time.
        QVERIFY(!stranger->waitForFinished(200));
        QCOMPARE(stranger->state(), QProcess::Running);
    }

    void forwardedLaunchReachesShowUI()
    {
        auto* app = qobject_cast<KelScenarioSingleApp*>(qApp);
        QVERIFY(app);
        RecordingManager manager;
        // The application is given the address of a local object, so the test ends by setting it
        // back to null.
        app->setScenarioManager(&manager);
        const auto config = makeConfig(false);
        // Links the two ends: the text received by the application goes to the configuration, and
        // the manager's showUI() is where it should come out.
        connect(app, &SingleInstanceApplication::messageReceived, config.get(), &ApplicationConfig::sltMessageReceived);

        // A second start of the real program for the same product hands its message over.
        const QString message = launchMessage(forwardingAppName(), true, QStringLiteral("/nowhere/version.ini"));
        QProcess second;
        second.start(QStringLiteral(TAVIX_PROGRAM), {message});
        // Waiting like this does not run the main event loop; the message reaches the slot when
        // QTRY_COMPARE below processes events.
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        QTRY_COMPARE(manager.shown.size(), 1);
        const QJsonObject launch = manager.shown.first();
        // These two values are filled in on the way: scenario was sent empty, and from was not
        // sent at all.
        QCOMPARE(launch.value(QStringLiteral("scenario")).toString(), QStringLiteral("ID_SCENARIO_UNKNOW"));
        QCOMPARE(launch.value(QStringLiteral("from")).toString(), QStringLiteral("ID_TAVIXSOFTWAREUPDATE_COMPANION"));
        QCOMPARE(launch.value(QStringLiteral("property")).toObject().value(QStringLiteral("autoupdate")).toBool(),
                 true);
        QCOMPARE(config->currentLaunchObject(), launch);
        app->setScenarioManager(nullptr);
    }
};

namespace {

// If set, this process is the copy, and the value is the folder to remove at the end.
const char kCopyVariable[] = "TAVIX_SUPERVISION_COPY";

// The supervision counts every process named like this program as another updater, and other runs of
// this same test on the machine would be. So the test runs from a copy with a name of its own: the first
// start copies its executable into a fresh folder and replaces itself with the copy, which removes the
// folder when it is done.
void runFromPrivateCopy(char** argv)
{
    // Without this the copy would copy itself again and never reach the tests.
    if (qEnvironmentVariableIsSet(kCopyVariable))
        return;
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QString folder = QDir::tempPath() + QStringLiteral("/tavix-supervision-%1").arg(::getpid());
    const QString copy = folder + QStringLiteral("/tst_serversupervision_%1").arg(::getpid());
    if (self.isEmpty() || !QDir().mkpath(folder) || !QFile::copy(self, copy) ||
        !QFile::setPermissions(copy, QFile::permissions(self)))
        return; // run as we are
    // Must be set before execv(), which hands the current environment to the copy.
    qputenv(kCopyVariable, QFile::encodeName(folder));
    const QByteArray program = QFile::encodeName(copy);
    ::execv(program.constData(), argv);
    // Reached if execv() failed, as a successful call does not return. The process then goes on
    // under its own name and is not taken for the copy.
    qunsetenv(kCopyVariable);
}

} // namespace

// The test runs inside the program's own application object, so that a second start can hand its launch
// message over to it.
int main(int argc, char** argv)
{
    runFromPrivateCopy(argv);
    // Has to come before the application object, which picks its platform plugin when it is built.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Copied before the application object exists, because Qt removes the options it knows from
    // argc and argv.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    int result = 0;
    {
        KelScenarioSingleApp app(argc, argv, forwardingAppName() + QStringLiteral("Update"));
        TestServerSupervision test;
        result = QTest::qExec(&test, arguments);
    }
    const QString copyFolder = qEnvironmentVariable(kCopyVariable);
    // Empty when running without a copy. The check matters: a QDir with an empty path means the
    // current directory, which would be removed instead.
    if (!copyFolder.isEmpty())
        QDir(copyFolder).removeRecursively();
    return result;
}

#include "tst_serversupervision.moc"
