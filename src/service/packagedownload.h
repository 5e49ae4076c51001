#ifndef TAVIX_PACKAGEDOWNLOAD_H
#define TAVIX_PACKAGEDOWNLOAD_H

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// One package download. start() fetches the first candidate URL into <cacheDir>/<fileName>.part, resuming with
// "Range: bytes=<size>-" when the part file exists (206 appends, 200 starts over, 416 with a complete part file
// is done), following at most five redirects to http or https URLs, and then fetches <url>.minisig into memory.
// A candidate that fails (an HTTP error, a stall, a cut connection) gives way to the next one. The data goes
// to disk as it arrives. abort() stops and keeps the part file for a later start().
// progress(percent) comes at each whole-percent change, at most ten times a second; finished() exactly once per
// start(). On success partFilePath() holds the whole file and signature() the signature text (empty when the
// server has none: signatureError() says so); the caller verifies and gives the file its final name.
class PackageDownload : public QObject
{
    Q_OBJECT
public:
    static const int kDefaultStallTimeoutMs = 60000;
    static const int kMaxRedirects = 5;
    static const int kMaxSignatureBytes = 64 * 1024;

    // Without a manager the download makes its own.
    PackageDownload(const QStringList& candidateUrls, const QString& cacheDir, const QString& fileName,
                    QNetworkAccessManager* manager = nullptr, QObject* parent = nullptr);
    ~PackageDownload() override;

    void setMaxBytes(qint64 maxBytes) { m_maxBytes = maxBytes; } // 0: no limit
    void setStallTimeoutMs(int milliseconds) { m_stallTimeoutMs = milliseconds; }

    QStringList candidateUrls() const { return m_candidates; }
    QString fileName() const { return m_fileName; }
    QString partFilePath() const;
    QByteArray signature() const { return m_signature; }
    QString signatureError() const { return m_signatureError; }
    QString url() const; // the candidate being fetched, or the one that succeeded
    bool isRunning() const { return m_running; }
    qint64 bytesReceived() const { return m_received; } // the part file's size
    qint64 bytesTotal() const { return m_total; }       // -1 while unknown

    // The last path segment of a URL ("" when it has none).
    static QString fileNameOf(const QUrl& url);
    // The signature's URL: ".minisig" added to the path (a query stays where it is).
    static QUrl signatureUrlOf(const QUrl& url);

public slots:
    void start();
    void abort();

signals:
    void progress(int percent);
    void finished(bool ok, const QString& error);

private:
    enum class Stage
    {
        Package,
        Signature
    };

    void startCandidate();
    void request(const QUrl& url);
    void onMetaData();
    void onReadyRead();
    void onReplyFinished();
    void onStalled();
    void failCandidate(const QString& error, bool removePartFile = false);
    void succeedCandidate();
    void finish(bool ok, const QString& error);
    void dropReply();
    bool openPartFile(bool truncate);
    void reportProgress(bool force = false);
    void emitPendingProgress();

    QStringList m_candidates;
    QString m_cacheDir;
    QString m_fileName;
    QNetworkAccessManager* m_pManager = nullptr;
    QPointer<QNetworkReply> m_pReply;
    QTimer* m_pStallTimer = nullptr;
    QTimer* m_pProgressTimer = nullptr;
    QFile m_partFile;

    qint64 m_maxBytes = 0;
    int m_stallTimeoutMs = kDefaultStallTimeoutMs;

    bool m_running = false;
    Stage m_stage = Stage::Package;
    int m_candidateIndex = 0;
    int m_redirects = 0;
    bool m_headersSeen = false;
    bool m_accepted = false;     // the current reply's status and size are known and accepted
    bool m_withoutRange = false; // the part file is to be fetched again from its start
    bool m_complete = false;     // 416 on a complete part file
    QUrl m_currentUrl;
    QStringList m_errors;
    qint64 m_received = 0;
    qint64 m_total = -1;
    QByteArray m_signature;
    QByteArray m_signatureBuffer;
    QString m_signatureError;

    int m_lastPercent = -1;
    int m_pendingPercent = -1;
    QElapsedTimer m_progressClock;
};

#endif // TAVIX_PACKAGEDOWNLOAD_H
