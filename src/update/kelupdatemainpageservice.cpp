// The page's conversation with the update service: the requests it sends, the reports it follows, the
// version decision it applies and the download and installation sequence.
#include "update/kelupdatemainpage.h"

#include "ipc/kelipc.h"
#include "ui/kelstopdownloadwidget.h"
#include "update/installedversions.h"
#include "ipc/ipcmessagecodec.h"
#include "update/kelupdatedata.h"
#include "update/servicerequests.h"
#include "update/servicewait.h"
#include "update/versiondecision.h"

#include <QDebug>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>

namespace {

// The package name of a progress or download report sits inside its "msg" object. A report without
// that object or field gives an empty string, since the JSON conversions fall back to empty values
// instead of failing.
QString nameInMsg(const QJsonObject& answer)
{
    return answer.value(QLatin1String("msg")).toObject().value(QLatin1String("customField_1")).toString();
}

// The progress bar never shows less than this once a download has made progress.
const int kSmallestProgressShown = 4;

} // namespace

// ---- Requests ----

void KelUpdateMainPage::sendMsgToServer(int type)
{
    // The single dispatch point for IpcMessageType values. Each branch builds and sends its
    // message before returning; a number that is not in the enum, such as 2, sends nothing.
    qDebug() << "KelUpdateMainPage sendMsgToServer" << m_pUpdateData->launchValue(QStringLiteral("productmodel"));
    switch (type) {
    case IPC_DOWNLOAD_MAIN:
        qDebug() << "KelUpdateMainPage sendMsgToServer IPC_DOWNLOAD_MAIN";
        downloadToServer();
        break;
    case IPC_STOPDOWNLOAD:
        qDebug() << "KelUpdateMainPage sendMsgToServer IPC_STOPDOWNLOAD";
        stopDownloadToServer();
        break;
    case IPC_DOWNLOAD_REFERENCE:
        qDebug() << "KelUpdateMainPage sendMsgToServer IPC_DOWNLOAD_REFERENCE";
        downloadReferenceToServer();
        break;
    case IPC_STOPDOWNLOAD_REFERENCE:
        qDebug() << "KelUpdateMainPage sendMsgToServer IPC_STOPDOWNLOAD_REFERENCE";
        stopDownloadReferenceToServer();
        break;
    case ICP_CHECK_VERSION:
        qDebug() << "KelUpdateMainPage sendMsgToServer ICP_CHECK_VERSION";
        checkVersionToServer();
        break;
    default:
        break;
    }
}

void KelUpdateMainPage::checkVersionFromInternet()
{
    qDebug() << "KelUpdateMainPage checkVersionFromInternet";
    sendMsgToServer(ICP_CHECK_VERSION);
}

// Asks the service for the newest version and then starts the time limit, so the wait counts from
// the moment the request was handed over. The answer comes back through slotReceiveIPCMsg() to
// receiveVersionFromServer(), which ends the wait.
void KelUpdateMainPage::checkVersionToServer()
{
    const QJsonObject message =
        ServiceRequests::checkVersion(m_pUpdateData->launchValue(QStringLiteral("productmodel")),
                                      m_pUpdateData->launchValue(QStringLiteral("curversion")));
    qDebug() << "KelUpdateMainPage checkVersionToServer" << message;
    sendToServer(message);
    m_pServiceWait->start(ServiceWait::Kind::VersionAnswer);
}

void KelUpdateMainPage::downloadToServer()
{
    const QJsonObject message =
        ServiceRequests::downloadMain(m_pUpdateData->packageInfo(), m_pUpdateData->referenceData());
    qDebug() << "KelUpdateMainPage downloadToServer" << message;
    // Name and flag are set before the message leaves, because the report handlers compare both
    // and drop whatever does not match. A report handled right after sending is then already
    // recognised.
    m_sCurAppName = m_pUpdateData->packageValue(QStringLiteral("appname"));
    m_bPackageUnderWay = true;
    sendToServer(message);
    m_pServiceWait->start(ServiceWait::Kind::DownloadReport);
}

