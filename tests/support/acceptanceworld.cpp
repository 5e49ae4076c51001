/*
 * Lays out a private folder tree, runs a copy of the updater in it as a child process and reads
 * back what the run left behind. The constructor makes the folders, copies the program and writes
 * default version files; the install and ship methods add service files before a run.
 * environment() points the child's home, temporary and configuration paths into the tree and adds
 * a mark that descendants inherit. processes() finds marked processes through /proc, and
 * stopProcesses() kills them, also on destruction. A failure recorded in m_error is never cleared,
 * so isValid() then stays false.
 */
#include "acceptanceworld.h"

#include "childprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <csignal>
#include <sys/types.h>

namespace {

// environment() sets this variable and processes() searches for it. Since children inherit it, a
// process that has detached from its parent is still found, which following parent ids would miss.
const char kMarkVariable[] = "TAVIX_ACCEPTANCE_MARK";
const QString installerName = QStringLiteral("索维软件更新服务程序");

// A text as one single-quoted shell word.
QByteArray shellQuoted(const QString& text)
{
    QByteArray quoted = text.toUtf8();
    // Nothing is special to the shell inside single quotes, so a quote has to close the word,
    // stand escaped and open it again: it's becomes 'it'\''s'.
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}

// A missing or unreadable file gives the same empty result as an empty one. The observing methods
// rely on this: before a first run they return empty lists.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The closing line end would otherwise add an empty last entry: "a\nb\n" gives a and b.
QStringList nonEmptyLines(const QByteArray& content)
{
    QStringList lines;
    for (const QByteArray& line : content.split('\n')) {
        if (!line.isEmpty())
            lines << QString::fromUtf8(line);
    }
    return lines;
}

// The value goes out as it is, without quoting or escaping. An empty value still writes its key,
// as in "updateHost=".
QByteArray iniLine(const char* key, const QString& value)
{
    return QByteArray(key) + '=' + value.toUtf8() + '\n';
}

} // namespace

