/*
 * Takes each updater request from decoded text to answer message. A version request asks the
 * upstreams and falls back on the catalogue; a download request passes name, scheme and host
 * checks, then is served from the cache or by a Transfer, which tries its candidate URLs in turn,
 * verifies the file and queues the installation. The running Transfers are shared through
 * m_transfers, keyed by cache file name, and whoever removes one from there also deletes it.
 * Nothing can be sent before start(), and texts that arrive after shutdown() are ignored.
 */
#include "service/updateservice.h"

#include "ipc/kelipc.h"
#include "service/installjournal.h"
#include "service/packagedownload.h"
#include "service/packageinstaller.h"
#include "service/packageverification.h"
#include "service/serviceconstants.h"
#include "service/servicemessage.h"
#include "service/upstreamanswer.h"
#include "service/upstreamquery.h"
#include "service/urlpolicy.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSaveFile>
#include <QUrl>

#include <memory>

namespace {

// Leaves *value alone when the field is missing or not a string. The request handlers ignore the
// result because onText() has already checked the types of the fields they read.
bool stringField(const QJsonObject& object, const char* key, QString* value)
{
    const QJsonValue field = object.value(QLatin1String(key));
    if (!field.isString())
        return false;
    *value = field.toString();
    return true;
}

// A file that is missing or can't be opened gives an empty array, which useCachedFile() passes on
// as the signature. A file longer than 65536 bytes is cut there, not rejected.
QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(64 * 1024);
}

} // namespace

