/*
 * Runs the update window: it collects the launch data, starts the version check and switches
 * between the pages of one stacked widget. setNetWorkManager() has to come before setParam(),
 * which builds the window and starts the reachability check if a wide-area manager is known. The
 * answer arrives in slotResultNetWorkCheck(), which picks one of two version checks. The
 * show...Frame() methods select and fill a page and finish in showPageWindow(), where m_bNeedUI
 * decides whether the window appears. closeWindow() ends the run and sets m_bClosing, which
 * closeEvent() needs to let the window go.
 */
#include "update/kelupdatemainpage.h"

#include "cloud/ikelsoftwareupdate.h"
#include "ipc/kelipc.h"
#include "network/ikelnetworkmanager.h"
#include "network/ikelwideareanetmanager.h"
#include "ui/kelstopdownloadwidget.h"
#include "update/kelupdatedata.h"
#include "update/servicewait.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const int kServiceChannel = 23336;

// Reads a property of the application object, which must already exist. A property that was never
// set reads as an empty string.
QString appString(const char* name)
{
    return qApp->property(name).toString();
}

} // namespace

KelUpdateMainPage::KelUpdateMainPage(double scaleFactor, QWidget* parent) : QWidget(parent), m_dScaleFactor(scaleFactor)
{
    fillDefaultColorScheme();
    // No parent is passed, so the destructor deletes this object itself, unlike the two helpers
    // below that belong to the page.
    m_pIPC = new KelIPC(kServiceChannel, false);
    // Queued, so a message is handled from the page's event loop and not inside the code that
    // emits it.
    connect(m_pIPC, &KelIPC::sigRecvInfo, this, &KelUpdateMainPage::slotReceiveIPCMsg, Qt::QueuedConnection);
    m_pUpdateData = new KelUpdateData(this);
    m_pServiceWait = new ServiceWait(this);
    connect(m_pServiceWait, &ServiceWait::expired, this,
            [this](ServiceWait::Kind kind) { serviceAnswerMissing(static_cast<int>(kind)); });
}

KelUpdateMainPage::~KelUpdateMainPage()
{
    // While the page is still whole: the box reports its end to the page.
    delete m_pStopDownloadWidget;
    delete m_pIPC;
}

// Call it once per manager: a second call would repeat the connections below, and each answer
// would then be handled twice. A null manager makes no connections.
void KelUpdateMainPage::setNetWorkManager(IKelNetWorkManager* manager)
{
    m_pNetWorkManager = manager;
    if (!manager)
        return;
    m_pWideAreaNetManager = manager->wideAreaNetManager();

    IKelSoftWareUpdate* softWareUpdate = manager->softWareUpdate();
    if (!softWareUpdate)
        return;
    QObject* versionCheck = softWareUpdate->getObject();
    // The direct connection makes the emit in checkVersionFromWide() run the check's slot before
    // it returns. Signals and slots are matched by their text here, so a changed signature shows
    // up only as a warning at run time.
    connect(this, SIGNAL(sglCheckSoftwareVer(QJsonObject)), versionCheck, SLOT(sltCheckSoftwareVersion(QJsonObject)),
            Qt::DirectConnection);
    connect(versionCheck, SIGNAL(sigVersionCheckResult(QJsonObject)), this, SLOT(slotVersionCheckResult(QJsonObject)));
    connect(versionCheck, SIGNAL(sigHttpAuthenticateError()), this, SLOT(slotHttpAuthenticateError()));
    connect(versionCheck, SIGNAL(sigHttpError()), this, SLOT(slotHttpError()));
}

// Ignores its argument and takes the launch data from the application's properties.
void KelUpdateMainPage::setParam(QJsonObject param)
{
    Q_UNUSED(param)

    QJsonObject launchInfo;
    launchInfo.insert(QStringLiteral("projectName"), appString("projectName"));
    launchInfo.insert(QStringLiteral("productmodel"), appString("productmodel"));
    // The key differs from the property's name: showFindNewFrame() reads this value as
    // "curversion".
    launchInfo.insert(QStringLiteral("curversion"), appString("buildversion"));
    launchInfo.insert(QStringLiteral("regeditversion"), appString("regeditversion"));
    launchInfo.insert(QStringLiteral("updatedDate"), appString("updatedDate"));
    m_pUpdateData->setLaunchInfo(launchInfo);

    applyColorScheme();
    // Has to come before the title label and the pages are used below.
    buildWindow();

    // Shown scaled to 22 x 22 (scaled) in the title bar once the window is shown.
    m_sIconPath = QCoreApplication::applicationDirPath() + QStringLiteral("/") + appString("iconpath");

    m_pTitleLabel->setText(m_pUpdateData->launchValue(QStringLiteral("projectName")));

    // Read before the first page is shown, because showPageWindow() depends on it.
    m_bNeedUI = qApp->property("autoupdate").toBool();
    qDebug() << "KelUpdateMainPage-m_bNeedUI" << m_bNeedUI;

    showSearchVerFrame();

    // One reachability check per run; its answer chooses the road to the version.
    if (!m_bNetCheckConnected && m_pWideAreaNetManager) {
        // Set before the check starts, as slotResultNetWorkCheck() drops any answer that finds it
        // false, even one emitted from within checkNetWork().
        m_bNetCheckConnected = true;
        connect(m_pWideAreaNetManager->getObject(), SIGNAL(sglResultNetWorkCheck(bool, QString)), this,
                SLOT(slotResultNetWorkCheck(bool, QString)));
        m_pWideAreaNetManager->checkNetWork(QStringLiteral("ClickedLoginButton"), QStringLiteral("openUrl"));
    }
}

