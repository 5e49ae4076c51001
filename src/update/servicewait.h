#ifndef TAVIX_SERVICEWAIT_H
#define TAVIX_SERVICEWAIT_H

#include <QObject>

class QTimer;

// The one answer of the update service the page waits for, with a time limit, so that no run waits for
// ever on a service that took a request and never answers it. Starting a wait replaces the one before.
//
// Limits: the version answer 60 s from the request; a download 5 min without any report about the
// package under way; an installation 60 min from the end of its download. Each can be set for tests, by
// setLimitMs() or, for the whole program, by the environment variables TAVIX_VERSION_ANSWER_LIMIT_MS,
// TAVIX_DOWNLOAD_REPORT_LIMIT_MS and TAVIX_INSTALL_RESULT_LIMIT_MS (milliseconds, read once).
class ServiceWait : public QObject
{
    Q_OBJECT
public:
    enum class Kind
    {
        None,
        VersionAnswer,
        DownloadReport,
        InstallResult
    };
    Q_ENUM(Kind)

    static constexpr int kVersionAnswerLimitMs = 60 * 1000;
    static constexpr int kDownloadReportLimitMs = 5 * 60 * 1000;
    static constexpr int kInstallResultLimitMs = 60 * 60 * 1000;

    explicit ServiceWait(QObject* parent = nullptr);

    // Waits for this kind of answer from now on, for its full limit.
    void start(Kind kind);
    void stop();
    Kind awaited() const { return m_kind; }

    // The limit of a kind: the environment's value when it gives a positive number, else the default;
    // setLimitMs() overrides both (0 or less returns to them).
    static int limitMs(Kind kind);
    static void setLimitMs(Kind kind, int milliseconds);

signals:
    // The awaited answer did not come in time; nothing is awaited any more.
    void expired(ServiceWait::Kind kind);

private:
    void onTimeout();

    QTimer* m_pTimer = nullptr;
    Kind m_kind = Kind::None;
};

#endif // TAVIX_SERVICEWAIT_H