UpdateService::UpdateService(const ServiceSettings& settings, const QString& serviceFolder, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_folder(serviceFolder)
    , m_catalogue(serviceFolder + QLatin1Char('/') + QLatin1String(ServiceConstants::kCatalogueDir))
    , m_pNetwork(new QNetworkAccessManager(this))
    , m_pInstaller(
          new PackageInstaller(serviceFolder + QLatin1Char('/') + QLatin1String(ServiceConstants::kInstallWorkDir),
                               serviceFolder + QLatin1Char('/') + QLatin1String(ServiceConstants::kJournalFile),
                               settings.installTimeoutMs, this))
{
    connect(m_pInstaller, &PackageInstaller::installed, this, &UpdateService::installFinished);
}

UpdateService::~UpdateService()
{
    // The child objects, m_pInstaller among them, are deleted by ~QObject after this body, so
    // shutdown() can still use them. If shutdown() has run before, this call does nothing.
    shutdown();
}

void UpdateService::start()
{
    QDir().mkpath(m_folder);
    QDir().mkpath(cacheDir());
    qDebug() << "UpdateService start" << m_folder << "upstreams" << m_settings.upstreams() << "allowUnsigned"
             << m_settings.allowUnsigned << "maxPackageBytes" << m_settings.maxPackageBytes;
    if (m_settings.publicKey.isEmpty())
        qDebug() << "UpdateService start no [Security] publicKey: only unsigned packages could be installed, and only"
                    " with allowUnsigned=1";
    // The constructor gave m_pInstaller the same journal path, so the journal is looked at before
    // a request can queue a new installation. An interrupted installation is only logged here, not
    // queued again.
    const InstallJournal journal(m_folder + QLatin1Char('/') + QLatin1String(ServiceConstants::kJournalFile));
    const QJsonObject interrupted = journal.takeInterrupted();
    if (!interrupted.isEmpty())
        qDebug() << "UpdateService start an installation was interrupted" << interrupted.value("package").toString()
                 << interrupted.value("version").toString() << interrupted.value("file").toString() << "started"
                 << interrupted.value("started").toString();
    // The channel opens last, when the folders exist and the journal has been read, because a
    // request may arrive as soon as it is open.
    m_pIPC = new KelIPC(ServiceConstants::kChannel, true, this);
    // Queued, so that onText() runs from the event loop and not inside the emitting code of
    // KelIPC.
    connect(m_pIPC, &KelIPC::sigRecvInfo, this, &UpdateService::onText, Qt::QueuedConnection);
}

void UpdateService::shutdown()
{
    if (m_bShutDown)
        return;
    // Set before anything is stopped. onText(), answerVersion() and the host lookup of
    // downloadRequest() test it, so an upstream query that ends later neither sends an answer nor
    // starts a download.
    m_bShutDown = true;
    // A copy of the pointers, which allows the hash to be emptied first; it then never holds a
    // Transfer that is already deleted.
    const QList<Transfer*> transfers = m_transfers.values();
    m_transfers.clear();
    for (Transfer* transfer : transfers) {
        qDebug() << "UpdateService shutdown stops the download of" << transfer->fileName << "keeping its part file";
        dropJob(transfer);
        delete transfer;
    }
    m_pInstaller->stop();
}

// ---- The channel ----

void UpdateService::onText(const QString& text)
{
    // One line per message: what was asked, or why it was dropped (nothing else happens then).
    if (m_bShutDown)
        return;
    QJsonObject message;
    if (!ServiceMessage::decode(text, &message)) {
        qDebug() << "UpdateService onText dropped: not a Base64 JSON object," << text.size() << "characters";
        return;
    }
    const QString eventId = message.value(QLatin1String("eventid")).toString();
    const QJsonObject property = message.value(QLatin1String("property")).toObject();
    const QString compact = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    // Stays empty only for a known event that has the fields its handler needs; a message without
    // "eventid" ends as an unknown event. An empty "url" passes on purpose: for a download it
    // means the catalogue's URL, for a stop it means a search by package name.
    QString why;
    if (eventId == QLatin1String("ID_Update_New_Version")) {
        if (!property.value(QLatin1String("appname")).isString() ||
            !property.value(QLatin1String("version")).isString() ||
            property.value(QLatin1String("appname")).toString().isEmpty())
            why = QStringLiteral("\"appname\" and \"version\" are needed");
    } else if (eventId == QLatin1String("ID_update_To_Server")) {
        if (!property.value(QLatin1String("appname")).isString() || !property.value(QLatin1String("url")).isString() ||
            !property.value(QLatin1String("version")).isString() ||
            property.value(QLatin1String("appname")).toString().isEmpty())
            why = QStringLiteral("\"appname\", \"url\" and \"version\" are needed");
    } else if (eventId == QLatin1String("ID_Stop_Update_To_Server")) {
        if (!property.value(QLatin1String("url")).isString() || !property.value(QLatin1String("appname")).isString())
            why = QStringLiteral("\"url\" and \"appname\" are needed");
    } else {
        why = QStringLiteral("unknown event id");
    }
    if (!why.isEmpty()) {
        qDebug().noquote() << "UpdateService onText dropped:" << why << compact;
        return;
    }
    qDebug().noquote() << "UpdateService onText" << eventId << compact;
    if (eventId == QLatin1String("ID_Update_New_Version"))
        versionRequest(property);
    else if (eventId == QLatin1String("ID_update_To_Server"))
        downloadRequest(property);
    else
        stopRequest(property);
}

void UpdateService::send(const QJsonObject& message)
{
    // The channel is created in start(); a message sent earlier is dropped without a log line.
    if (!m_pIPC)
        return;
    qDebug().noquote() << "UpdateService send" << message.value("eventid").toString()
                       << QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    m_pIPC->sentInfo(ServiceMessage::encode(message));
}

// ---- Versions ----

void UpdateService::versionRequest(const QJsonObject& property)
{
    QString productModel;
    QString currentVersion;
    stringField(property, "appname", &productModel);
    stringField(property, "version", &currentVersion);
    // The callback usually runs after this function has returned, so it holds copies of both
    // strings. With an empty upstream list it runs inside this call, because the query then
    // finishes at once.
    queryUpstreams(productModel, currentVersion,
                   [this, productModel, currentVersion](bool found, const QJsonObject& answer) {
                       // Any local user may ask about any name: only a product an upstream knows is remembered.
                       if (found && (m_askedProducts.contains(productModel) ||
                                     m_askedProducts.size() < ServiceConstants::kMaxRememberedProducts))
                           m_askedProducts.insert(productModel, currentVersion);
                       // Runs whether or not the product was remembered. At the limit a new
                       // product still gets its answer and merely stays out of m_askedProducts,
                       // while a product already in there has its version replaced.
                       answerVersion(productModel, currentVersion, found, answer);
                   });
}

void UpdateService::queryUpstreams(const QString& productModel, const QString& buildVersion,
                                   const std::function<void(bool, const QJsonObject&)>& done)
{
    // No pointer is kept: the query deletes itself after finished(), and as a child of this object
    // it goes with it if the service ends first.
    auto* query = new UpstreamQuery(m_pNetwork, m_settings.upstreams(), productModel, buildVersion,
                                    m_settings.phpClientSecret, ServiceConstants::kUpstreamTimeoutMs, this);
    connect(query, &UpstreamQuery::finished, this,
            [this, productModel, done](bool found, const QJsonObject& answer, const QString& base) {
                // The answer is stored before done() runs, because the callback of
                // downloadRequest() reads the catalogue through knownHosts() and has to find the
                // hosts of this answer there. A failed store is only logged, and done() still gets
                // the answer.
                if (found) {
                    if (m_catalogue.store(productModel, answer))
                        qDebug() << "UpdateService catalogue stored" << productModel << "from" << base;
                    else
                        qDebug() << "UpdateService catalogue cannot store" << productModel;
                }
                done(found, answer);
            });
    query->start();
}

void UpdateService::answerVersion(const QString& productModel, const QString& currentVersion, bool found,
                                  const QJsonObject& answer)
{
    if (m_bShutDown)
        return;
    if (found) {
        send(ServiceMessage::checkFinish(productModel, UpstreamAnswer::version(answer),
                                         UpstreamAnswer::referenceText(answer)));
        return;
    }
    // The last stored answer stands in when no upstream replied. An empty object fails
    // isSuccess(), so it leads on to the last resort below.
    const QJsonObject stored = m_catalogue.load(productModel);
    if (UpstreamAnswer::isSuccess(stored)) {
        qDebug() << "UpdateService answerVersion no upstream answered; from the catalogue" << productModel;
        send(ServiceMessage::checkFinish(productModel, UpstreamAnswer::version(stored),
                                         UpstreamAnswer::referenceText(stored)));
        return;
    }
    // The updater gets an answer even now: asked about version "1.4", it is told "1.4" again with
    // an empty reference text, which offers it nothing newer.
    qDebug() << "UpdateService answerVersion nothing known about" << productModel << "; the current version back";
    send(ServiceMessage::checkFinish(productModel, currentVersion, QString()));
}

// ---- Downloads ----

void UpdateService::downloadRequest(const QJsonObject& property)
{
    Requester requester;
    QString url;
    stringField(property, "appname", &requester.package);
    stringField(property, "url", &url);
    stringField(property, "version", &requester.version);
    // Tested before the name is used for a catalogue lookup or a path.
    if (!Catalogue::isUsableName(requester.package)) {
        // The name becomes part of file names (the mark's store, the installation folder).
        refuseDownload(requester, QStringLiteral("the package name is not a plain name"));
        return;
    }
    // The package is passed as the product model too, so the main URL is chosen by version alone.
    // If the catalogue holds 2.1 and the request says 2.0, only a reference entry with this name
    // and version 2.0 can still give a URL.
    if (url.isEmpty()) {
        // The main package on the service road: its URL is the one the catalogue holds for that version.
        url = UpstreamAnswer::packageUrl(m_catalogue.load(requester.package), requester.package, requester.package,
                                         requester.version);
        if (url.isEmpty()) {
            refuseDownload(requester, QStringLiteral("the catalogue names no URL for this package and version"));
            return;
        }
        qDebug() << "UpdateService downloadRequest URL from the catalogue" << requester.package << url;
    }
    // StrictMode repairs nothing: a malformed URL becomes an invalid QUrl with an empty scheme. A
    // URL taken from the catalogue goes through the same scheme and host checks as one from the
    // request.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!UrlPolicy::hasAllowedScheme(parsed)) {
        refuseDownload(requester, QStringLiteral("only http and https URLs are fetched: ") + url);
        return;
    }
    if (UrlPolicy::isKnownHost(parsed, knownHosts())) {
        downloadAllowedUrl(requester, url);
        return;
    }
    // A host no upstream has named yet: the catalogue may be out of date, so ask again first.
    QStringList products = m_askedProducts.keys();
    // Adding the requested package also means that the list is never empty, so at least one query
    // runs and the request gets its answer.
    if (!products.contains(requester.package))
        products << requester.package;
    qDebug() << "UpdateService downloadRequest unknown host" << parsed.host() << "; refreshing the catalogue of"
             << products;
    // One counter shared by all the callbacks. With three products the first two bring it to 2 and
    // 1 and return; the third brings it to 0 and decides. It holds the full count before the first
    // query starts, since a query may finish inside queryUpstreams().
    auto remaining = std::make_shared<int>(products.size());
    for (const QString& product : products) {
        // A remembered product is asked about with its own last version; the request's version
        // serves only for a package not remembered yet.
        const QString buildVersion = m_askedProducts.value(product, requester.version);
        // The single results are ignored. A successful query has already updated the catalogue,
        // and the last callback looks at the hosts named there.
        queryUpstreams(product, buildVersion, [this, remaining, requester, url, parsed](bool, const QJsonObject&) {
            if (--*remaining > 0 || m_bShutDown)
                return;
            if (UrlPolicy::isKnownHost(parsed, knownHosts()))
                downloadAllowedUrl(requester, url);
            else
                refuseDownload(requester, QStringLiteral("no upstream names the host ") + parsed.host());
        });
    }
}