// Reads the property afresh and goes through the minimised state to the normal one, so a minimised
// window is restored too. It leaves the current page alone and does not call enterState().
void KelUpdateMainPage::showWindow()
{
    m_bNeedUI = qApp->property("autoupdate").toBool();
    qDebug() << "KelUpdateMainPage::showWindow()" << m_bNeedUI;
    if (m_bNeedUI) {
        showMinimized();
        showNormal();
    }
}

void KelUpdateMainPage::showPageWindow()
{
    qDebug() << "KelUpdateMainPage::showWindow()" << m_bNeedUI;
    if (m_bNeedUI) {
        show();
    }
    // Runs even when the window stays hidden, so a run without UI goes through the same states.
    enterState();
}

void KelUpdateMainPage::showSearchVerFrame()
{
    setTitleBanner(false);
    qDebug() << "KelUpdateMainPage showSearchVerFrame";
    m_pStackedWidget->setCurrentWidget(m_pSearchVerFrame);
    updateMovies();
    showPageWindow();
}

void KelUpdateMainPage::showFindNewFrame()
{
    setTitleBanner(false);
    qDebug() << "KelUpdateMainPage showFindNewFrame";
    m_pStackedWidget->setCurrentWidget(m_pFindNewFrame);
    // Both versions come from m_pUpdateData, so the package on offer must be stored before this
    // page is shown. A missing value leaves its label empty.
    m_pNewVersionLabel->setText(m_pUpdateData->packageValue(QStringLiteral("version")));
    m_pCurVersionLabel->setText(m_pUpdateData->launchValue(QStringLiteral("curversion")));
    showPageWindow();
}

// Serves the main package and the reference packages with one page. Only the main package's
// download leaves the close button enabled.
void KelUpdateMainPage::showDowndingFrame(bool mainApp)
{
    setTitleBanner(true);
    setCloseEnabled(mainApp);
    qDebug() << "KelUpdateMainPage showDowndingFrame" << mainApp;
    m_pStackedWidget->setCurrentWidget(m_pDownloadingFrame);
    m_pDownloadNoticeLabel->setText(mainApp ? QObject::tr("ID_SOFTWARE_DOWNLOADING_NOTICE_MAIN")
                                            : QObject::tr("ID_SOFTWARE_DOWNLOADING_NOTICE_REF"));
    m_pProgressBar->setAccessibleName(m_pDownloadNoticeLabel->text());
    // The bar is shared by successive downloads and would otherwise start with the last one's
    // value.
    setProgress(0);
    m_pDownloadErrorArea->hide();
    applyDownloadLook();
    showPageWindow();
}

// Reuses the downloading page with its error area shown. The notice text and the progress keep
// their last values, and closing is enabled again because a reference download disables it.
void KelUpdateMainPage::showDownloadFailedFrame()
{
    setTitleBanner(true);
    setCloseEnabled(true);
    qDebug() << "KelUpdateMainPage showDownloadFailedFrame";
    m_pStackedWidget->setCurrentWidget(m_pDownloadingFrame);
    m_pDownloadErrorArea->show();
    applyDownloadLook();
    showPageWindow();
}

void KelUpdateMainPage::showInstallingFrame(bool mainApp)
{
    setTitleBanner(true);
    // Closing is disabled for main and reference packages alike, unlike during a download.
    setCloseEnabled(false);
    qDebug() << "KelUpdateMainPage showInstallingFrame";
    m_pStackedWidget->setCurrentWidget(m_pInstallingFrame);
    m_pInstallingLabel->setText(mainApp ? QObject::tr("ID_INSTALLING_SOFT") : QObject::tr("ID_INSTALLING_SOFT_REFER"));
    updateMovies();
    showPageWindow();
}