// Requests the first pending reference package. With nothing pending it returns before touching
// the current name, the flag or the running wait.
void KelUpdateMainPage::downloadReferenceToServer()
{
    QJsonObject entry;
    if (!ServiceRequests::firstPending(m_pUpdateData->pendingReferences(), &entry))
        return;
    const QJsonObject message = ServiceRequests::downloadReference(entry);
    qDebug() << "-----downloadReferenceToServer" << message;
    // The name comes from the entry's "appname", but stopDownloadReferenceToServer() later uses it
    // as a key into the pending map. Map key and "appname" of an entry therefore have to be equal.
    m_sCurAppName = entry.value(QLatin1String("appname")).toString();
    m_bPackageUnderWay = true;
    sendToServer(message);
    m_pServiceWait->start(ServiceWait::Kind::DownloadReport);
}

// Only sends the stop request, built from the stored main package. The current name, the under-way
// flag and the running wait stay as they are.
void KelUpdateMainPage::stopDownloadToServer()
{
    const QJsonObject message = ServiceRequests::stop(m_pUpdateData->packageValue(QStringLiteral("url")),
                                                      m_pUpdateData->packageValue(QStringLiteral("appname")));
    qDebug() << "KelUpdateMainPage stopDownloadToServer" << message;
    sendToServer(message);
}

// Stops the reference package whose name was stored when its download was requested, not simply
// the first one pending. Nothing is sent when the map is empty.
void KelUpdateMainPage::stopDownloadReferenceToServer()
{
    const QMap<QString, QJsonObject> pending = m_pUpdateData->pendingReferences();
    if (pending.isEmpty())
        return;
    sendToServer(ServiceRequests::stopReference(pending, m_sCurAppName));
}

void KelUpdateMainPage::sendToServer(const QJsonObject& message)
{
    m_pIPC->sentInfo(IpcMessageCodec::encode(message));
}

// ---- Receiving ----

void KelUpdateMainPage::slotReceiveIPCMsg(QString sReceiveMsg)
{
    // Text that cannot be decoded is dropped here without changing any state. After that the event
    // id alone picks the handler, by exact comparison, and an unknown id is ignored.
    QJsonObject message;
    QString jsonText;
    if (!IpcMessageCodec::decode(sReceiveMsg, &message, &jsonText))
        return;
    const QString eventId = message.value(QLatin1String("eventid")).toString();
    qDebug() << "KelUpdateMainPage slotReceiveIPCMsg" << eventId << jsonText;
    if (eventId == QLatin1String("ID_Server_Progress"))
        downloadProgressFromServer(message);
    else if (eventId == QLatin1String("ID_Server_Finished"))
        downloadFinishFromServer(message);
    else if (eventId == QLatin1String("ID_Install_Finish"))
        installFinishFromServer(message);
    else if (eventId == QLatin1String("ID_Check_Finish"))
        receiveVersionFromServer(message);
}

// ---- Version decision ----

namespace {

// Gathers the launch values that both decision paths need. The braces fill the result by position,
// so the order product model, current version, registry version must follow the order of the
// fields in Launch.
VersionDecision::Launch launchOf(const KelUpdateData& data)
{
    return {data.launchValue(QStringLiteral("productmodel")), data.launchValue(QStringLiteral("curversion")),
            data.launchValue(QStringLiteral("regeditversion"))};
}

} // namespace