// The mark is 32 hexadecimal digits, and its first 12 make the application name. m_appName is
// built from m_mark, so m_mark has to stay declared before it in the class.
AcceptanceWorld::AcceptanceWorld(const AcceptancePrograms& programs, const QString& rootFolder)
    : m_programs(programs)
    , m_mark(QUuid::createUuid().toString(QUuid::Id128))
    , m_appName(QStringLiteral("Acceptance%1").arg(m_mark.left(12)))
{
    if (rootFolder.isEmpty()) {
        m_tempDir = std::make_unique<QTemporaryDir>();
        if (!m_tempDir->isValid()) {
            // m_root is still empty after this return, and path() would then name folders directly
            // below /. Check isValid() before using the world.
            m_error = QStringLiteral("no temporary folder");
            return;
        }
        m_root = m_tempDir->path();
    } else {
        QDir().mkpath(rootFolder);
        // The path goes into settings files and to children that may start in another working
        // folder, so it has to be absolute.
        m_root = QFileInfo(rootFolder).absoluteFilePath();
    }

    for (const char* folder : {"ProgramData", "xdg", "updater", "log", "product/install", "home", "tmp", "runtime"})
        QDir().mkpath(path(QString::fromLatin1(folder)));
    // The XDG base directory specification wants the runtime folder open to its owner alone.
    QFile::setPermissions(path(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Stops at the first failure. The general message for the version files replaces the more
    // exact one that writeText() has set.
    if (!copyExecutable(m_programs.updater, updaterProgram()))
        m_error = QStringLiteral("cannot copy the program %1").arg(m_programs.updater);
    else if (!writeProduct(m_product) || !writeUpdaterSettings(AcceptanceUpdaterSettings()))
        m_error = QStringLiteral("cannot write the version files");
}

AcceptanceWorld::~AcceptanceWorld()
{
    // Members are destroyed after this body, so the processes are killed before m_tempDir removes
    // the folder they work in.
    stopProcesses();
}

QString AcceptanceWorld::markVariable()
{
    return QString::fromLatin1(kMarkVariable);
}

QString AcceptanceWorld::installerPath() const
{
    return installDir() + QLatin1Char('/') + installerName;
}

// Replaces the whole file and creates its folder when needed, so callers can write anywhere in the
// tree. A short write counts as a failure.
bool AcceptanceWorld::writeText(const QString& file, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(content) != content.size()) {
        m_error = QStringLiteral("cannot write %1").arg(file);
        return false;
    }
    return true;
}

bool AcceptanceWorld::copyExecutable(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    // QFile::copy() refuses to overwrite, so an existing target has to go first. The owner's
    // permissions are added afterwards because the copy takes over those of its source, which may
    // not be executable. Messages for m_error are left to the callers.
    QFile::remove(to);
    return QFile::copy(from, to) &&
           QFile::setPermissions(to, QFile::permissions(to) | QFile::ExeOwner | QFile::ReadOwner | QFile::WriteOwner);
}

bool AcceptanceWorld::writeProduct(const AcceptanceProduct& product)
{
    // Remembered before writing, so product() returns the new values even when a write fails. The
    // settings file below is named after the model, AcceptanceModel.conf by default; changing the
    // model adds another file and leaves the old one.
    m_product = product;
    QByteArray ini = "[versionInformation]\n";
    ini += iniLine("projectName", product.projectName);
    ini += iniLine("productmodel", product.productModel);
    ini += iniLine("icoPath", product.icoPath);
    ini += iniLine("version", product.version);
    ini += iniLine("updatedDate", product.updatedDate);
    ini += iniLine("updateHost", product.updateHost);
    // The install path, where the system settings of the product model say.
    return writeText(productVersionFile(), ini) &&
           writeText(path(QStringLiteral("xdg/Ombrel/%1.conf").arg(product.productModel)),
                     "[General]\n" + iniLine("InstallPath", installDir()));
}

bool AcceptanceWorld::writeUpdaterSettings(const AcceptanceUpdaterSettings& settings)
{
    // A key belongs to the section opened last, so the order of these lines matters: the log keys
    // come first, then the probes, then the cloud values.
    QByteArray ini = "[Log]\nNeedLog=1\n";
    ini += iniLine("Path", logDir());
    ini += "Level=Debug\n\n[Network]\n";
    // A closed loopback port refuses a connection straight away, so a probe fails without waiting
    // for a network timeout.
    ini +=
        iniLine("probeUrl1", settings.probeUrl1.isEmpty() ? QStringLiteral("http://127.0.0.1:1/") : settings.probeUrl1);
    ini +=
        iniLine("probeUrl2", settings.probeUrl2.isEmpty() ? QStringLiteral("http://127.0.0.1:9/") : settings.probeUrl2);
    ini += iniLine("pingHost", settings.pingHost);
    ini += "\n[versionInformation]\n";
    ini += iniLine("cloudHost", settings.cloudHost);
    ini += iniLine("cloudRest", settings.cloudRest);
    ini += iniLine("appKey", settings.appKey);
    ini += iniLine("appName", settings.appName);
    ini += iniLine("projectName", settings.projectName);
    return writeText(updaterConfigFile(), ini);
}

// Fills either the service folder itself or the payload folder that the installer script copies
// there; using one layout for both makes the results alike. Records already in the folder, such as
// requests.jsonl, are not reset.
bool AcceptanceWorld::writeServiceFiles(const QString& folder, const QJsonObject& scenario, const QString& version)
{
    if (!copyExecutable(m_programs.service, folder + QStringLiteral("/TavixUpdateService")) ||
        !copyExecutable(m_programs.webServer, folder + QStringLiteral("/nginx-1.16.0/nginx"))) {
        m_error = QStringLiteral("cannot copy the service programs");
        return false;
    }
    return writeText(folder + QStringLiteral("/scenario.json"), QJsonDocument(scenario).toJson()) &&
           writeText(folder + QStringLiteral("/ServerVersion.ini"),
                     "[versionInformation]\n" + iniLine("version", version));
}

bool AcceptanceWorld::installService(const QJsonObject& scenario, const QString& version)
{
    return writeServiceFiles(serviceDir(), scenario, version);
}

bool AcceptanceWorld::setServiceScenario(const QJsonObject& scenario)
{
    // Replaces the scenario alone. writeText() creates the folder when needed, so a scenario can
    // be put there before any installer has run.
    return writeText(serviceDir() + QStringLiteral("/scenario.json"), QJsonDocument(scenario).toJson());
}

bool AcceptanceWorld::shipServerVersion(const QString& version)
{
    return writeText(installDir() + QStringLiteral("/ServerVersion.ini"),
                     "[versionInformation]\n" + iniLine("version", version));
}

// Builds the script with absolute, quoted paths, so it works from any working folder. Version and
// scenario are fixed now, when the payload is written, not when the script runs.
bool AcceptanceWorld::shipInstaller(const QString& installsVersion, const QJsonObject& scenario)
{
    const QString payload = path(QStringLiteral("payload"));
    QByteArray script = "#!/bin/sh\n# Stands in for the update-service installer.\n";
    // The records come before the installing steps, so a run that ends with exit 1 is listed too.
    // This line appends once per run, with the arguments joined by spaces; the environment below
    // is overwritten and shows the last run only.
    script += "printf '%s\\n' \"$*\" >> " + shellQuoted(installDir() + QStringLiteral("/installer-runs.txt")) + "\n";
    script += "env > " + shellQuoted(installDir() + QStringLiteral("/installer-environment.txt")) + "\n";
    if (!installsVersion.isEmpty()) {
        if (!writeServiceFiles(payload, scenario, installsVersion))
            return false;
        const QByteArray service = shellQuoted(serviceDir());
        // Unlink first: the old programs may still be ending.
        script += "mkdir -p " + service + "/nginx-1.16.0 || exit 1\n";
        // Linux refuses to write into the file of a running program, while removing it only takes
        // the name away. With -f this also passes when nothing is installed yet.
        script += "rm -f " + service + "/TavixUpdateService " + service + "/nginx-1.16.0/nginx\n";
        // The "/." copies the content of the payload folder; without it a payload folder would
        // appear inside the service folder. -a keeps modes and file times.
        script += "cp -a " + shellQuoted(payload) + "/. " + service + "/ || exit 1\n";
    }
    script += "exit 0\n";
    // writeText() creates an ordinary file, so the script needs the execute permission added
    // before it can be started.
    return writeText(installerPath(), script) &&
           QFile::setPermissions(installerPath(), QFile::permissions(installerPath()) | QFile::ExeOwner);
}

bool AcceptanceWorld::shipRealInstaller(const QString& installerScript, const QString& nginxTemplate,
                                        const QString& version)
{
    const QString nginxTemplateCopy = installDir() + QStringLiteral("/nginx.conf.in");
    QFile::remove(installerPath());
    // QFile::copy() does not replace an existing file, so without this a second call would fail.
    QFile::remove(nginxTemplateCopy);
    if (!copyExecutable(installerScript, installerPath()) ||
        !copyExecutable(m_programs.service, installDir() + QStringLiteral("/TavixUpdateService")) ||
        !QFile::copy(nginxTemplate, nginxTemplateCopy)) {
        m_error = QStringLiteral("cannot copy the installer and what it installs");
        return false;
    }
    return shipServerVersion(version);
}

bool AcceptanceWorld::writeServiceSettings(const QByteArray& ini)
{
    // Lies in the same folder as the product's settings file, so a product model named
    // TavixUpdateService would write to this very file.
    return writeText(path(QStringLiteral("xdg/Ombrel/TavixUpdateService.conf")), ini);
}

QString AcceptanceWorld::encodeLaunch(const QJsonObject& property, const QString& scenario)
{
    // Compact JSON in Base64 is one word of plain ASCII, fit for a single command-line argument.
    // QJsonObject keeps its keys sorted, so equal properties give equal messages.
    const QJsonObject root{{"scenario", scenario}, {"property", property}};
    return QString::fromLatin1(QJsonDocument(root).toJson(QJsonDocument::Compact).toBase64());
}

QString AcceptanceWorld::launchMessage(const AcceptanceLaunch& launch, const QString& scenario) const
{
    QJsonObject property{
        {"appname", launch.appname.isEmpty() ? m_appName : launch.appname},
        {"autoupdate", launch.autoupdate},
        {"versionInfoFilePath",
         launch.versionInfoFilePath.isEmpty() ? productVersionFile() : launch.versionInfoFilePath},
    };
    // Pointers into the caller's launch object, used only within this call. An empty text is left
    // out of the message; to send a property with an empty value, use encodeLaunch().
    const std::initializer_list<std::pair<const char*, const QString*>> texts = {
        {"style", &launch.style},
        {"defaultColor", &launch.defaultColor},
        {"hoverColor", &launch.hoverColor},
        {"disableColor", &launch.disableColor},
        {"btnDefaultColor", &launch.btnDefaultColor},
        {"btnHoverColor", &launch.btnHoverColor},
        {"btnDisableColor", &launch.btnDisableColor},
        {"colorType", &launch.colorType},
        {"backPicPath", &launch.backPicPath},
        {"regeditversion", &launch.regeditversion},
    };
    for (const auto& text : texts) {
        if (!text.second->isEmpty())
            property.insert(QLatin1String(text.first), *text.second);
    }
    // The language sits at data.style.language, apart from the "style" text at the top level.
    if (!launch.language.isEmpty())
        property.insert("data", QJsonObject{{"style", QJsonObject{{"language", launch.language}}}});
    return encodeLaunch(property, scenario);
}

QProcessEnvironment AcceptanceWorld::environment(const QString& platform) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ALLUSERSPROFILE"), commonAppData());
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), path(QStringLiteral("xdg")));
    // A real X server's authority stays reachable with the world's own home folder.
    if (!environment.contains(QStringLiteral("XAUTHORITY")) && environment.contains(QStringLiteral("HOME")))
        environment.insert(QStringLiteral("XAUTHORITY"),
                           environment.value(QStringLiteral("HOME")) + QStringLiteral("/.Xauthority"));
    // Has to follow the XAUTHORITY step, which still needs the caller's home: /home/u gives
    // /home/u/.Xauthority.
    environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
    environment.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
    if (!environment.contains(QStringLiteral("XDG_RUNTIME_DIR")))
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
    // These three would take precedence over HOME and lead the run to the caller's own files.
    // Without them the defaults lie below the world's home folder.
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    environment.remove(QStringLiteral("XDG_CACHE_HOME"));
    if (!platform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QLatin1String(kMarkVariable), m_mark);
    // Inserting replaces earlier values, so of two settings for one name the later wins.
    // Overriding the mark variable here would hide the run from processes() and stopProcesses().
    for (const auto& value : m_environmentValues)
        environment.insert(value.first, value.second);
    return environment;
}

