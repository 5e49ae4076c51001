// The two Debian packages, built by cpack from this build folder into a temporary folder: their files,
// control files, dependencies, the systemd units they carry, and lintian's verdict.
#include "platform/processes.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// exitCode stays at -1 unless the program ran to its end, so one number tells a missing program, a
// timeout or a crash apart from an exit code the program chose itself.
struct Output
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Blocks until the program ends or timeoutMs passes. No shell is involved, so paths with spaces or
// Chinese characters reach the program as one argument.
Output runTool(const QString& program, const QStringList& arguments, int timeoutMs = 120000)
{
    QProcess process;
    process.start(program, arguments);
    Output output;
    // This is also false when the program could not be started. The second wait lets a killed
    // process end before QProcess is destroyed, and the caller gets -1 with both texts empty.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return output;
    }
    // QProcess::exitCode() has a meaning only after a normal exit, so a crash is turned into -1
    // here.
    output.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    output.out = process.readAllStandardOutput();
    output.err = process.readAllStandardError();
    return output;
}

// The values of a key in a systemd unit (every occurrence, in order).
QStringList unitValues(const QByteArray& unit, const QString& key)
{
    QStringList values;
    for (const QByteArray& raw : unit.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // The appended '=' keeps longer keys out: "Restart" finds "Restart=on-failure" but not
        // "RestartSec=5". Sections are not looked at, so a key counts wherever it stands in the
        // unit.
        if (line.startsWith(key + QLatin1Char('=')))
            values << line.mid(key.size() + 1);
    }
    return values;
}

} // namespace

// Qt Test runs initTestCase() first and skips the test functions if it fails, so they can count on
// m_version and m_packages being filled. Each _data() slot supplies the rows for the slot of the
// same name.
class tst_DebianPackages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fileList_data();
    void fileList();
    void controlFiles_data();
    void controlFiles();
    void dependencies_data();
    void dependencies();
    void maintainerScriptsLeaveDebiansNginxAlone();
    void unitsRunTheServiceFolder();
    void mirrorLogsAreRotated();
    void lintianFindsNoError_data();
    void lintianFindsNoError();

private:
    // An unknown name gives an empty path, because value() neither inserts nor fails.
    QString package(const QString& name) const { return m_packages.value(name); }
    // Unpacks a package's files on first use and hands out the same folder afterwards. Several
    // tests share that folder, so they must only read from it.
    QString extracted(const QString& name);

    // Holds the built packages and everything the tests unpack or write. It is removed together
    // with the test object.
    QTemporaryDir m_dir;
    QString m_version;
    // Package name to the full path of its .deb.
    QMap<QString, QString> m_packages;
};

void tst_DebianPackages::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The version comes from the build folder, not from the packages, so file names, control
    // fields and the packaged version file can be checked against it.
    QSettings shipped(QStringLiteral(TAVIX_BINARY_DIR "/packaging/ServerVersion.ini"), QSettings::IniFormat);
    m_version = shipped.value(QStringLiteral("versionInformation/version")).toString();
    QVERIFY(!m_version.isEmpty());

    // -B sends the finished packages to the temporary folder. Building both may take longer than
    // runTool()'s two minutes, so this call allows five.
    const Output cpack =
        runTool(QStringLiteral("cpack"),
                {"-G", "DEB", "-B", m_dir.path(), "--config", TAVIX_BINARY_DIR "/CPackConfig.cmake"}, 300000);
    QVERIFY2(cpack.exitCode == 0, (cpack.out + cpack.err).constData());
    for (const QString& name : {QStringLiteral("tavix-software-update"), QStringLiteral("tavix-update-service")}) {
        // The wildcard leaves the architecture open: with version 1.2 the pattern
        // tavix-update-service_1.2_*.deb also accepts an amd64 or arm64 build. Exactly one match
        // is required before first() is used, which must not be called on an empty list.
        const QStringList found = QDir(m_dir.path()).entryList({name + QLatin1Char('_') + m_version + "_*.deb"});
        QVERIFY2(found.size() == 1, qPrintable(name + ": " + found.join(' ')));
        m_packages.insert(name, m_dir.path() + QLatin1Char('/') + found.first());
    }
}

QString tst_DebianPackages::extracted(const QString& name)
{
    // dpkg-deb -x unpacks the installed files without the control files; tests that need those use
    // -e and a folder of their own.
    const QString folder = m_dir.path() + QStringLiteral("/root-") + name;
    if (!QDir(folder).exists()) {
        QDir().mkpath(folder);
        if (runTool(QStringLiteral("dpkg-deb"), {"-x", package(name), folder}).exitCode != 0)
            return QString();
    }
    return folder;
}