void KelUpdateMainPage::receiveVersionFromServer(QJsonObject answer)
{
    qDebug() << "KelUpdateMainPage receiveVersionFromServer" << answer;
    // Before the run has started there is no window to show an answer in (and no product to match it with).
    if (!m_pStackedWidget)
        return;
    // The decision is computed before any state changes. Passing m_bNeedUI in means that the
    // outcome already accounts for a silent run, so applyVersionOutcome() need not ask again.
    const VersionDecision::Result decision =
        VersionDecision::decideServiceAnswer(answer, launchOf(*m_pUpdateData), installedVersions, m_bNeedUI);
    // A dropped answer leaves the wait running and the stored package untouched, so a later answer
    // can still be accepted within the same time limit.
    if (decision.outcome == VersionDecision::Outcome::Dropped)
        return;
    // Only a wait for a version answer may end here. If the page is already waiting for a download
    // or an installation, a late version answer must not cancel that limit.
    if (m_pServiceWait->awaited() == ServiceWait::Kind::VersionAnswer)
        m_pServiceWait->stop();

    setCloseEnabled(true);
    m_pSearchMovie->stop();
    qDebug() << "receiveVersionFromServer"
             << "local version" << decision.localVersion << "server version" << decision.serverVersion << "displayname"
             << decision.displayName;
    // The package and the pending references must be stored before the outcome is applied:
    // DownloadNow leads straight into downloadApp(), which reads both to choose and build its
    // request.
    m_pUpdateData->setServerVersionInfo(decision.package);
    // The decision has read the installed-version marks of this reference list already.
    m_pUpdateData->setPendingReferences(decision.pendingReferences);
    if (decision.serverVersion != decision.localVersion) {
        qDebug() << "receiveVersionFromServer"
                 << "regeditversion" << m_pUpdateData->launchValue(QStringLiteral("regeditversion"))
                 << decision.installed;
    }
    applyVersionOutcome(decision.outcome);
}

// Takes the result of the Internet check. It is stored first because the decision reads the
// package and the reference list back from m_pUpdateData, not from jsonObj; from there the outcome
// takes the same path as a service answer.
void KelUpdateMainPage::slotVersionCheckResult(QJsonObject jsonObj)
{
    m_pUpdateData->setInternetVersionInfo(jsonObj);
    const VersionDecision::Result decision =
        VersionDecision::decideInternetResult(m_pUpdateData->packageInfo(), m_pUpdateData->referenceList(),
                                              launchOf(*m_pUpdateData), installedVersions, m_bNeedUI);
    // The decision has read the installed-version marks of the stored reference list already.
    m_pUpdateData->setPendingReferences(decision.pendingReferences);
    m_pSearchMovie->stop();
    applyVersionOutcome(decision.outcome);
}

// Replaces the pending set with those entries of the list that the installed versions leave to be
// done. It sends nothing; the next downloadApp() picks the set up.
void KelUpdateMainPage::checkReferencePackages(QJsonArray list)
{
    m_pUpdateData->setPendingReferences(VersionDecision::pendingReferences(list, installedVersions));
}

// Turns a decision into the next state of the run. The switch has no default, so a compiler that
// checks enum switches can point out an outcome added later without a case.
void KelUpdateMainPage::applyVersionOutcome(VersionDecision::Outcome outcome)
{
    switch (outcome) {
    case VersionDecision::Outcome::Dropped:
        break;
    case VersionDecision::Outcome::NetworkError:
        showNetErrorFrame();
        break;
    case VersionDecision::Outcome::UpToDate:
        showNewestFrame(true);
        break;
    case VersionDecision::Outcome::InstalledAfterRestart:
        showNewestFrame(false);
        break;
    case VersionDecision::Outcome::NewVersion:
        showFindNewFrame();
        break;
    case VersionDecision::Outcome::DownloadNow:
        downloadApp();
        break;
    case VersionDecision::Outcome::EndRun:
        closeWindow();
        break;
    }
}

// ---- Download and installation ----

void KelUpdateMainPage::slotClickedDownloadNow(bool flag)
{
    Q_UNUSED(flag)
    setProgress(0);
    downloadApp();
}