void AcceptanceWorld::setEnvironmentValue(const QString& name, const QString& value)
{
    m_environmentValues.append({name, value});
}

AcceptanceRun AcceptanceWorld::run(const QString& message, int timeoutMs)
{
    return run(message, timeoutMs, environment());
}

AcceptanceRun AcceptanceWorld::run(const QString& message, int timeoutMs, const QProcessEnvironment& environment)
{
    AcceptanceRun result;
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!m_workingDirectory.isEmpty())
        process.setWorkingDirectory(m_workingDirectory);
    QEventLoop loop;
    QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    // Does not leave the loop itself: killing the process brings its finished signal, and that
    // ends the loop.
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        result.timedOut = true;
        process.kill();
    });
    process.start(updaterProgram(), {message});
    // Blocks for up to ten seconds without running the event loop. The time limit starts only
    // afterwards, so starting up does not count against timeoutMs.
    result.started = process.waitForStarted(10000);
    // A program that did not start keeps the defaults CrashExit and -1, so endedWithZero() is
    // false.
    if (result.started) {
        limit.start(timeoutMs);
        // A very short run may be over already. Its finished signal would have come before exec(),
        // where quit() has no effect, and the loop would never end.
        if (process.state() != QProcess::NotRunning)
            loop.exec();
        // The loop can also end because the application quits, with the process still running.
        if (process.state() != QProcess::NotRunning)
            process.waitForFinished(5000);
        result.exitStatus = process.exitStatus();
        result.exitCode = process.exitCode();
    }
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