void KelUpdateMainPage::showInstallFailedFrame()
{
    setTitleBanner(false);
    qDebug() << "KelUpdateMainPage showInstallFailedFrame";
    m_pStackedWidget->setCurrentWidget(m_pInstallFailedFrame);
    updateMovies();
    showPageWindow();
}

void KelUpdateMainPage::showInstallSucessFrame()
{
    setTitleBanner(false);
    qDebug() << "KelUpdateMainPage showInstallSucessFrame";
    m_pStackedWidget->setCurrentWidget(m_pInstallSuccessFrame);
    updateMovies();
    showPageWindow();
}

void KelUpdateMainPage::showNewestFrame(bool isNewest)
{
    setTitleBanner(false);
    qDebug() << "KelUpdateMainPage showNewestFrame" << isNewest;
    m_pStackedWidget->setCurrentWidget(m_pNewestFrame);
    m_pNewestTipLabel->setText(isNewest ? QObject::tr("ID_SOFTWARE_ISNEWEST_TIP")
                                        : QObject::tr("ID_SOFTWARE_ISNEWEST_TIP2"));
    showPageWindow();
}

void KelUpdateMainPage::showNetErrorFrame()
{
    setTitleBanner(false);
    // An earlier downloading or installing page may have left the button disabled.
    setCloseEnabled(true);
    m_pStackedWidget->setCurrentWidget(m_pNetErrorFrame);
    showPageWindow();
}

void KelUpdateMainPage::showAdjustTimeFrame()
{
    setTitleBanner(false);
    setCloseEnabled(true);
    m_pStackedWidget->setCurrentWidget(m_pAdjustTimeFrame);
    showPageWindow();
}

void KelUpdateMainPage::closeWindow()
{
    qDebug() << "KelUpdateMainPage closeWindow";
    // Stopped first, so that no expired wait is reported while the run is ending.
    m_pServiceWait->stop();
    // Must be set before close(): otherwise closeEvent() would treat this close as a click on the
    // close button and come back here.
    m_bClosing = true;
    close();
    // Ends the event loop explicitly, which also works when the window was never shown.
    QCoreApplication::exit(0);
}

// The bar ignores a value outside its range, but the label shows whatever it is given, so callers
// must pass a valid percentage.
void KelUpdateMainPage::setProgress(int value)
{
    m_pPercentLabel->setText(QStringLiteral("%1%").arg(value));
    m_pProgressBar->setValue(value);
    m_pProgressBar->update();
}

void KelUpdateMainPage::slotClickedMin(bool flag)
{
    Q_UNUSED(flag)
    showMinimized();
}

// Closes at once unless the main package is being downloaded. In that case it opens a question
// box, and the run ends only if stopDownload is emitted. The box is created on first use and shown
// again after a cancel, which merely hides it.
void KelUpdateMainPage::slotClickedCloseBtn(bool flag)
{
    Q_UNUSED(flag)
    if (!m_bDownloading || !m_bMainAppUpdate) {
        closeWindow();
        return;
    }
    if (!m_pStopDownloadWidget) {
        m_pStopDownloadWidget =
            new KelStopDownloadWidget(m_sSecondaryButtonStyle, m_sPrimaryButtonStyle, m_dScaleFactor, this);
        connect(m_pStopDownloadWidget, &KelStopDownloadWidget::stopDownload, this,
                &KelUpdateMainPage::slotClickedStopDownload);
        connect(m_pStopDownloadWidget, &KelStopDownloadWidget::stopCancel, this,
                &KelUpdateMainPage::slotClickedStopCancel);
        // The box deletes itself when it is closed by other means; never keep a dangling pointer to it.
        KelStopDownloadWidget* const box = m_pStopDownloadWidget;
        // The comparison keeps the late destruction of an old box from clearing the pointer to a
        // newer one. The captured pointer is only compared, never followed.
        connect(box, &QObject::destroyed, this, [this, box]() {
            if (m_pStopDownloadWidget == box) {
                m_pStopDownloadWidget = nullptr;
            }
        });
    }
    m_pStopDownloadWidget->show();
}

void KelUpdateMainPage::slotClickedStopDownload()
{
    // Cleared before closing, so that a further close request goes straight to closeWindow()
    // instead of asking again.
    m_bDownloading = false;
    m_bPackageUnderWay = false;
    m_pServiceWait->stop();
    if (m_pStopDownloadWidget) {
        // The box is inside its own button's click when it asks to stop: delete it once that returns.
        m_pStopDownloadWidget->hide();
        m_pStopDownloadWidget->deleteLater();
        // Forgotten at once, since the box lives on until the event loop deletes it.
        m_pStopDownloadWidget = nullptr;
    }
    // Sent before closeWindow() tells the event loop to end. The flag picks the message that
    // matches the kind of package being downloaded.
    sendMsgToServer(m_bMainAppUpdate ? IPC_STOPDOWNLOAD : IPC_STOPDOWNLOAD_REFERENCE);
    closeWindow();
}