// Starts one package and is called again after each reference package that installs, so the main
// package comes last. With references A and B pending, the calls request A, then B, and then, with
// the map empty, the main package.
void KelUpdateMainPage::downloadApp()
{
    qDebug() << "KelUpdateMainPage downloadApp";
    m_bDownloading = true;
    if (m_pUpdateData->pendingReferences().isEmpty()) {
        // Remembered until the installation report arrives, where it decides between ending the
        // run and going on to the next package.
        m_bMainAppUpdate = true;
        sendMsgToServer(IPC_DOWNLOAD_MAIN);
        showDowndingFrame(true);
    } else {
        m_bMainAppUpdate = false;
        sendMsgToServer(IPC_DOWNLOAD_REFERENCE);
        showDowndingFrame(false);
    }
}

void KelUpdateMainPage::downloadProgressFromServer(QJsonObject answer)
{
    const QString name = nameInMsg(answer);
    qDebug() << "KelUpdateMainPage downloadProgressFromServer"
             << "CurAppName" << m_sCurAppName << "progress appname" << name;
    // Reports count only for the package under way. One about an earlier package, or one that
    // comes after the wait has run out, changes neither the display nor the time limit.
    if (!m_bPackageUnderWay || name != m_sCurAppName)
        return;
    // Each matching report gives the service the full limit again, even one with progress 0 that
    // showProgressValue() does not display. A slow download thus fails only after a silence, not
    // because of its total length.
    m_pServiceWait->start(ServiceWait::Kind::DownloadReport);
    showProgressValue(answer.value(QLatin1String("msg")).toObject(), answer.value(QLatin1String("progess")).toInt(0),
                      answer.value(QLatin1String("tpye")).toString());
}

// Label and bar may differ on purpose. With a bar maximum of 100, progress 2 shows "2%" and a bar
// at 4, and progress 120 shows "120%" and a bar at 100. The inner qMax keeps the upper bound from
// falling below the lower one, which qBound requires. Zero or less leaves both as they were.
void KelUpdateMainPage::showProgressValue(QJsonObject msg, int progress, QString type)
{
    Q_UNUSED(msg)
    Q_UNUSED(type)
    qDebug() << "KelUpdateMainPage progress value" << progress;
    if (progress <= 0)
        return;
    m_pPercentLabel->setText(QStringLiteral("%1%").arg(progress));
    // The text shows what the service said; the bar cannot go past its end (a value beyond its range would
    // be ignored and leave the bar where it was).
    m_pProgressBar->setValue(
        qBound(kSmallestProgressShown, progress, qMax(kSmallestProgressShown, m_pProgressBar->maximum())));
    m_pProgressBar->update();
}

void KelUpdateMainPage::downloadFinishFromServer(QJsonObject answer)
{
    qDebug() << "KelUpdateMainPage downloadFinishFromServer";
    if (!m_bPackageUnderWay || nameInMsg(answer) != m_sCurAppName)
        return;
    qDebug() << "KelUpdateMainPage downloadFinishFromServer" << m_sCurAppName;
    m_bDownloading = false;
    // A missing or non-boolean "result" counts as a failed download.
    const bool downloaded = answer.value(QLatin1String("result")).toBool(false);
    // A finished download is followed by its installation, so the wait changes to the
    // installation's longer limit. The under-way flag stays set, as installFinishFromServer()
    // would otherwise ignore the result.
    if (downloaded)
        m_pServiceWait->start(ServiceWait::Kind::InstallResult);
    else
        m_pServiceWait->stop();
    downloadFinished(downloaded, answer.value(QLatin1String("msg")).toObject());
}