std::unique_ptr<ChildProcess> AcceptanceWorld::start(const QString& message) const
{
    return std::make_unique<ChildProcess>(updaterProgram(), QStringList{message}, environment());
}

QByteArray AcceptanceWorld::logText() const
{
    QByteArray text;
    // The order of the text follows the file names, not the file times.
    const QStringList files = QDir(logDir()).entryList({QStringLiteral("log_*.txt")}, QDir::Files, QDir::Name);
    for (const QString& file : files)
        text += readFile(logDir() + QLatin1Char('/') + file);
    return text;
}

QStringList AcceptanceWorld::logMessages() const
{
    // "hh:mm:ss zzz <Type>: <text> ( 0)" and CR LF; a text that itself holds line ends continues the entry.
    static const QRegularExpression entry(
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\d{3} (?:Debug|Warning|Critical|Fatal|Info): (.*)$"),
        QRegularExpression::DotMatchesEverythingOption);
    QStringList messages;
    // A piece without the time and type in front belongs to the entry before it: "12:00:01 123
    // Debug: a", CR LF, "b ( 0)" becomes one message "a\r\nb". Empty pieces, such as the one after
    // the last line end, and pieces before the first entry are dropped.
    for (const QString& piece : QString::fromUtf8(logText()).split(QStringLiteral("\r\n"))) {
        const QRegularExpressionMatch match = entry.match(piece);
        if (match.hasMatch())
            messages << match.captured(1);
        else if (!messages.isEmpty() && !piece.isEmpty())
            messages.last() += QStringLiteral("\r\n") + piece;
    }
    // The ending of five characters stands after the last piece of an entry, so it can be cut only
    // once the pieces are joined.
    for (QString& message : messages) {
        if (message.endsWith(QLatin1String(" ( 0)")))
            message.chop(5);
    }
    return messages;
}