// To the updater a refusal looks like a failed download; the reason appears only in the log.
void UpdateService::refuseDownload(const Requester& requester, const QString& why)
{
    qDebug().noquote() << "UpdateService download refused" << requester.package << requester.version << ":" << why;
    send(ServiceMessage::downloadFinished(requester.package, false));
}

// Built anew at each call, because downloadRequest() asks once before and once after it refreshes
// the catalogue. The hosts of the upstreams come first, then those from stored answers, without
// repeats.
QStringList UpdateService::knownHosts() const
{
    QStringList hosts = UrlPolicy::hostsOf(m_settings.upstreams());
    for (const QString& host : m_catalogue.namedHosts()) {
        if (!hosts.contains(host))
            hosts << host;
    }
    return hosts;
}

void UpdateService::downloadAllowedUrl(const Requester& requester, const QString& url)
{
    // This name is the identity of a download. Two URLs can lead to the same name and would then
    // write the same file, so a second URL is refused while the first is running; the same URL
    // joins the running transfer.
    const QString fileName = UrlPolicy::cacheFileName(QUrl(url));
    if (fileName.isEmpty()) {
        refuseDownload(requester, QStringLiteral("the URL names no file: ") + url);
        return;
    }
    if (Transfer* running = m_transfers.value(fileName)) {
        if (running->url != url) {
            refuseDownload(requester, QStringLiteral("another URL is downloading into the same file ") + fileName);
            return;
        }
        // Requesters are equal when package and version both match, so a repeated request adds
        // nothing, while the same package at another version is a new entry.
        if (!running->requesters.contains(requester))
            running->requesters << requester;
        qDebug() << "UpdateService download joins the running download of" << fileName << requester.package;
        return;
    }
    // Reached only when no transfer owns this file name, so the check, which may delete the cached
    // file, doesn't get in the way of a running one.
    if (useCachedFile(requester, fileName))
        return;
    auto* transfer = new Transfer;
    transfer->url = url;
    transfer->fileName = fileName;
    transfer->candidates = UrlPolicy::candidates(m_settings.mirrors, url, fileName);
    transfer->requesters << requester;
    // Entered before the first job starts, so that a further request can join and stopRequest() or
    // shutdown() can find the transfer.
    m_transfers.insert(fileName, transfer);
    qDebug() << "UpdateService download starts" << requester.package << requester.version << fileName << "from"
             << transfer->candidates;
    startCandidate(transfer);
}