void tst_DebianPackages::fileList_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("files");
    // An entry is the mode, one space and the path, just as fileList() puts it together from
    // dpkg-deb's listing. For a link the target follows, so a link pointing elsewhere fails as
    // well.
    QTest::newRow("updater") << "tavix-software-update"
                             << QStringList{
                                    "-rw-r--r-- ./etc/tavix-software-update/version.ini",
                                    "-rwxr-xr-x ./usr/lib/tavix-software-update/TavixSoftwareUpdate",
                                    "lrwxrwxrwx ./usr/lib/tavix-software-update/version.ini -> "
                                    "/etc/tavix-software-update/version.ini",
                                    "-rw-r--r-- ./usr/share/doc/tavix-software-update/changelog.gz",
                                    "-rw-r--r-- ./usr/share/doc/tavix-software-update/copyright",
                                };
    // The .conf file has mode 0600, so that of the ordinary users none can read the service's
    // settings; the other data files are readable by everyone.
    QStringList service{
        "-rw-r--r-- ./etc/logrotate.d/tavix-update-service",
        "-rw------- ./etc/xdg/Ombrel/TavixUpdateService.conf",
        "-rw-r--r-- ./lib/systemd/system/tavix-update-mirror.service",
        "-rw-r--r-- ./lib/systemd/system/tavix-update-service.service",
        "-rw-r--r-- ./usr/lib/tavix-update-service/ServerVersion.ini",
        "-rw-r--r-- ./usr/lib/tavix-update-service/nginx.conf.in",
        "-rwxr-xr-x ./usr/lib/tavix-update-service/索维软件更新服务程序",
        "-rw-r--r-- ./usr/share/doc/tavix-update-service/changelog.gz",
        "-rw-r--r-- ./usr/share/doc/tavix-update-service/copyright",
    };
#ifdef TAVIX_HAS_SERVICE_PROGRAM
    // The compiled program is expected only in builds that have it. Appending it at the end is
    // fine because fileList() sorts before comparing.
    service << "-rwxr-xr-x ./usr/lib/tavix-update-service/TavixUpdateService";
#endif
    QTest::newRow("service") << "tavix-update-service" << service;
}

// Exactly these files (folders aside), owned by root, with these modes: nothing of the build tree, nothing
// under /usr/local, no test program.
void tst_DebianPackages::fileList()
{
    QFETCH(QString, name);
    QFETCH(QStringList, files);
    const Output list = runTool(QStringLiteral("dpkg-deb"), {"-c", package(name)});
    QCOMPARE(list.exitCode, 0);
    // Groups 1, 2 and 3 are the mode, the owner and group, and the path. Size, date and time in
    // between are matched but dropped, as they change from build to build. The last group runs to
    // the end of the line and so keeps a link's " -> target".
    static const QRegularExpression entry(QStringLiteral("^(\\S+)\\s+(\\S+)\\s+\\d+\\s+\\S+\\s+\\S+\\s+(.*)$"));
    QStringList found;
    for (const QByteArray& line : list.out.split('\n')) {
        const QRegularExpressionMatch match = entry.match(QString::fromUtf8(line));
        // The empty piece after the last newline does not match, and a mode starting with 'd' is a
        // folder.
        if (!match.hasMatch() || match.captured(1).startsWith(QLatin1Char('d')))
            continue;
        QCOMPARE(match.captured(2), QStringLiteral("root/root"));
        found << match.captured(1) + QLatin1Char(' ') + match.captured(3);
    }
    // Sorting both lists makes the order inside the archive irrelevant, while a missing, extra or
    // doubled file still shows.
    found.sort();
    files.sort();
    QCOMPARE(found, files);
    // The packaged files are the ones the installer and the template tests run.
    if (name == QLatin1String("tavix-update-service")) {
        const QString root = extracted(name);
        QCOMPARE(TestFiles::readAll(root + QStringLiteral("/usr/lib/tavix-update-service/索维软件更新服务程序")),
                 TestFiles::readAll(QStringLiteral(TAVIX_SOURCE_DIR "/packaging/installer/serviceinstaller.sh")));
        // The whole file is compared, so for version 1.2 it has to be the section line,
        // "version=1.2" and a final newline, with nothing else.
        QCOMPARE(TestFiles::readAll(root + QStringLiteral("/usr/lib/tavix-update-service/ServerVersion.ini")),
                 "[versionInformation]\nversion=" + m_version.toUtf8() + '\n');
    }
}

