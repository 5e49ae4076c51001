#ifndef TAVIX_KELUPDATEMAINPAGE_H
#define TAVIX_KELUPDATEMAINPAGE_H

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPoint>
#include <QString>
#include <QWidget>

class IKelNetWorkManager;
class IKelWideAreaNetManager;
class KelColorScheme;
class KelFocusMark;
class KelIPC;
class KelStopDownloadWidget;
class KelUpdateData;
class QAbstractButton;
class ServiceWait;
class QCloseEvent;
class QEvent;
class QFrame;
class QKeyEvent;
class QLabel;
class QMouseEvent;
class QMovie;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
namespace VersionDecision {
enum class Outcome;
}

// The updater window and the state machine of one update run. Each state of the run is one frame of the
// stacked widget; the look (frames, title bar, colours) is built in kelupdatemainpageview.cpp.
class KelUpdateMainPage : public QWidget
{
    Q_OBJECT
public:
    // Requests the page sends to the update service.
    enum IpcMessageType
    {
        IPC_DOWNLOAD_MAIN = 0,
        IPC_STOPDOWNLOAD = 1,
        IPC_DOWNLOAD_REFERENCE = 3,
        IPC_STOPDOWNLOAD_REFERENCE = 4,
        ICP_CHECK_VERSION = 5
    };

    explicit KelUpdateMainPage(double scaleFactor, QWidget* parent = nullptr);
    ~KelUpdateMainPage() override;

    // Entry operations, called by the scenario manager.
    void setNetWorkManager(IKelNetWorkManager* manager);
    void setParam(QJsonObject param);
    void showWindow();
    IKelNetWorkManager* netWorkManager() const { return m_pNetWorkManager; }

    // States of the run.
    void showSearchVerFrame();
    void showFindNewFrame();
    void showDowndingFrame(bool mainApp);
    void showDownloadFailedFrame();
    void showInstallingFrame(bool mainApp);
    void showInstallFailedFrame();
    void showInstallSucessFrame();
    void showNewestFrame(bool isNewest);
    void showNetErrorFrame();
    void showAdjustTimeFrame();
    void closeWindow();

    // Look.
    void applyColorScheme();
    void buildWindow();
    void setTitleBanner(bool banner);
    void setCloseEnabled(bool enabled);
    void setSearchNetFromWide(bool fromWide);
    void setProgress(int value);

    // The conversation with the update service (kelupdatemainpageservice.cpp).
    void sendMsgToServer(int type);
    void checkVersionFromInternet();
    void receiveVersionFromServer(QJsonObject answer);
    void checkReferencePackages(QJsonArray list);
    void downloadApp();

    // The Internet road: asks the cloud through the version-check service.
    void checkVersionFromWide();

signals:
    void sglCheckSoftwareVer(QJsonObject infos);

public slots:
    void slotClickedMin(bool flag);
    void slotClickedCloseBtn(bool flag);
    void slotClickedDownloadNow(bool flag);
    void slotClickedStopDownload();
    void slotClickedStopCancel();
    void slotReceiveIPCMsg(QString sReceiveMsg);
    void slotVersionCheckResult(QJsonObject jsonObj);
    void slotHttpAuthenticateError();
    void slotHttpError();
    void slotResultNetWorkCheck(bool bStatus, QString sContent);

protected:
    friend class TestKelUpdateMainPage;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Keyboard: Enter presses the focused button, or with none the current frame's main button; Escape is a
    // click on closeBtn.
    void keyPressEvent(QKeyEvent* event) override;
    // The look is built when the window is first shown; a movie runs only while its frame can be seen.
    void setVisible(bool visible) override;
    void changeEvent(QEvent* event) override;

private:
    void fillDefaultColorScheme();
    void adoptColorScheme(const KelColorScheme& scheme);
    void showPageWindow();
    // The styled contents of the window: background, styles, fonts, pictures, the movies' labels and the
    // layouts. Everything they show follows the state the run has reached, so a window shown late looks as
    // one built at once.
    void buildLook();
    void applyGlyphStyles();
    void applyTitleStyles();
    void applyDownloadLook();
    void updateMovies();
    // The current frame's main button and main text (null where it has none).
    QAbstractButton* mainButton() const;
    QLabel* mainText() const;
    // A new state: no button keeps the keyboard focus, and screen readers hear the frame's main text.
    void enterState();

