/*
 * Runs the update service as a child process for a test and talks to it as its IPC client. The
 * constructor redirects the configuration folders below root(), then opens the client;
 * startService() passes that environment on and waits for the connection. Requests leave as
 * Base64-encoded JSON, and replies collect in m_received, which received() filters. The rest
 * prepares what the service consumes: its settings file, minisign keys and signatures, and
 * gzip-compressed tar packages. Settings must be written before the start that should see them.
 */
#include "servicefixture.h"

#include "ipc/kelipc.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>
#include <signal.h>

ServiceFixture::ServiceFixture()
{
    // These change the test process itself, so startService() must run later: it copies this
    // environment for the child.
    qputenv("ALLUSERSPROFILE", QFile::encodeName(root() + QStringLiteral("/common")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(root() + QStringLiteral("/xdg")));
    QDir().mkpath(root() + QStringLiteral("/xdg/Ombrel"));
    QDir().mkpath(serviceFolder());
    m_pClient = new KelIPC(23336, false, this);
    // Text that does not decode to a JSON object is still appended, as an empty object; received()
    // passes over it when asked for a named event.
    connect(m_pClient, &KelIPC::sigRecvInfo, this, [this](const QString& text) {
        const QJsonObject message = QJsonDocument::fromJson(QByteArray::fromBase64(text.toUtf8())).object();
        m_received << message;
    });
}

ServiceFixture::~ServiceFixture()
{
    // The log is read while the process object still exists, since killing comes last here.
    if (QTest::currentTestFailed())
        qDebug().noquote() << "The service's log:\n" << QString::fromUtf8(serviceLog());
    delete m_pClient;
    // killService() ends in waitForDisconnection(), which tests this pointer; the null makes it
    // skip the deleted client.
    m_pClient = nullptr;
    if (serviceRunning())
        killService();
}

QString ServiceFixture::serviceFolder() const
{
    return root() + QStringLiteral("/common/Ombrel/TavixUpdateService");
}

// This is where a system-scope QSettings for Ombrel and TavixUpdateService looks on Linux once
// XDG_CONFIG_DIRS names root()/xdg.
QString ServiceFixture::settingsFile() const
{
    return root() + QStringLiteral("/xdg/Ombrel/TavixUpdateService.conf");
}

void ServiceFixture::writeSettings(const QMap<QString, QString>& values) const
{
    // QSettings merges into an existing file, so without the removal keys from an earlier call
    // would survive.
    QFile::remove(settingsFile());
    QSettings settings(settingsFile(), QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
    settings.sync();
}

QMap<QString, QString> ServiceFixture::baseSettings(const QString& cloudHost) const
{
    // The cast is needed because publicKey() creates and caches the key pair on first use, so even
    // this const call may run minisign.
    return {{QStringLiteral("Upstream/cloudHost"), cloudHost},
            {QStringLiteral("Security/publicKey"), const_cast<ServiceFixture*>(this)->publicKey()},
            {QStringLiteral("Install/timeoutSeconds"), QStringLiteral("20")},
            {QStringLiteral("Download/stallSeconds"), QStringLiteral("10")}};
}

QString ServiceFixture::program()
{
    return QStringLiteral(TAVIX_BINARY_DIR "/src/TavixUpdateService");
}

// False means already running, not started within 10 seconds, or not connected after 200 waits of
// 50 ms, about another 10 seconds. In the last case the process keeps running. m_received is left
// as it is, so replies from an earlier run remain.
bool ServiceFixture::startService(const QMap<QString, QString>& extraEnvironment)
{
    if (serviceRunning())
        return false;
    m_pService = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = extraEnvironment.cbegin(); it != extraEnvironment.cend(); ++it)
        environment.insert(it.key(), it.value());
    m_pService->setProcessEnvironment(environment);
    m_pService->setProcessChannelMode(QProcess::MergedChannels);
    // The log covers one run only; what the previous process wrote is dropped here.
    m_log.clear();
    m_pService->start(program(), QStringList());
    if (!m_pService->waitForStarted(10000))
        return false;
    // Ready once it listens and this end has connected.
    for (int i = 0; i < 200 && !m_pClient->isConnected(); ++i)
        QTest::qWait(50);
    return m_pClient->isConnected();
}

// SIGTERM lets the service run its own shutdown, unlike killService(). If it has not ended after
// 15 seconds, this returns with it still running.
void ServiceFixture::terminateService()
{
    if (!serviceRunning())
        return;
    ::kill(static_cast<pid_t>(m_pService->processId()), SIGTERM);
    m_pService->waitForFinished(15000);
    // Called for its side effect: it moves the last output into m_log.
    serviceLog();
    waitForDisconnection();
}

void ServiceFixture::killService()
{
    if (!serviceRunning())
        return;
    m_pService->kill();
    m_pService->waitForFinished(15000);
    serviceLog();
    waitForDisconnection();
}

// qWait() runs the event loop so the client can notice the closed connection; after about 5
// seconds it gives up silently.
void ServiceFixture::waitForDisconnection()
{
    // The next start must not find this end still believing in the old connection.
    for (int i = 0; i < 100 && m_pClient && m_pClient->isConnected(); ++i)
        QTest::qWait(50);
}

bool ServiceFixture::serviceRunning() const
{
    return m_pService && m_pService->state() != QProcess::NotRunning;
}

// Gives -1 when there was no start, the process still runs, or a signal ended it, as after
// killService().
int ServiceFixture::serviceExitCode() const
{
    if (!m_pService || m_pService->state() != QProcess::NotRunning || m_pService->exitStatus() != QProcess::NormalExit)
        return -1;
    return m_pService->exitCode();
}

QByteArray ServiceFixture::serviceLog()
{
    // readAll() consumes the output, so it is accumulated in m_log and repeated calls still return
    // the whole log.
    if (m_pService)
        m_log += m_pService->readAll();
    return m_log;
}

// Counts lines, not occurrences: a line holding the text twice adds one.
int ServiceFixture::countLogLines(const QByteArray& text)
{
    int count = 0;
    for (const QByteArray& line : serviceLog().split('\n'))
        count += line.contains(text) ? 1 : 0;
    return count;
}

// Sends the text without encoding, so a test can also deliver something that is no valid message.
void ServiceFixture::sendRaw(const QString& text)
{
    m_pClient->sentInfo(text);
}

void ServiceFixture::send(const QJsonObject& message)
{
    sendRaw(QString::fromLatin1(QJsonDocument(message).toJson(QJsonDocument::Indented).toBase64()));
}

void ServiceFixture::sendVersionRequest(const QString& productModel, const QString& version)
{
    send({{"eventid", "ID_Update_New_Version"},
          {"property", QJsonObject{{"appname", productModel}, {"version", version}}}});
}

void ServiceFixture::sendDownloadRequest(const QString& package, const QString& url, const QString& version)
{
    send({{"eventid", "ID_update_To_Server"},
          {"property",
           QJsonObject{{"url", url}, {"appname", package}, {"displayname", package}, {"version", version}}}});
}

void ServiceFixture::sendStop(const QString& url, const QString& package)
{
    send({{"eventid", "ID_Stop_Update_To_Server"}, {"property", QJsonObject{{"url", url}, {"appname", package}}}});
}

QList<QJsonObject> ServiceFixture::received(const QString& eventId, const QString& package) const
{
    QList<QJsonObject> found;
    for (const QJsonObject& message : m_received) {
        if (message.value("eventid").toString() != eventId)
            continue;
        // Messages come in two shapes: with "msg" the package name is in its customField_1,
        // otherwise in the top-level appname. An empty package argument accepts every name.
        const QString name = message.contains("msg") ? message.value("msg").toObject().value("customField_1").toString()
                                                     : message.value("appname").toString();
        if (package.isEmpty() || name == package)
            found << message;
    }
    return found;
}

// A pair is generated only if its .pub file is missing, so later calls return the same key and
// earlier signatures stay valid.
bool ServiceFixture::makeKey(const QString& name, QString* publicKeyLine)
{
    const QString pub = root() + QStringLiteral("/keys/") + name + QStringLiteral(".pub");
    const QString sec = root() + QStringLiteral("/keys/") + name + QStringLiteral(".key");
    QDir().mkpath(root() + QStringLiteral("/keys"));
    if (!QFile::exists(pub)) {
        QProcess minisign;
        minisign.start(QStringLiteral("minisign"), {"-G", "-W", "-f", "-p", pub, "-s", sec});
        if (!minisign.waitForFinished(30000) || minisign.exitCode() != 0)
            return false;
    }
    QFile file(pub);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The first line of a minisign public key file is a comment; the second is the key. A missing
    // second line yields an empty string and thus false.
    const QList<QByteArray> lines = file.readAll().split('\n');
    *publicKeyLine = QString::fromLatin1(lines.value(1).trimmed());
    return !publicKeyLine->isEmpty();
}

QString ServiceFixture::publicKey()
{
    // After a failure the member stays empty, so the next call tries again.
    if (m_publicKey.isEmpty())
        makeKey(QStringLiteral("vendor"), &m_publicKey);
    return m_publicKey;
}

QString ServiceFixture::otherPublicKey()
{
    if (m_otherPublicKey.isEmpty())
        makeKey(QStringLiteral("other"), &m_otherPublicKey);
    return m_otherPublicKey;
}

bool ServiceFixture::sign(const QString& file, bool otherKey)
{
    // Called only to make sure the secret key file exists. baseSettings() configures the vendor
    // key, so a signature by the other one does not match it.
    if (otherKey)
        otherPublicKey();
    else
        publicKey();
    const QString sec = root() + QStringLiteral("/keys/") + (otherKey ? "other" : "vendor") + QStringLiteral(".key");
    QProcess minisign;
    minisign.start(QStringLiteral("minisign"), {"-S", "-s", sec, "-m", file, "-x", file + ".minisig"});
    return minisign.waitForFinished(30000) && minisign.exitCode() == 0;
}

bool ServiceFixture::writeTarGz(const QString& path, const QList<ArchiveEntry>& entries)
{
    QDir().mkpath(QFileInfo(path).path());
    struct archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    bool ok = archive_write_open_filename(writer, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const ArchiveEntry& item : entries) {
        if (!ok)
            break;
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.path.toUtf8().constData());
        // The tar header precedes the data and records the size, so it must be set before the
        // header is written.
        archive_entry_set_size(entry, item.content.size());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, item.mode);
        ok = archive_write_header(writer, entry) == ARCHIVE_OK &&
             archive_write_data(writer, item.content.constData(), static_cast<size_t>(item.content.size())) ==
                 item.content.size();
        archive_entry_free(entry);
    }
    // The close stands first so that it runs even after a failed entry; it writes the archive's
    // end and can itself fail.
    ok = archive_write_close(writer) == ARCHIVE_OK && ok;
    archive_write_free(writer);
    return ok;
}

// A xorshift generator with a fixed seed: every call gives the same sequence, starting with 0x63,
// and a shorter result is a prefix of a longer one. Such data hardly compresses, so a package
// keeps roughly this size.
QByteArray ServiceFixture::randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = static_cast<char>(x);
    }
    return bytes;
}

// The body "exit 3" becomes "#!/bin/sh\nexit 3\n", executable, as the single entry for
// writeTarGz().
QList<ArchiveEntry> ServiceFixture::installScript(const QByteArray& body)
{
    return {{QStringLiteral("install.sh"), QByteArray("#!/bin/sh\n") + body + '\n', 0755}};
}

// An empty list can mean either that no settings could be opened or that they hold no groups.
QStringList ServiceFixture::marks(const QString& package)
{
    const std::unique_ptr<QSettings> settings = Platform::openSystemSettings(package);
    return settings ? settings->childGroups() : QStringList();
}