bool UpdateService::useCachedFile(const Requester& requester, const QString& fileName)
{
    // A package verified earlier is checked again (the key may have changed) and installed without a download.
    const QString path = pathInCache(fileName);
    if (!QFile::exists(path))
        return false;
    const QByteArray signature = readSmallFile(path + QLatin1String(ServiceConstants::kSignatureSuffix));
    QString why;
    const PackageVerification::Outcome outcome =
        PackageVerification::check(path, signature, m_settings.publicKey, m_settings.allowUnsigned, &why);
    // Both files go: the signature belongs to the rejected bytes and must not end up beside the
    // package downloaded next. Returning false makes the caller start that download.
    if (outcome == PackageVerification::Outcome::Refused) {
        qDebug().noquote() << "UpdateService cached file fails its check, downloading again" << fileName << ":" << why;
        QFile::remove(path);
        QFile::remove(path + QLatin1String(ServiceConstants::kSignatureSuffix));
        return false;
    }
    if (outcome == PackageVerification::Outcome::AcceptedUnsigned)
        qWarning().noquote() << "UpdateService installing an UNSIGNED package" << fileName << ":" << why;
    qDebug() << "UpdateService download already in the cache" << fileName;
    // The updater sees the end of a normal download: full progress, then success. Both messages go
    // out before enqueue(), so the result of the installation can't overtake them.
    send(ServiceMessage::progress(requester.package, 100));
    send(ServiceMessage::downloadFinished(requester.package, true));
    m_pInstaller->enqueue(requester.package, requester.version, path);
    return true;
}