    // Requests to the update service, and the service's reports.
    void checkVersionToServer();
    void downloadToServer();
    void downloadReferenceToServer();
    void stopDownloadToServer();
    void stopDownloadReferenceToServer();
    void sendToServer(const QJsonObject& message);
    void downloadProgressFromServer(QJsonObject answer);
    void showProgressValue(QJsonObject msg, int progress, QString type);
    void downloadFinishFromServer(QJsonObject answer);
    void downloadFinished(bool success, QJsonObject msg);
    void installFinishFromServer(QJsonObject answer);
    void applyVersionOutcome(VersionDecision::Outcome outcome);
    // The service did not send the answer the page waited for in time (kind: ServiceWait::Kind).
    void serviceAnswerMissing(int kind);

    // Behaviour.
    IKelNetWorkManager* m_pNetWorkManager = nullptr;
    IKelWideAreaNetManager* m_pWideAreaNetManager = nullptr;
    double m_dScaleFactor;
    bool m_bDownloading = false;
    bool m_bDragging = false;
    QPoint m_dragOffset;
    QString m_sCurAppName;
    // A download request was sent and the installation of that package has not ended yet; the service's
    // progress, download and installation reports are read only meanwhile.
    bool m_bPackageUnderWay = false;
    bool m_bMainAppUpdate = false;
    bool m_bNetCheckConnected = false;
    KelIPC* m_pIPC = nullptr;
    KelStopDownloadWidget* m_pStopDownloadWidget = nullptr;
    KelUpdateData* m_pUpdateData = nullptr;
    // The time limit of the service answer the page waits for.
    ServiceWait* m_pServiceWait = nullptr;
    bool m_bNeedUI = false;
    bool m_bClosing = false;

    // Look: widgets built by buildWindow().
    QFrame* m_pTopFrame = nullptr;
    QLabel* m_pIconLabel = nullptr;
    QLabel* m_pTitleLabel = nullptr;
    QPushButton* m_pMinBtn = nullptr;
    QPushButton* m_pCloseBtn = nullptr;
    QStackedWidget* m_pStackedWidget = nullptr;
    QFrame* m_pSearchVerFrame = nullptr;
    QFrame* m_pFindNewFrame = nullptr;
    QFrame* m_pDownloadingFrame = nullptr;
    QFrame* m_pInstallingFrame = nullptr;
    QFrame* m_pInstallFailedFrame = nullptr;
    QFrame* m_pInstallSuccessFrame = nullptr;
    QFrame* m_pNewestFrame = nullptr;
    QFrame* m_pNetErrorFrame = nullptr;
    QFrame* m_pAdjustTimeFrame = nullptr;
    QMovie* m_pSearchMovie = nullptr;
    QLabel* m_pSearchTipLabel = nullptr;
    QLabel* m_pDownloadNoticeLabel = nullptr;
    QLabel* m_pPercentLabel = nullptr;
    QProgressBar* m_pProgressBar = nullptr;
    QWidget* m_pDownloadErrorArea = nullptr;
    QVBoxLayout* m_pDownloadLayout = nullptr;
    QMovie* m_pInstallingMovie = nullptr;
    QLabel* m_pInstallingLabel = nullptr;
    QLabel* m_pNewVersionLabel = nullptr;
    QLabel* m_pCurVersionLabel = nullptr;
    QLabel* m_pNewestTipLabel = nullptr;
    bool m_bTitleBanner = false;
    bool m_bLookBuilt = false;
    // Per frame, the button Enter presses and the text a state change announces (the downloading frame's
    // failure look has its own, below).
    QHash<QWidget*, QAbstractButton*> m_mainButtons;
    QHash<QWidget*, QLabel*> m_mainTexts;
    QAbstractButton* m_pRetryLink = nullptr;
    QLabel* m_pDownloadFailText = nullptr;
    KelFocusMark* m_pFocusMark = nullptr;
    // The product icon, read when the look is built.
    QString m_sIconPath;

    // Look: colour set and prepared style texts.
    QString m_sColorType;
    QString m_sDefaultColor;
    QString m_sBtnDefaultColor;
    QString m_sBtnHoverColor;
    QString m_sBtnPressedColor;
    QString m_sBackPicAddr;
    QString m_sFrameStyle;
    QString m_sBigLabelStyle;
    QString m_sSmallLabelStyle;
    QString m_sPrimaryButtonStyle;
    QString m_sSecondaryButtonStyle;
    QString m_sProgressStyle;
    QString m_sProgressFailStyle;
    QString m_sMinBtnLightStyle;
    QString m_sCloseBtnLightStyle;
    QString m_sMinBtnDarkStyle;
    QString m_sCloseBtnDarkStyle;
    QString m_sCloseBtnDisabledStyle;
};

#endif // TAVIX_KELUPDATEMAINPAGE_H
