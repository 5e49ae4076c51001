/*
 * Downloads a file from the first candidate URL that works, then its ".minisig" signature, driven
 * by the signals of one network reply at a time. startCandidate() calls request(), onMetaData()
 * judges the answer's head, onReadyRead() stores the body, and onReplyFinished() follows a
 * redirect, moves from the package to the signature stage or settles the candidate.
 * failCandidate() passes on to the next URL, and finish() ends the run. m_pReply is null once a
 * reply has been dropped, so the handlers test it again after any call that may drop it. Data
 * stays in a part file, from which a later request resumes.
 */
#include "packagedownload.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

namespace {

// Limits what a reply holds in memory; onReadyRead() has to keep emptying it for the transfer to
// go on.
const qint64 kReadBufferBytes = 256 * 1024;
const int kProgressIntervalMs = 100; // at most ten progress signals a second

// Applied to the candidates and to every redirect target, so a redirect cannot lead to another
// scheme such as file. A URL without a host is refused too.
bool isWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Other 3xx answers, such as 304, are treated as errors.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Gives 0 while no HTTP status has arrived, for example when the connection failed; callers use
// that to choose between "HTTP n" and the network error text.
int statusOf(QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

// Without a file name, the name is taken from the first candidate, and all candidates share it and
// so the same part file. A manager passed in is used as it is; otherwise one is created as a child
// of this object.
PackageDownload::PackageDownload(const QStringList& candidateUrls, const QString& cacheDir, const QString& fileName,
                                 QNetworkAccessManager* manager, QObject* parent)
    : QObject(parent)
    , m_candidates(candidateUrls)
    , m_cacheDir(cacheDir)
    , m_fileName(fileName.isEmpty() && !candidateUrls.isEmpty() ? fileNameOf(QUrl(candidateUrls.first())) : fileName)
    , m_pManager(manager ? manager : new QNetworkAccessManager(this))
    , m_pStallTimer(new QTimer(this))
    , m_pProgressTimer(new QTimer(this))
{
    m_pStallTimer->setSingleShot(true);
    connect(m_pStallTimer, &QTimer::timeout, this, &PackageDownload::onStalled);
    m_pProgressTimer->setSingleShot(true);
    // The default coarse timer may fire a few percent early or late, which matters at an interval
    // this short.
    m_pProgressTimer->setTimerType(Qt::PreciseTimer);
    connect(m_pProgressTimer, &QTimer::timeout, this, &PackageDownload::emitPendingProgress);
}

PackageDownload::~PackageDownload()
{
    dropReply();
}

// A finished package stays under this name too; nothing here renames it.
QString PackageDownload::partFilePath() const
{
    return m_cacheDir + QLatin1Char('/') + m_fileName + QStringLiteral(".part");
}

// Empty once every candidate has failed, as the index is then past the end of the list.
QString PackageDownload::url() const
{
    return m_candidates.value(m_candidateIndex);
}

// An empty result, also for a URL that ends in "/", makes startCandidate() refuse to store the
// download.
QString PackageDownload::fileNameOf(const QUrl& url)
{
    const QString name = url.fileName(QUrl::FullyDecoded);
    if (name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QChar(0)))
        return QString();
    return name;
}

// Changes just the path, so a query stays behind it: "a.zip?v=1" becomes "a.zip.minisig?v=1".
QUrl PackageDownload::signatureUrlOf(const QUrl& url)
{
    QUrl signatureUrl = url;
    // The path is handed over encoded, so a "%" of the package's name must not be encoded a second time.
    signatureUrl.setPath(url.path(QUrl::FullyEncoded) + QStringLiteral(".minisig"), QUrl::TolerantMode);
    return signatureUrl;
}

// Does nothing during a run. The part file of an earlier run is left alone, so that request() can
// resume it.
void PackageDownload::start()
{
    if (m_running)
        return;
    m_running = true;
    m_candidateIndex = 0;
    m_errors.clear();
    m_signature.clear();
    m_signatureError.clear();
    m_lastPercent = -1;
    m_pendingPercent = -1;
    m_progressClock.invalidate();
    // Started from the event loop, so that finished() never comes before start() has returned.
    QTimer::singleShot(0, this, [this]() {
        // abort() may have ended the run before this is called, and after abort() and a second
        // start() two such calls are queued; the later one then finds a reply and does nothing.
        if (m_running && !m_pReply)
            startCandidate();
    });
}

// Emits finished() before it returns. The part file is kept for a later start().
void PackageDownload::abort()
{
    if (!m_running)
        return;
    dropReply();
    m_partFile.close();
    finish(false, QStringLiteral("stopped"));
}

// Resets what belongs to one candidate. Past the end of the list, the run fails with the collected
// reasons of all candidates.
void PackageDownload::startCandidate()
{
    if (m_candidateIndex >= m_candidates.size()) {
        finish(false,
               m_errors.isEmpty() ? QStringLiteral("no URL to download from") : m_errors.join(QStringLiteral("; ")));
        return;
    }
    m_stage = Stage::Package;
    m_redirects = 0;
    m_withoutRange = false;
    m_complete = false;
    const QUrl url(m_candidates.at(m_candidateIndex));
    if (!isWebScheme(url)) {
        failCandidate(QStringLiteral("only http and https URLs are downloaded"));
        return;
    }
    // A "/" in the name would place the part file outside the cache folder's top level.
    if (m_fileName.isEmpty() || m_fileName.contains(QLatin1Char('/'))) {
        failCandidate(QStringLiteral("no file name to store the download under"));
        return;
    }
    if (!QDir().mkpath(m_cacheDir)) {
        failCandidate(QStringLiteral("cannot create %1").arg(m_cacheDir));
        return;
    }
    request(url);
}

// Serves the package, its signature, redirects and a repeated fetch without a range. The former
// reply is dropped first, so there is one current reply at most.
void PackageDownload::request(const QUrl& url)
{
    dropReply();
    m_currentUrl = url;
    m_headersSeen = false;
    m_accepted = false;
    QNetworkRequest request(url);
    // Redirects are followed by onReplyFinished(), which counts them and checks their scheme.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Accept-Encoding", "identity"); // the bytes as stored: ranges and signatures rely on it
    if (m_stage == Stage::Package) {
        const QFileInfo part(partFilePath());
        // The size on disk is the offset to resume from: with 1000 bytes stored, "bytes=1000-"
        // asks for everything after them. onMetaData() checks that the answer starts at this same
        // offset.
        m_received = part.exists() && !m_withoutRange ? part.size() : 0;
        if (m_received > 0)
            request.setRawHeader("Range", "bytes=" + QByteArray::number(m_received) + '-');
    } else {
        m_signatureBuffer.clear();
    }
    m_pReply = m_pManager->get(request);
    m_pReply->setReadBufferSize(kReadBufferBytes);
    connect(m_pReply, &QNetworkReply::metaDataChanged, this, &PackageDownload::onMetaData);
    connect(m_pReply, &QNetworkReply::readyRead, this, &PackageDownload::onReadyRead);
    connect(m_pReply, &QNetworkReply::finished, this, &PackageDownload::onReplyFinished);
    // Runs from the request on, so a connection that is never answered also times out.
    m_pStallTimer->start(m_stallTimeoutMs);
}

// Closes the file first, because its name must not be changed while it is open.
bool PackageDownload::openPartFile(bool truncate)
{
    m_partFile.close();
    m_partFile.setFileName(partFilePath());
    return m_partFile.open(truncate ? QIODevice::WriteOnly | QIODevice::Truncate
                                    : QIODevice::WriteOnly | QIODevice::Append);
}

// Judges the head once per reply. m_accepted stays false for redirects and errors, which keeps
// their bodies out of the part file.
void PackageDownload::onMetaData()
{
    if (!m_pReply || m_headersSeen)
        return;
    const int status = statusOf(m_pReply);
    if (status == 0)
        return; // not the answer's head yet
    m_headersSeen = true;
    m_pStallTimer->start(m_stallTimeoutMs);
    // -1 stands for an unknown length, as with a chunked answer.
    const qint64 length = m_pReply->header(QNetworkRequest::ContentLengthHeader).isValid()
                              ? m_pReply->header(QNetworkRequest::ContentLengthHeader).toLongLong()
                              : -1;

    if (m_stage == Stage::Signature) {
        if (status != 200)
            return;
        // An unknown length passes here; onReadyRead() then counts the bytes that arrive.
        if (length > kMaxSignatureBytes) {
            failCandidate(QStringLiteral("the signature at %1 is larger than %2 bytes")
                              .arg(m_currentUrl.toString())
                              .arg(kMaxSignatureBytes));
            return;
        }
        m_accepted = true;
        return;
    }

    const QByteArray contentRange = m_pReply->rawHeader("Content-Range");
    if (status == 206) {
        static const QRegularExpression form(QStringLiteral("^bytes (\\d+)-(\\d+)/(\\d+|\\*)$"));
        const QRegularExpressionMatch match = form.match(QString::fromLatin1(contentRange.trimmed()));
        // With 1000 bytes on disk, "bytes 1000-4999/5000" fits and sets the total to 5000. If the
        // total is "*", a Content-Length of 4000 gives 1000 + 4000 = 5000.
        if (!match.hasMatch() || match.captured(1).toLongLong() != m_received) {
            // Not the rest of what is on disk: fetch the whole file again.
            m_withoutRange = true;
            request(m_currentUrl);
            return;
        }
        m_total = match.captured(3) == QLatin1String("*") ? (length >= 0 ? m_received + length : -1)
                                                          : match.captured(3).toLongLong();
        if (!openPartFile(m_received == 0)) {
            failCandidate(QStringLiteral("cannot write %1: %2").arg(partFilePath(), m_partFile.errorString()));
            return;
        }
    } else if (status == 200) {
        // The server sends the whole file: the part file starts over.
        m_received = 0;
        m_total = length;
        if (!openPartFile(true)) {
            failCandidate(QStringLiteral("cannot write %1: %2").arg(partFilePath(), m_partFile.errorString()));
            return;
        }
    } else if (status == 416) {
        static const QRegularExpression form(QStringLiteral("^bytes \\*/(\\d+)$"));
        const QRegularExpressionMatch match = form.match(QString::fromLatin1(contentRange.trimmed()));
        if (match.hasMatch() && match.captured(1).toLongLong() == m_received && m_received > 0) {
            m_total = m_received;
            m_complete = true; // the part file already holds the whole file
        } else {
            m_withoutRange = true;
            request(m_currentUrl);
            return;
        }
    } else {
        return; // a redirect or an error, handled when the answer has ended
    }
    // A limit of 0 means no limit. The part file is removed as well, or the next candidate would
    // resume from it.
    if (m_maxBytes > 0 && m_total > m_maxBytes) {
        failCandidate(
            QStringLiteral("the file has %1 bytes, more than the %2 bytes allowed").arg(m_total).arg(m_maxBytes), true);
        return;
    }
    m_accepted = true;
    reportProgress();
}

// Also called by onReplyFinished() for the last bytes, so it must cope with an empty read.
void PackageDownload::onReadyRead()
{
    if (!m_pReply)
        return;
    m_pStallTimer->start(m_stallTimeoutMs);
    // May drop the reply, through a failure or a repeated fetch, hence the second test of
    // m_pReply.
    onMetaData();
    if (!m_pReply)
        return;
    // Read even when the body is thrown away, since a full read buffer would hold up the reply.
    const QByteArray data = m_pReply->readAll();
    if (!m_accepted || (m_stage == Stage::Package && m_complete))
        return; // the body of a redirect, an error or a 416
    if (m_stage == Stage::Signature) {
        m_signatureBuffer += data;
        if (m_signatureBuffer.size() > kMaxSignatureBytes) {
            failCandidate(QStringLiteral("the signature at %1 is larger than %2 bytes")
                              .arg(m_currentUrl.toString())
                              .arg(kMaxSignatureBytes));
        }
        return;
    }
    if (m_partFile.write(data) != data.size()) {
        failCandidate(QStringLiteral("cannot write %1: %2").arg(partFilePath(), m_partFile.errorString()));
        return;
    }
    m_received += data.size();
    // Covers answers that gave no total, or more data than they announced.
    if (m_maxBytes > 0 && m_received > m_maxBytes) {
        failCandidate(QStringLiteral("the file is larger than the %1 bytes allowed").arg(m_maxBytes), true);
        return;
    }
    reportProgress();
}

void PackageDownload::onReplyFinished()
{
    if (!m_pReply)
        return;
    onReadyRead(); // whatever is left, and the head of an answer without a body
    if (!m_pReply)
        return;
    m_pStallTimer->stop();
    // Taken now, while the reply is current; the calls below drop it.
    const int status = statusOf(m_pReply);
    const QNetworkReply::NetworkError error = m_pReply->error();
    const QString errorText = m_pReply->errorString();
    const QByteArray location = m_pReply->rawHeader("Location");

    if (isRedirect(status) && !location.isEmpty()) {
        if (++m_redirects > kMaxRedirects) {
            failCandidate(QStringLiteral("more than %1 redirects").arg(kMaxRedirects));
            return;
        }
        // A relative Location counts from the URL that answered, which after earlier redirects is
        // not the candidate's.
        const QUrl target = m_currentUrl.resolved(QUrl::fromEncoded(location));
        if (!isWebScheme(target)) {
            failCandidate(QStringLiteral("redirected to %1, which is not an http or https URL").arg(target.toString()));
            return;
        }
        request(target);
        return;
    }

    if (m_stage == Stage::Signature) {
        if (m_accepted && error == QNetworkReply::NoError) {
            m_signature = m_signatureBuffer;
            succeedCandidate();
        } else if (status == 404 || status == 410) {
            // A missing signature does not fail the download: finished() reports success,
            // m_signature stays empty and m_signatureError holds the reason.
            m_signatureError = QStringLiteral("no signature at %1").arg(m_currentUrl.toString());
            succeedCandidate();
        } else {
            // Other failures move on to the next candidate while the complete part file stays. If
            // that server has the same file, it can answer the range request with 416, and the run
            // goes straight to its signature.
            failCandidate(
                QStringLiteral("cannot fetch the signature %1: %2")
                    .arg(m_currentUrl.toString(), status ? QStringLiteral("HTTP %1").arg(status) : errorText));
        }
        return;
    }

    if (!m_complete) {
        if (!m_accepted) {
            failCandidate(status ? QStringLiteral("HTTP %1").arg(status) : errorText);
            return;
        }
        // Closed before the outcome is judged. A broken or short transfer leaves the part file in
        // place, so the next request can continue it.
        m_partFile.close();
        if (error != QNetworkReply::NoError) {
            failCandidate(QStringLiteral("%1 after %2 bytes").arg(errorText).arg(m_received));
            return;
        }
        if (m_total >= 0 && m_received != m_total) {
            failCandidate(QStringLiteral("the connection ended after %1 of %2 bytes").arg(m_received).arg(m_total));
            return;
        }
    }
    // Fills in the total where the server gave none. The signature is looked up beside the
    // candidate's own URL, not beside a redirect's target, and gets a redirect count of its own.
    m_total = m_received;
    m_stage = Stage::Signature;
    m_redirects = 0;
    request(signatureUrlOf(QUrl(m_candidates.at(m_candidateIndex))));
}

// The timer restarts with each piece of data, so it limits silence and not the length of the
// download. 1500 ms reads as "1.5 s".
void PackageDownload::onStalled()
{
    failCandidate(QStringLiteral("nothing received for %1 s").arg(m_stallTimeoutMs / 1000.0));
}

// Starts the next candidate, or emits finished(), before it returns. Callers must therefore return
// at once: the reply, stage and index no longer belong to the failed one.
void PackageDownload::failCandidate(const QString& error, bool removePartFile)
{
    dropReply();
    m_partFile.close();
    if (removePartFile)
        QFile::remove(partFilePath());
    m_errors.append(QStringLiteral("%1: %2").arg(m_candidates.value(m_candidateIndex), error));
    ++m_candidateIndex;
    startCandidate();
}

void PackageDownload::succeedCandidate()
{
    dropReply();
    m_partFile.close();
    m_pProgressTimer->stop();
    // Guarantees a final 100 before finished(), even if the total was unknown or the last value
    // was still waiting for its timer.
    if (m_lastPercent != 100) {
        m_lastPercent = 100;
        emit progress(100);
    }
    finish(true, QString());
}

// The state is settled before the signal, so a slot connected to finished() may call start()
// again.
void PackageDownload::finish(bool ok, const QString& error)
{
    m_running = false;
    m_pStallTimer->stop();
    m_pProgressTimer->stop();
    m_pendingPercent = -1;
    m_partFile.close();
    emit finished(ok, error);
}

// The reply is detached first, so that the signals abort() causes no longer reach this object. The
// queued call has the reply as its context and uses nothing of this object, which may be gone by
// then.
void PackageDownload::dropReply()
{
    m_pStallTimer->stop();
    if (!m_pReply)
        return;
    QNetworkReply* reply = m_pReply;
    m_pReply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    // Not aborted inside one of its own signals, which the reply does not support.
    QTimer::singleShot(0, reply, [reply]() {
        reply->abort();
        reply->deleteLater();
    });
}

// Sends a percentage at once if the last signal is old enough, otherwise keeps the newest value
// for the timer. Without a known total nothing is sent.
void PackageDownload::reportProgress(bool force)
{
    if (m_total <= 0)
        return;
    // 1500 of 5000 bytes give 30; the bounds hold the value within 0 to 100 if more arrives than
    // announced.
    const int percent = int(qBound<qint64>(0, m_received * 100 / m_total, 100));
    if (percent == m_lastPercent && m_pendingPercent < 0)
        return;
    if (force || !m_progressClock.isValid() || m_progressClock.elapsed() >= kProgressIntervalMs) {
        m_pProgressTimer->stop();
        m_pendingPercent = -1;
        if (percent != m_lastPercent) {
            m_lastPercent = percent;
            m_progressClock.restart();
            emit progress(percent);
        }
        return;
    }
    m_pendingPercent = percent;
    // Waits for the rest of the interval: 40 ms after the last signal, the timer is set to 60 ms.
    // A running timer is left alone and will send whatever value is newest then.
    if (!m_pProgressTimer->isActive())
        m_pProgressTimer->start(int(kProgressIntervalMs - m_progressClock.elapsed()));
}

// Sends the newest waiting value; those it replaced are never emitted.
void PackageDownload::emitPendingProgress()
{
    if (m_pendingPercent < 0 || m_pendingPercent == m_lastPercent) {
        m_pendingPercent = -1;
        return;
    }
    m_lastPercent = m_pendingPercent;
    m_pendingPercent = -1;
    m_progressClock.restart();
    emit progress(m_lastPercent);
}