// Common end of a download, reached from the service's report and from an expired wait. Success
// moves on to the installing frame; failure shows the failed frame and, in a silent run, closes
// the window.
void KelUpdateMainPage::downloadFinished(bool success, QJsonObject msg)
{
    Q_UNUSED(msg)
    qDebug() << "KelUpdateMainPage::downloadFinished" << success;
    if (m_pStopDownloadWidget) {
        KelStopDownloadWidget* const box = m_pStopDownloadWidget;
        // The member is cleared before the delete, so code that runs during the destruction finds
        // null and not a pointer to a dying widget.
        m_pStopDownloadWidget = nullptr;
        delete box;
    }
    if (success) {
        m_pPercentLabel->setText(QStringLiteral("%1%").arg(100));
        m_pProgressBar->setValue(100);
        // repaint() draws at once instead of waiting for the event loop, so the label can show
        // 100% before the frame changes.
        m_pPercentLabel->repaint();
        showInstallingFrame(m_bMainAppUpdate);
        return;
    }
    showDownloadFailedFrame();
    if (!m_bNeedUI)
        closeWindow();
}

void KelUpdateMainPage::installFinishFromServer(QJsonObject answer)
{
    qDebug() << "KelUpdateMainPage installFinishFromServer";
    // Unlike the progress and download reports, this one carries its package name at the top
    // level, so nameInMsg() does not apply.
    const QString name = answer.value(QLatin1String("appname")).toString();
    qDebug() << "KelUpdateMainPage installFinishFromServer"
             << "sCurAppName" << m_sCurAppName << "sAppName from server" << name << "mainApp update"
             << m_bMainAppUpdate;
    if (!m_bPackageUnderWay || name != m_sCurAppName)
        return;
    const bool succeeded = IpcMessageCodec::installSucceeded(answer);
    m_pServiceWait->stop();
    // The package is over, whatever its result. The flag is cleared before the branches because
    // downloadApp() at the end sets it again for the next package.
    m_bPackageUnderWay = false;
    m_bDownloading = false;
    setCloseEnabled(true);
    // A failure ends the sequence here: the reference stays in the pending set and no further
    // package is requested.
    if (!succeeded) {
        showInstallFailedFrame();
        if (!m_bNeedUI)
            closeWindow();
        return;
    }
    if (m_bMainAppUpdate) {
        m_bMainAppUpdate = false;
        showInstallSucessFrame();
        if (!m_bNeedUI)
            closeWindow();
        return;
    }
    // The installed reference has to leave the pending set before downloadApp() runs, or the same
    // package would be requested again.
    m_pUpdateData->removePendingReference(m_sCurAppName);
    downloadApp();
}

// ---- Answers that never came ----

void KelUpdateMainPage::serviceAnswerMissing(int kind)
{
    // The kind arrives as an int because the page's header only forward-declares ServiceWait and
    // cannot name its nested enum. The wait itself has already been reset when this runs.
    switch (static_cast<ServiceWait::Kind>(kind)) {
    case ServiceWait::Kind::VersionAnswer:
        // As a failed check: the network-error frame, or the end of a silent run.
        qDebug() << "KelUpdateMainPage no version answer from the service in time";
        setCloseEnabled(true);
        if (m_pSearchMovie)
            m_pSearchMovie->stop();
        if (m_bNeedUI)
            showNetErrorFrame();
        else
            closeWindow();
        break;
    case ServiceWait::Kind::DownloadReport:
        // As a failed download (a retry starts the package anew); later reports about it are not read.
        qDebug() << "KelUpdateMainPage no download report from the service in time" << m_sCurAppName;
        m_bPackageUnderWay = false;
        m_bDownloading = false;
        // An empty message is enough, as downloadFinished() does not read it. Going through that
        // method also removes an open stop-download box.
        downloadFinished(false, QJsonObject());
        break;
    case ServiceWait::Kind::InstallResult:
        qDebug() << "KelUpdateMainPage no installation result from the service in time" << m_sCurAppName;
        // With the flag cleared, an installation result that still arrives later is ignored and
        // cannot replace the failed frame.
        m_bPackageUnderWay = false;
        m_bDownloading = false;
        setCloseEnabled(true);
        showInstallFailedFrame();
        if (!m_bNeedUI)
            closeWindow();
        break;
    case ServiceWait::Kind::None:
        break;
    }
}
