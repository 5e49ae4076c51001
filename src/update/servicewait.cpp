/*
 * Runs one single-shot timer for the answer being awaited and reports its expiry by a signal.
 * start() records the kind and looks up its limit, where an override set in the program comes
 * before the environment and the built-in default. The limits are shared by all instances, while
 * the timer and the awaited kind belong to each one.
 */
#include "update/servicewait.h"

#include <QTimer>
#include <QtGlobal>

#include <atomic>

namespace {

struct Limit
{
    const char* variable;
    int defaultMs;
    // Zero means no override.
    std::atomic<int> overrideMs{0};
};

// The order is fixed: limitOf() and configuredMs() both address these entries by index.
Limit g_limits[] = {
    {"TAVIX_VERSION_ANSWER_LIMIT_MS", ServiceWait::kVersionAnswerLimitMs},
    {"TAVIX_DOWNLOAD_REPORT_LIMIT_MS", ServiceWait::kDownloadReportLimitMs},
    {"TAVIX_INSTALL_RESULT_LIMIT_MS", ServiceWait::kInstallResultLimitMs},
};

Limit* limitOf(ServiceWait::Kind kind)
{
    switch (kind) {
    case ServiceWait::Kind::VersionAnswer:
        return &g_limits[0];
    case ServiceWait::Kind::DownloadReport:
        return &g_limits[1];
    case ServiceWait::Kind::InstallResult:
        return &g_limits[2];
    case ServiceWait::Kind::None:
        break;
    }
    return nullptr;
}

// The environment's limit, read once per kind.
int environmentMs(const Limit& limit)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(limit.variable, &ok);
    return ok && value > 0 ? value : limit.defaultMs;
}

int configuredMs(ServiceWait::Kind kind)
{
    // A function-local static is filled on the first call only, so later changes to the
    // environment have no effect.
    static const int fromEnvironment[] = {environmentMs(g_limits[0]), environmentMs(g_limits[1]),
                                          environmentMs(g_limits[2])};
    const Limit* limit = limitOf(kind);
    return limit ? fromEnvironment[limit - g_limits] : 0;
}

} // namespace

ServiceWait::ServiceWait(QObject* parent) : QObject(parent)
{
    m_pTimer = new QTimer(this);
    m_pTimer->setSingleShot(true);
    connect(m_pTimer, &QTimer::timeout, this, &ServiceWait::onTimeout);
}

void ServiceWait::start(Kind kind)
{
    if (kind == Kind::None) {
        stop();
        return;
    }
    m_kind = kind;
    // Starting a running timer restarts it with the new limit.
    m_pTimer->start(limitMs(kind));
}

void ServiceWait::stop()
{
    m_kind = Kind::None;
    m_pTimer->stop();
}

int ServiceWait::limitMs(Kind kind)
{
    const Limit* limit = limitOf(kind);
    if (!limit)
        return 0;
    const int overridden = limit->overrideMs.load();
    return overridden > 0 ? overridden : configuredMs(kind);
}

void ServiceWait::setLimitMs(Kind kind, int milliseconds)
{
    if (Limit* limit = limitOf(kind))
        limit->overrideMs.store(milliseconds > 0 ? milliseconds : 0);
}

void ServiceWait::onTimeout()
{
    // The kind is cleared before the signal, so a slot that starts a new wait does not have it
    // wiped afterwards.
    const Kind kind = m_kind;
    m_kind = Kind::None;
    if (kind != Kind::None)
        emit expired(kind);
}