QList<QJsonObject> AcceptanceWorld::serviceRequests() const
{
    QList<QJsonObject> requests;
    // A line that is not valid JSON gives an empty object, so the list keeps one entry per
    // non-empty line.
    for (const QString& line : nonEmptyLines(readFile(serviceDir() + QStringLiteral("/requests.jsonl"))))
        requests << QJsonDocument::fromJson(line.toUtf8()).object();
    return requests;
}

QStringList AcceptanceWorld::webServerStarts() const
{
    return nonEmptyLines(readFile(serviceDir() + QStringLiteral("/nginx-1.16.0/starts.txt")));
}

QStringList AcceptanceWorld::installerRuns() const
{
    return nonEmptyLines(readFile(installDir() + QStringLiteral("/installer-runs.txt")));
}

QStringList AcceptanceWorld::installerEnvironment() const
{
    return nonEmptyLines(readFile(installDir() + QStringLiteral("/installer-environment.txt")));
}

QStringList AcceptanceWorld::processEnvironment(qint64 pid)
{
    QStringList entries;
    // Entries are separated by zero bytes, so a value with line ends stays whole here. The kernel
    // shows the environment the program was started with; a process that has ended gives an empty
    // list.
    for (const QByteArray& entry : readFile(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0')) {
        if (!entry.isEmpty())
            entries << QString::fromLocal8Bit(entry);
    }
    return entries;
}

QList<AcceptanceProcess> AcceptanceWorld::processes() const
{
    QList<AcceptanceProcess> found;
    // Compared with whole environment entries, so the mark inside another variable's value does
    // not count.
    const QByteArray wanted = QByteArray(kMarkVariable) + '=' + m_mark.toLatin1();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QString folder = QStringLiteral("/proc/") + entry;
        // The environment of an ended process, or of one this user may not read, comes back empty
        // and is skipped. A zombie has none either, so stopProcesses() does not wait for it.
        if (!readFile(folder + QStringLiteral("/environ")).split('\0').contains(wanted))
            continue;
        AcceptanceProcess process;
        process.pid = pid;
        process.executable = QFileInfo(folder + QStringLiteral("/exe")).symLinkTarget();
        if (process.executable.isEmpty())
            process.executable =
                QString::fromLocal8Bit(readFile(folder + QStringLiteral("/cmdline")).split('\0').value(0));
        found << process;
    }
    return found;
}

QList<AcceptanceProcess> AcceptanceWorld::strayProcesses() const
{
    QList<AcceptanceProcess> stray;
    // The exe link in /proc holds a resolved path, so these paths are resolved too; with a
    // symbolic link above the root, plain paths would never match.
    const QString service = QFileInfo(serviceExecutable()).canonicalFilePath();
    const QString webServer = QFileInfo(webServerExecutable()).canonicalFilePath();
    for (const AcceptanceProcess& process : processes()) {
        const QString executable = process.executable;
        // canonicalFilePath() is empty for a missing file. Without the first test, a process of
        // unknown executable would equal a service that is not installed and go unreported.
        if (executable.isEmpty() || (executable != service && executable != webServer))
            stray << process;
    }
    return stray;
}

void AcceptanceWorld::stopProcesses()
{
    QElapsedTimer waited;
    waited.start();
    // Scans again after each round, because a process may start a child between the scan and its
    // own end, and a kill takes effect with a delay. After five seconds it gives up without a
    // message.
    for (;;) {
        const QList<AcceptanceProcess> running = processes();
        if (running.isEmpty() || waited.elapsed() > 5000)
            return;
        for (const AcceptanceProcess& process : running)
            ::kill(static_cast<pid_t>(process.pid), SIGKILL);
        QThread::msleep(20);
    }
}