void UpdateService::startCandidate(Transfer* transfer)
{
    // A new Transfer has candidate -1, so the first call takes source 0 and the call after a
    // failure takes source 1. transferFinished() calls again only while a source is left.
    ++transfer->candidate;
    const QString source = transfer->candidates.value(transfer->candidate);
    // Each job gets a single source, because even a complete download may fail verification, and
    // transferFinished() then has to move on to the next source itself.
    auto* job = new PackageDownload(QStringList{source}, cacheDir(), transfer->fileName, m_pNetwork, this);
    job->setMaxBytes(m_settings.maxPackageBytes);
    job->setStallTimeoutMs(m_settings.downloadStallMs);
    transfer->job = job;
    // Both lambdas hold the bare Transfer pointer. That works because transferFinished() and
    // dropJob() disconnect the job before the Transfer is deleted.
    connect(job, &PackageDownload::progress, this,
            [this, transfer](int percent) { transferProgress(transfer, percent); });
    connect(job, &PackageDownload::finished, this,
            [this, transfer](bool ok, const QString& error) { transferFinished(transfer, ok, error); });
    qDebug() << "UpdateService startCandidate" << transfer->fileName << source;
    job->start();
}

void UpdateService::transferProgress(Transfer* transfer, int percent)
{
    for (const QString& package : distinctPackages(transfer))
        send(ServiceMessage::progress(package, percent));
}

void UpdateService::transferFinished(Transfer* transfer, bool ok, const QString& error)
{
    // The job is still emitting the signal that led here, so it may only be deleted later. It
    // lives on until control is back in the event loop, which lets the code below read its part
    // file path and signature. Clearing transfer->job keeps dropJob() from touching it again.
    PackageDownload* job = transfer->job;
    transfer->job = nullptr;
    job->disconnect(this);
    job->deleteLater();
    const QString source = transfer->candidates.value(transfer->candidate);
    // With two candidates, index 0 gives 1 < 2 and another source can be tried; index 1 gives 2 <
    // 2, which is false, and a failure then ends the transfer.
    const bool moreSources = transfer->candidate + 1 < transfer->candidates.size();
    if (!ok) {
        qDebug().noquote() << "UpdateService download failed" << transfer->fileName << "from" << source << ":" << error;
        if (moreSources) {
            startCandidate(transfer);
            return;
        }
        endTransfer(transfer, false, QString());
        return;
    }
    // The file is checked under its part name and moves to its final name only after it was
    // accepted.
    const QString part = job->partFilePath();
    const QByteArray signature = job->signature();
    QString why;
    const PackageVerification::Outcome outcome =
        PackageVerification::check(part, signature, m_settings.publicKey, m_settings.allowUnsigned, &why);
    if (outcome == PackageVerification::Outcome::Refused) {
        qDebug().noquote() << "UpdateService download refused: verification failed" << transfer->fileName << "from"
                           << source << ":" << why << "; the file is deleted";
        // The next job works with the same folder and file name, so rejected bytes must not stay
        // behind for it to resume. After a failed download, in contrast, the part file isn't
        // removed here.
        QFile::remove(part);
        if (moreSources) {
            startCandidate(transfer);
            return;
        }
        endTransfer(transfer, false, QString());
        return;
    }
    if (outcome == PackageVerification::Outcome::AcceptedUnsigned)
        qWarning().noquote() << "UpdateService installing an UNSIGNED package" << transfer->fileName << "from" << source
                             << ":" << why;
    else
        qDebug() << "UpdateService signature verified" << transfer->fileName;
    const QString finalFile = pathInCache(transfer->fileName);
    const QString signatureFile = finalFile + QLatin1String(ServiceConstants::kSignatureSuffix);
    // QFile::rename() doesn't overwrite, so an older package has to go first. Its signature goes
    // as well, since it wouldn't match the new bytes and the new package may come without one.
    QFile::remove(finalFile);
    QFile::remove(signatureFile);
    if (!QFile::rename(part, finalFile)) {
        qDebug() << "UpdateService cannot rename" << part << "to" << finalFile;
        endTransfer(transfer, false, QString());
        return;
    }
    // Kept for useCachedFile(), which verifies the package again on a later request. QSaveFile
    // puts the file in place only at commit(), so a failed write leaves no half signature; the
    // download still counts as successful.
    if (!signature.isEmpty()) {
        QSaveFile file(signatureFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(signature) != signature.size() || !file.commit())
            qDebug() << "UpdateService cannot keep the signature" << signatureFile;
    }
    endTransfer(transfer, true, finalFile);
}