void tst_DebianPackages::controlFiles_data()
{
    QTest::addColumn<QString>("name");
    // The complete text of the conffiles control file, one path per line. An added settings file
    // must be entered here in the order the package lists it.
    QTest::addColumn<QByteArray>("conffiles");
    QTest::addColumn<QStringList>("scripts");
    QTest::newRow("updater") << "tavix-software-update" << QByteArray("/etc/tavix-software-update/version.ini\n")
                             << QStringList();
    QTest::newRow("service") << "tavix-update-service"
                             << QByteArray("/etc/logrotate.d/tavix-update-service\n"
                                           "/etc/xdg/Ombrel/TavixUpdateService.conf\n")
                             << QStringList{"postinst", "postrm", "prerm"};
}

// The settings files are conffiles (an administrator's changes survive upgrades); the service's maintainer
// scripts are executable and run the installer on configuration.
void tst_DebianPackages::controlFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, conffiles);
    QFETCH(QStringList, scripts);
    const QString control = m_dir.path() + QStringLiteral("/control-") + name;
    QCOMPARE(runTool(QStringLiteral("dpkg-deb"), {"-e", package(name), control}).exitCode, 0);
    QCOMPARE(TestFiles::readAll(control + QStringLiteral("/conffiles")), conffiles);
    for (const QString& script : scripts) {
        const QFileInfo info(control + QLatin1Char('/') + script);
        QVERIFY2(info.isExecutable(), qPrintable(script));
        // The newline belongs to the check: a first line such as "#!/bin/sh -e" would fail.
        QVERIFY2(TestFiles::readAll(info.filePath()).startsWith("#!/bin/sh\n"), qPrintable(script));
    }
    if (name == QLatin1String("tavix-update-service")) {
        // The quotes are part of the text searched for. The script is only read here, not run.
        QVERIFY(TestFiles::readAll(control + QStringLiteral("/postinst"))
                    .contains("\"/usr/lib/tavix-update-service/索维软件更新服务程序\" /SILENT"));
        // nginx upgrades reach the service folder's copy of it.
        QCOMPARE(TestFiles::readAll(control + QStringLiteral("/triggers")),
                 QByteArray("interest-noawait /usr/sbin/nginx\n"));
    }
}

void tst_DebianPackages::dependencies_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("needed");
    // The entries stop after "(>=" because dpkg-shlibdeps fills in a minimum version that depends
    // on the system the package is built on.
    QTest::newRow("updater, from dpkg-shlibdeps")
        << "tavix-software-update"
        << QStringList{"libc6 (>=", "libqt5core5a (>=", "libqt5widgets5 (>=", "libqt5network5 (>="};
    // The first alternative is the one apt picks when neither is installed; an nginx that is
    // already there satisfies the dependency too.
    QStringList service{"nginx-light | nginx"};
#ifdef TAVIX_HAS_SERVICE_PROGRAM
    // These libraries are needed by the compiled program, so a build without it is checked for
    // nginx alone.
    service << "libqt5core5a (>="
            << "libqt5network5 (>="
            << "libsodium23 (>="
            << "libarchive13 (>=";
#endif
    QTest::newRow("service, nginx and dpkg-shlibdeps") << "tavix-update-service" << service;
}