void KelUpdateMainPage::slotClickedStopCancel()
{
    if (m_pStopDownloadWidget) {
        m_pStopDownloadWidget->hide();
    }
}

void KelUpdateMainPage::slotHttpAuthenticateError()
{
    // Without UI nobody could act on the page, so the run ends instead.
    if (m_bNeedUI)
        showAdjustTimeFrame();
    else
        closeWindow();
}

// Falls back to the same check that slotResultNetWorkCheck() uses when the network is not
// reachable.
void KelUpdateMainPage::slotHttpError()
{
    setSearchNetFromWide(false);
    checkVersionFromInternet();
}

void KelUpdateMainPage::slotResultNetWorkCheck(bool bStatus, QString sContent)
{
    Q_UNUSED(sContent)
    // A check answers once.
    if (!m_bNetCheckConnected)
        return;
    // Cleared so that a second answer already on its way is ignored. The disconnect below keeps
    // later signals of the same object from reaching the page.
    m_bNetCheckConnected = false;
    if (m_pWideAreaNetManager) {
        disconnect(m_pWideAreaNetManager->getObject(), SIGNAL(sglResultNetWorkCheck(bool, QString)), this,
                   SLOT(slotResultNetWorkCheck(bool, QString)));
    }
    qDebug() << "TavixInteractiveSoftWidget slotResultNetWorkCheck" << bStatus;
    // A positive answer is not final: if the wide-area check then fails with an HTTP error,
    // slotHttpError() still turns to the internet check.
    if (bStatus) {
        setSearchNetFromWide(true);
        checkVersionFromWide();
    } else {
        setSearchNetFromWide(false);
        checkVersionFromInternet();
    }
}

void KelUpdateMainPage::checkVersionFromWide()
{
    QJsonObject infos;
    infos.insert(QStringLiteral("host"), appString("host"));
    infos.insert(QStringLiteral("productmodel"), appString("productmodel"));
    infos.insert(QStringLiteral("buildversion"), appString("buildversion"));
    qDebug() << "KelUpdateMainPage checkVersionFromWide" << infos;
    // The outcome comes back through the slots connected in setNetWorkManager(): a result, an
    // authentication error or an HTTP error.
    emit sglCheckSoftwareVer(infos);
}

void KelUpdateMainPage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_bDragging = true;
        // Keeps the grabbed point under the cursor. With the window at (100, 50) and a press at
        // (130, 60) the offset is (30, 10), so a cursor at (200, 100) moves the window to (170,
        // 90).
        m_dragOffset = event->globalPos() - pos();
        event->accept();
    }
}

void KelUpdateMainPage::mouseMoveEvent(QMouseEvent* event)
{
    // The button test stops the window from following the mouse if a release never reached the
    // page.
    if (m_bDragging && event->buttons() != Qt::NoButton) {
        move(event->globalPos() - m_dragOffset);
        event->accept();
    }
}

void KelUpdateMainPage::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    m_bDragging = false;
}

void KelUpdateMainPage::keyPressEvent(QKeyEvent* event)
{
    // The focused button handles Space itself; what it leaves (and what reaches the page with no button
    // focused) comes here.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        auto* focused = qobject_cast<QAbstractButton*>(focusWidget());
        // focusWidget() can still name a button on a page that is no longer shown, hence the
        // visibility test. isAncestorOf() also rejects widgets in a separate window. In these
        // cases Enter goes to mainButton(), which may be null.
        QAbstractButton* const button =
            focused && focused->isVisible() && isAncestorOf(focused) ? focused : mainButton();
        if (button)
            button->click();
        // Accepted even when there was no button to click, so the key does not travel on to a
        // parent widget.
        event->accept();
        return;
    }
    case Qt::Key_Escape:
        // Exactly a click on the close button: nothing while it is disabled.
        if (m_pCloseBtn)
            m_pCloseBtn->click();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void KelUpdateMainPage::closeEvent(QCloseEvent* event)
{
    // closeWindow() has already decided to end the run, so nothing is asked again.
    if (m_bClosing) {
        event->accept();
        return;
    }
    // During a download of the main package this only opens the question box and m_bClosing stays
    // false, so the event is refused and the window remains. Otherwise closeWindow() has set the
    // flag by the time this returns.
    slotClickedCloseBtn(false);
    // When that ended the run, closeWindow() asked for this very close: let it through.
    event->setAccepted(m_bClosing);
}