// Deletes the transfer, so callers must return without using it again. finalFile is read only on
// success.
void UpdateService::endTransfer(Transfer* transfer, bool success, const QString& finalFile)
{
    m_transfers.remove(transfer->fileName);
    qDebug() << "UpdateService download finished" << transfer->fileName << success;
    for (const QString& package : distinctPackages(transfer))
        send(ServiceMessage::downloadFinished(package, success));
    if (success) {
        // Here the version counts: a package waiting at versions 1 and 2 got one message above but
        // is queued twice, once for each version.
        QList<Requester> installs;
        for (const Requester& requester : transfer->requesters) {
            if (!installs.contains(requester))
                installs << requester;
        }
        for (const Requester& requester : installs)
            m_pInstaller->enqueue(requester.package, requester.version, finalFile);
    }
    delete transfer;
}

// The job is disconnected before abort(), because a finished() signal caused by the abort would
// enter transferFinished(), which could start the next source or delete the Transfer the caller
// still holds.
void UpdateService::dropJob(Transfer* transfer)
{
    if (!transfer->job)
        return;
    transfer->job->disconnect(this);
    transfer->job->abort();
    transfer->job->deleteLater();
    transfer->job = nullptr;
}

void UpdateService::stopRequest(const QJsonObject& property)
{
    QString url;
    QString package;
    stringField(property, "url", &url);
    stringField(property, "appname", &package);
    Transfer* found = nullptr;
    for (Transfer* transfer : qAsConst(m_transfers)) {
        // A URL that is given decides alone; the package name counts only when the URL is empty.
        // With url "" and appname "tools", the first transfer found with "tools" among its
        // requesters is taken.
        const bool byUrl = !url.isEmpty() && transfer->url == url;
        bool byName = false;
        for (const Requester& requester : transfer->requesters)
            byName = byName || (url.isEmpty() && requester.package == package);
        if (byUrl || byName) {
            found = transfer;
            break;
        }
    }
    // Nothing is sent back in this case.
    if (!found) {
        qDebug() << "UpdateService stopRequest no download to stop" << package << url;
        return;
    }
    QList<Requester> others;
    // Drops each entry of this package, whatever its version; the stop request carries none.
    for (const Requester& requester : found->requesters) {
        if (requester.package != package)
            others << requester;
    }
    if (!others.isEmpty()) {
        // Another updater still waits for this file.
        found->requesters = others;
        qDebug() << "UpdateService stopRequest" << package << "leaves the download of" << found->fileName;
    } else {
        qDebug() << "UpdateService stopRequest stops the download of" << found->fileName << "keeping its part file";
        m_transfers.remove(found->fileName);
        dropJob(found);
        delete found;
    }
    // Sent even when the download goes on for others: the message names only the package that gave
    // up, and the others get theirs from endTransfer().
    send(ServiceMessage::downloadFinished(package, false));
}

// ---- Installations ----

void UpdateService::installFinished(const QString& package, const QString& version, int result)
{
    Q_UNUSED(version)
    send(ServiceMessage::installFinish(package, result));
}

QString UpdateService::cacheDir() const
{
    return m_folder + QLatin1Char('/') + QLatin1String(ServiceConstants::kCacheDir);
}

// Joins without examining the name; callers pass the non-empty result of
// UrlPolicy::cacheFileName().
QString UpdateService::pathInCache(const QString& fileName) const
{
    return cacheDir() + QLatin1Char('/') + fileName;
}

// The messages name a package but no version, so a package waiting at two versions is listed once,
// in order of first request.
QStringList UpdateService::distinctPackages(const Transfer* transfer) const
{
    QStringList packages;
    for (const Requester& requester : transfer->requesters) {
        if (!packages.contains(requester.package))
            packages << requester.package;
    }
    return packages;
}