void tst_DebianPackages::dependencies()
{
    QFETCH(QString, name);
    QFETCH(QStringList, needed);
    const Output fields = runTool(QStringLiteral("dpkg-deb"), {"-f", package(name), "Package", "Version", "Depends"});
    QCOMPARE(fields.exitCode, 0);
    const QString text = QString::fromUtf8(fields.out);
    // The newline at the end makes this an exact match. Likewise below, version 1.2 does not
    // accept "Version: 1.2-1".
    QVERIFY2(text.contains(QStringLiteral("Package: ") + name + QLatin1Char('\n')), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Version: ") + m_version + QLatin1Char('\n')), qPrintable(text));
    // Takes everything behind the first "Depends: ". Without that field the result is empty, and
    // the first needed entry then fails.
    const QString depends = text.section(QStringLiteral("Depends: "), 1).trimmed();
    for (const QString& dependency : needed)
        QVERIFY2(depends.contains(dependency), qPrintable(dependency + " not in: " + depends));
    // No development packages, and nothing of the test tools.
    QVERIFY2(!depends.contains(QStringLiteral("-dev")), qPrintable(depends));
}

// Debian's own nginx.service is never enabled, started or touched by the service package: not by its
// maintainer scripts and not by the installer they run.
void tst_DebianPackages::maintainerScriptsLeaveDebiansNginxAlone()
{
    // A folder of its own keeps this test independent of controlFiles(), so either can be run
    // alone.
    const QString control = m_dir.path() + QStringLiteral("/scripts-service");
    QCOMPARE(runTool(QStringLiteral("dpkg-deb"), {"-e", package("tavix-update-service"), control}).exitCode, 0);
    const QString root = extracted(QStringLiteral("tavix-update-service"));
    const QStringList scripts{control + "/postinst", control + "/prerm", control + "/postrm",
                              root + "/usr/lib/tavix-update-service/索维软件更新服务程序"};
    // Finds a service command and the word nginx on the same line: "systemctl restart nginx"
    // matches, "systemctl restart tavix-update-mirror" does not. The (?!-) lets names such as
    // nginx-1.16.0 pass. Comments in the scripts are searched too.
    static const QRegularExpression touchesNginx(
        QStringLiteral("(systemctl|deb-systemd-helper|deb-systemd-invoke|invoke-rc\\.d|update-rc\\.d)\\b[^\\n]*"
                       "\\bnginx\\b(?!-)|\\bservice\\s+nginx\\b"));
    for (const QString& script : scripts) {
        const QByteArray text = TestFiles::readAll(script);
        // An empty text would pass both searches below, so it is refused first.
        QVERIFY2(!text.isEmpty(), qPrintable(script));
        QVERIFY2(!text.contains("nginx.service"), qPrintable(script));
        const QRegularExpressionMatch match = touchesNginx.match(QString::fromUtf8(text));
        QVERIFY2(!match.hasMatch(), qPrintable(script + ": " + match.captured(0)));
    }
}

// The units run the programs from the system's service folder, as the updater's supervision starts them.
void tst_DebianPackages::unitsRunTheServiceFolder()
{
    // The Platform paths are wanted as they are without this variable, which is what the units
    // must name. It is put back before the first check, because a failing QCOMPARE leaves the
    // function at once and later tests would run with a changed environment.
    const QByteArray allUsers = qgetenv("ALLUSERSPROFILE");
    qunsetenv("ALLUSERSPROFILE");
    const QString serviceProgram = Platform::serviceExecutable();
    const QString startDir = Platform::serviceStartDir();
    const QString webServer =
        Platform::webServerExecutable() + QLatin1Char(' ') + Platform::webServerArguments().join(QLatin1Char(' '));
    // A null value means the variable was not set; one set to an empty text is restored as such.
    if (!allUsers.isNull())
        qputenv("ALLUSERSPROFILE", allUsers);
    // The unit is compared with Platform further down, so this fixed path is what notices if both
    // change together.
    QCOMPARE(serviceProgram, QStringLiteral("/var/lib/Ombrel/TavixUpdateService/TavixUpdateService"));

    const QString root = extracted(QStringLiteral("tavix-update-service"));
    const QByteArray service =
        TestFiles::readAll(root + QStringLiteral("/lib/systemd/system/tavix-update-service.service"));
    const QByteArray mirror =
        TestFiles::readAll(root + QStringLiteral("/lib/systemd/system/tavix-update-mirror.service"));
    // Comparing with a list of one also demands that the key occurs exactly once in the unit.
    QCOMPARE(unitValues(service, "ExecStart"), QStringList{serviceProgram});
    QCOMPARE(unitValues(service, "WorkingDirectory"), QStringList{startDir});
    QCOMPARE(unitValues(service, "Restart"), QStringList{"on-failure"});
    QCOMPARE(unitValues(service, "WantedBy"), QStringList{"multi-user.target"});
    // Wants may be repeated and may name several units on one line; joining and splitting again
    // gives single unit names.
    QVERIFY(unitValues(service, "Wants").join(' ').split(' ').contains("tavix-update-mirror.service"));
    // Without User= systemd runs the service as root.
    QVERIFY(unitValues(service, "User").isEmpty());
    // Installations write to /usr, /etc and /opt: the service's file system is not made read-only.
    QVERIFY(unitValues(service, "ProtectSystem").isEmpty());
    QCOMPARE(unitValues(service, "PrivateTmp"), QStringList{"yes"});

    // "daemon off;" keeps nginx in the foreground, so that systemd watches the process it started.
    // The inner quotes must stand in the unit, or the directive would be split into two arguments.
    QCOMPARE(unitValues(mirror, "ExecStart"), QStringList{webServer + " -g \"daemon off;\""});
    QCOMPARE(unitValues(mirror, "Restart"), QStringList{"on-failure"});
    // PartOf passes a stop or restart of the service on to the mirror. Starting is covered by the
    // Wants checked above.
    QCOMPARE(unitValues(mirror, "PartOf"), QStringList{"tavix-update-service.service"});
    // Unlike the service, the mirror gets a file system that is read-only except where its unit
    // allows writing.
    QCOMPARE(unitValues(mirror, "ProtectSystem"), QStringList{"strict"});
}

// logrotate copies and truncates the mirror's logs in the service folder (nginx keeps them open), with this
// package's own configuration run on a copy of the folder.
void tst_DebianPackages::mirrorLogsAreRotated()
{
    const QByteArray allUsers = qgetenv("ALLUSERSPROFILE");
    qunsetenv("ALLUSERSPROFILE");
    const QString logs = QFileInfo(Platform::webServerExecutable()).path() + QStringLiteral("/logs");
    if (!allUsers.isNull())
        qputenv("ALLUSERSPROFILE", allUsers);
    const QString root = extracted(QStringLiteral("tavix-update-service"));
    QByteArray config = TestFiles::readAll(root + QStringLiteral("/etc/logrotate.d/tavix-update-service"));
    // The exact folder has to be in the configuration. Otherwise the replacement below would
    // change nothing and logrotate would work on the real folder instead of the copy.
    QVERIFY(config.contains((logs + QStringLiteral("/*.log {")).toUtf8()));

    const QString copy = m_dir.path() + QStringLiteral("/rotated-logs");
    QVERIFY(QDir().mkpath(copy));
    config.replace(logs.toUtf8(), copy.toUtf8());
    const QString configFile = m_dir.path() + QStringLiteral("/logrotate.conf");
    QFile file(configFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(config);
    // Closing writes out the buffered text before logrotate, a separate process, reads the file.
    file.close();
    QFile log(copy + QStringLiteral("/access.log"));
    QVERIFY(log.open(QIODevice::WriteOnly));
    log.write("127.0.0.1 - - GET /packages/demo.tar.gz 200\n");
    log.close();

    // -f rotates even though no rotation is due, and -s keeps the record of it in the temporary
    // folder instead of the system's state file.
    const Output run = runTool(QStringLiteral("logrotate"),
                               {"-f", "-s", m_dir.path() + QStringLiteral("/logrotate.state"), configFile});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // The file nginx holds open stays where it is, emptied.
    QVERIFY(QFileInfo::exists(copy + QStringLiteral("/access.log")));
    QCOMPARE(QFileInfo(copy + QStringLiteral("/access.log")).size(), 0);
    // The same text under ".1" shows that the newest rotated log is kept uncompressed and under a
    // number, not a date.
    QCOMPARE(TestFiles::readAll(copy + QStringLiteral("/access.log.1")),
             QByteArray("127.0.0.1 - - GET /packages/demo.tar.gz 200\n"));
}

void tst_DebianPackages::lintianFindsNoError_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("updater") << "tavix-software-update";
    QTest::newRow("service") << "tavix-update-service";
}

void tst_DebianPackages::lintianFindsNoError()
{
    QFETCH(QString, name);
    // A display limit of 0 means no limit, so repeated errors are not cut from the list.
    const Output lintian = runTool(QStringLiteral("lintian"), {"--tag-display-limit", "0", package(name)}, 300000);
    // A run that did not finish is told apart here from lintian ending with an error code because
    // of what it found.
    QVERIFY2(lintian.exitCode >= 0, "lintian did not finish");
    QStringList errors;
    for (const QByteArray& line : lintian.out.split('\n')) {
        if (line.startsWith("E: "))
            errors << QString::fromUtf8(line);
    }
    // Checked before the exit code, so that a failure shows just the error lines. The exit code
    // then catches a failure without an "E: " line, for which the full output is printed.
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    QVERIFY2(lintian.exitCode == 0, (lintian.out + lintian.err).constData());
    if (!lintian.out.isEmpty())
        qInfo().noquote() << "lintian:" << QString::fromUtf8(lintian.out).trimmed();
}

// Runs on QCoreApplication, so no display is needed. The .moc file is included below because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(tst_DebianPackages)
#include "tst_debianpackages.moc"
