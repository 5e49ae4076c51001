#ifndef TAVIX_SERVICEFIXTURE_H
#define TAVIX_SERVICEFIXTURE_H

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class KelIPC;

// One entry of a package archive made for a test.
struct ArchiveEntry
{
    QString path;
    QByteArray content;
    int mode = 0644;
};

// A temporary world for the real TavixUpdateService: its common application-data folder and settings store
// (both set in this process's environment too, so that the channel and the stores the test reads are the
// service's), the program started and stopped by the test, an updater's end of the channel, a minisign key pair
// and packages signed with it.
class ServiceFixture : public QObject
{
    Q_OBJECT

public:
    ServiceFixture();
    ~ServiceFixture() override;

    bool isValid() const { return m_root.isValid(); }
    QString root() const { return m_root.path(); }
    QString serviceFolder() const;
    QString settingsFile() const;
    QString cacheDir() const { return serviceFolder() + QStringLiteral("/cache"); }

    // Writes the service's settings store ("Group/key" -> value); replaces the whole file.
    void writeSettings(const QMap<QString, QString>& values) const;
    // The settings every download test needs: the upstream, the key, short time limits.
    QMap<QString, QString> baseSettings(const QString& cloudHost) const;

    // The service program with this world's environment (plus extra variables).
    bool startService(const QMap<QString, QString>& extraEnvironment = {});
    void terminateService(); // SIGTERM, waits for the end
    void killService();      // SIGKILL, waits for the end
    bool serviceRunning() const;
    int serviceExitCode() const;
    QByteArray serviceLog(); // everything it wrote so far (stderr and stdout)
    int countLogLines(const QByteArray& text);

    // The updater's end of the channel, connected before the service starts or after.
    void sendRaw(const QString& text);
    void send(const QJsonObject& message);
    void sendVersionRequest(const QString& productModel, const QString& version);
    void sendDownloadRequest(const QString& package, const QString& url, const QString& version);
    void sendStop(const QString& url, const QString& package);
    QList<QJsonObject> received() const { return m_received; }
    QList<QJsonObject> received(const QString& eventId, const QString& package = QString()) const;
    void clearReceived() { m_received.clear(); }

    // minisign keys (made once per fixture): the public key line for [Security] publicKey.
    QString publicKey();
    QString otherPublicKey();
    // Writes <file>.minisig, signed with the fixture's key (or the other key).
    bool sign(const QString& file, bool otherKey = false);
    // A .tar.gz with the entries (written with libarchive, names as given, so "../x" stays "../x").
    static bool writeTarGz(const QString& path, const QList<ArchiveEntry>& entries);
    // An archive whose install.sh runs the given shell body after "#!/bin/sh".
    static QList<ArchiveEntry> installScript(const QByteArray& body);
    // Bytes that do not compress (xorshift from a fixed seed), the same for the same size.
    static QByteArray randomBytes(int size);

    // The installed-version marks of a package, as the updater reads them.
    static QStringList marks(const QString& package);

    static QString program();

private:
    bool makeKey(const QString& name, QString* publicKeyLine);
    void waitForDisconnection();

    QTemporaryDir m_root;
    std::unique_ptr<QProcess> m_pService;
    QByteArray m_log;
    KelIPC* m_pClient = nullptr;
    QList<QJsonObject> m_received;
    QString m_publicKey;
    QString m_otherPublicKey;
};

#endif // TAVIX_SERVICEFIXTURE_H
