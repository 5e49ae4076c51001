/*
 * Drives the update window through its states and checks what each leaves behind: frame, title
 * bar, close button, texts, movies, accessibility and log lines. makePage builds a page from the
 * application's properties, run turns a table's number into a call on it, and the tests read the
 * page's members. Silent pages walk the same states, and compareLooks holds a page shown late
 * against one shown from the start. The properties are shared by all tests, so init sets them and
 * cleanup clears them. The last tests check the exit code of the event loop and of a helper
 * process.
 */
#include "ipc/kelipc.h"
#include "logcapture.h"
#include "testworld.h"
#include "ui/kelcolorscheme.h"
#include "ui/kelfocusmark.h"
#include "ui/kelothersoftupdatingwidget.h"
#include "ui/kelstopdownloadwidget.h"
#include "ui/shadowbackdrop.h"
#include "ui/tavixresources.h"
#include "update/kelupdatedata.h"
#include "update/kelupdatemainpage.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QFrame>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>
#include <QtTest>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <memory>

namespace {

// What a table row can ask of a page; run translates it into a call. The order matters:
// silentRunNeverBecomesVisible counts from SearchVer to AdjustTime, so a new state belongs between
// these two, and an operation that selects no frame belongs after AdjustTime.
enum Operation
{
    SearchVer,
    FindNew,
    DownloadingMain,
    DownloadingReference,
    DownloadFailed,
    InstallingMain,
    InstallingReference,
    InstallFailed,
    InstallSuccess,
    NewestCurrent,
    NewestAfterRestart,
    NetError,
    AdjustTime,
    // Look operations between the states.
    HintService,
    HintWide,
    Progress
};

// How a page's window is shown: at once (a launch with UI), never (a silent run), or only after the run
// has walked its states (a forwarded launch that allows the window).
enum Shown
{
    ShownAtOnce,
    NeverShown,
    ShownLater
};

// What a state does to the close button: leave it as it was, enable it or disable it.
// CloseUnchanged can be told from the others only by trying both starting values, as stateTable
// does.
enum CloseRule
{
    CloseUnchanged,
    CloseEnabled,
    CloseDisabled
};

void setAppProperties(const QVariantMap& properties)
{
    // Properties that the map does not name keep their values, so a test can lay a colour scheme
    // over the launch values from init.
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        qApp->setProperty(it.key().toUtf8().constData(), it.value());
    }
}

const QStringList kAppProperties = {
    "autoupdate", "projectName", "productmodel", "buildversion",    "regeditversion", "updatedDate", "iconpath",
    "style",      "colorType",   "defaultColor", "btnDefaultColor", "btnHoverColor",  "backPicAddr", "scalefactor"};

// A key as the window system delivers it: to the focused widget of the page, else to the page.
void press(QWidget* window, int key)
{
    // A focused widget in some other window, such as the confirmation box, does not count; the key
    // then goes to the page itself.
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != window)
        target = window;
    QTest::keyClick(target, Qt::Key(key));
}

QString accessibleName(QObject* object)
{
    QAccessibleInterface* const iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

// The accessibility events the page sends.
QList<QPair<QObject*, QAccessible::Event>> g_accessibleEvents;
// installUpdateHandler takes a plain function without a context, which is why the events go into a
// global list. Only the object's address is kept, so the list has to be read while the objects
// still exist.
void recordAccessibleEvent(QAccessibleEvent* event)
{
    g_accessibleEvents.append({event->object(), event->type()});
}

// The page's own log lines (the channel object logs its connection attempts as well).
QStringList pageLines(const LogCapture& log)
{
    return log.linesStartingWith(QStringLiteral("KelUpdateMainPage"));
}

} // namespace

class TestKelUpdateMainPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void constructionCreatesChannelAndHolder();
    void geometry_data();
    void geometry();
    void frameStackOrder();
    void setParamFillsLaunchInfoAndTitle_data();
    void setParamFillsLaunchInfoAndTitle();
    void stateTable_data();
    void stateTable();
    void shownLaterLooksAsBuiltAtOnce_data();
    void shownLaterLooksAsBuiltAtOnce();
    void downloadingFrameLooks();
    void installingSpinnerRunsOnlyWhileInstalling();
    void moviesRunOnlyWhileSeen();
    void findNewAndNewestTexts();
    void silentRunNeverBecomesVisible();
    void showWindowFollowsAutoUpdate();
    void frameButtons_data();
    void frameButtons();
    void closeWithoutMainDownloadEndsRun_data();
    void closeWithoutMainDownloadEndsRun();
    void closeDuringMainDownloadAsksFirst();
    void confirmationClosedOtherwiseIsForgotten();
    void closeEventRule();
    void dragOnlyWithLeftButton();
    void titleBannerTwiceChangesNothing();
    void closeDisabledReachesNoSlot();
    void closeEnabledKeepsBanner();
    void searchNetFromWide_data();
    void searchNetFromWide();
    void keyboardWalksTheFrameButtons_data();
    void keyboardWalksTheFrameButtons();
    void escapeIsTheCloseButton();
    void accessibleNamesInTheCurrentLanguage();
    void stateChangesAreAnnounced();
    void closeWindowEndsEventLoopWithZero();
    void programEndsWithZero_data();
    void programEndsWithZero();

private:
    std::unique_ptr<KelUpdateMainPage> makePage(double scale = 1.0, bool needUI = true);
    void run(KelUpdateMainPage& page, int operation);
    void compareLooks(KelUpdateMainPage& later, KelUpdateMainPage& atOnce);

    // Made once in initTestCase and shared by all tests, so a file written by one test, such as
    // product/icon.png, is still there for the next. A test that needs a missing file has to use
    // another name.
    std::unique_ptr<TestWorld> m_world;
};

void TestKelUpdateMainPage::initTestCase()
{
    initTavixResources();
    m_world = std::make_unique<TestWorld>();
    QVERIFY(m_world->isValid());
}

void TestKelUpdateMainPage::init()
{
    // The launch that each test and each row starts from: window allowed, version 2.0.3, style 1.
    // A test that needs other values sets them before it builds its page.
    setAppProperties({{"autoupdate", true},
                      {"projectName", QStringLiteral("Classroom")},
                      {"productmodel", QStringLiteral("TavixClassroom")},
                      {"buildversion", QStringLiteral("2.0.3")},
                      {"regeditversion", QStringLiteral("V2.0.3")},
                      {"updatedDate", QStringLiteral("2026-12-01")},
                      {"style", QStringLiteral("1")}});
}

void TestKelUpdateMainPage::cleanup()
{
    // Setting an invalid QVariant removes a dynamic property. A property that a test sets but that
    // is not in kAppProperties would stay and reach the tests after it.
    for (const QString& name : kAppProperties) {
        qApp->setProperty(name.toUtf8().constData(), QVariant());
    }
}

// The property is set first because the page decides from it whether it appears at once. setParam
// then builds the frames; the constructor alone leaves a page without any. The property keeps its
// new value afterwards, so of two pages made in one test the later call decides what the
// application says from then on.
std::unique_ptr<KelUpdateMainPage> TestKelUpdateMainPage::makePage(double scale, bool needUI)
{
    qApp->setProperty("autoupdate", needUI);
    auto page = std::make_unique<KelUpdateMainPage>(scale);
    page->setParam(QJsonObject());
    return page;
}

void TestKelUpdateMainPage::run(KelUpdateMainPage& page, int operation)
{
    // There is no default branch, so a compiler that checks switches over enums can point out an
    // operation without a case.
    switch (Operation(operation)) {
    case SearchVer:
        page.showSearchVerFrame();
        break;
    case FindNew:
        page.showFindNewFrame();
        break;
    case DownloadingMain:
        page.showDowndingFrame(true);
        break;
    case DownloadingReference:
        page.showDowndingFrame(false);
        break;
    case DownloadFailed:
        page.showDownloadFailedFrame();
        break;
    case InstallingMain:
        page.showInstallingFrame(true);
        break;
    case InstallingReference:
        page.showInstallingFrame(false);
        break;
    case InstallFailed:
        page.showInstallFailedFrame();
        break;
    case InstallSuccess:
        page.showInstallSucessFrame();
        break;
    case NewestCurrent:
        page.showNewestFrame(true);
        break;
    case NewestAfterRestart:
        page.showNewestFrame(false);
        break;
    case NetError:
        page.showNetErrorFrame();
        break;
    case AdjustTime:
        page.showAdjustTimeFrame();
        break;
    case HintService:
        page.setSearchNetFromWide(false);
        break;
    case HintWide:
        page.setSearchNetFromWide(true);
        break;
    case Progress:
        // Any value but 0 would do: it lets a test see whether a later state resets the bar or
        // leaves it.
        page.setProgress(45);
        break;
    }
}

void TestKelUpdateMainPage::constructionCreatesChannelAndHolder()
{
    // Built directly, without makePage and so without setParam, to see what the constructor alone
    // sets up.
    KelUpdateMainPage page(1.0);
    QVERIFY(page.m_pIPC != nullptr);
    // Without a parent the channel is not deleted as a child of the page. The data holder checked
    // next is a child and goes with it.
    QVERIFY(page.m_pIPC->parent() == nullptr);
    QVERIFY(page.m_pUpdateData != nullptr);
    QCOMPARE(page.m_pUpdateData->parent(), &page);
    QVERIFY(!page.m_pUpdateData->isVisible());
    // Nothing is built before setParam.
    QVERIFY(page.findChild<QStackedWidget*>() == nullptr);
    QCOMPARE(page.m_pNetWorkManager, nullptr);
    QCOMPARE(page.m_pWideAreaNetManager, nullptr);
    QCOMPARE(page.m_pStopDownloadWidget, nullptr);
    QVERIFY(!page.m_bDownloading);
    QVERIFY(!page.m_bDragging);
    QCOMPARE(page.m_dragOffset, QPoint(0, 0));
    QVERIFY(page.m_sCurAppName.isEmpty());
    QVERIFY(!page.m_bMainAppUpdate);
    QVERIFY(!page.m_bNetCheckConnected);
    QVERIFY(!page.m_bNeedUI);
    QVERIFY(!page.m_bClosing);
    // The default colour set and the label styles exist from construction on.
    const KelColorScheme blue(1.0);
    QCOMPARE(page.m_sDefaultColor, blue.defaultColor());
    QCOMPARE(page.m_sColorType, QStringLiteral("1"));
    QCOMPARE(page.m_sBigLabelStyle, blue.bigLabelStyle());
    QCOMPARE(page.m_sSmallLabelStyle, blue.smallLabelStyle());

    // The channel's texts reach the page queued, on the page's thread.
    const int slot = page.metaObject()->indexOfSlot("slotReceiveIPCMsg(QString)");
    QVERIFY(slot >= 0);
    // disconnect returns true only if this connection existed, so the wiring is proved without
    // sending a message. It also cuts the page off from the channel and therefore comes last.
    QVERIFY(QObject::disconnect(page.m_pIPC, &KelIPC::sigRecvInfo, &page, &KelUpdateMainPage::slotReceiveIPCMsg));
}

void TestKelUpdateMainPage::geometry_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QRect>("background");
    QTest::addColumn<QSize>("top");
    QTest::addColumn<QSize>("bottom");
    QTest::addColumn<QSize>("stack");
    QTest::addColumn<QSize>("icon");
    QTest::addColumn<int>("titleHeight");
    QTest::addColumn<QSize>("glyph");
    QTest::addColumn<QString>("titleFont");

    // The margin is 4 on each side: 540 - 8 = 532 and 380 - 8 = 372. Of these 372 the lower frame
    // takes 120, which leaves 252 for the upper one. The stack's height is 380 - 20 - 32 = 328.
    QTest::newRow("scale 1") << 1.0 << QSize(540, 380) << QRect(4, 4, 532, 372) << QSize(532, 252) << QSize(532, 120)
                             << QSize(532, 328) << QSize(22, 22) << 20 << QSize(24, 24) << "font-size: 16px;";
    // 432 - 6.4 truncates to 425; 304 - 16 - 25.6 = 262.4 truncates to 262; 297 - 96 = 201.
    QTest::newRow("scale 0.8") << 0.8 << QSize(432, 304) << QRect(3, 3, 425, 297) << QSize(425, 201) << QSize(425, 96)
                               << QSize(425, 262) << QSize(17, 17) << 16 << QSize(19, 19) << "font-size: 12.8px;";
    // Nothing is cut off at this scale, so each size is twice that of scale 1: 532 gives 1064, 328
    // gives 656 and 22 gives 44.
    QTest::newRow("scale 2") << 2.0 << QSize(1080, 760) << QRect(8, 8, 1064, 744) << QSize(1064, 504)
                             << QSize(1064, 240) << QSize(1064, 656) << QSize(44, 44) << 40 << QSize(48, 48)
                             << "font-size: 32px;";
}

void TestKelUpdateMainPage::geometry()
{
    QFETCH(double, scale);
    QFETCH(QSize, window);
    QFETCH(QRect, background);
    QFETCH(QSize, top);
    QFETCH(QSize, bottom);
    QFETCH(QSize, stack);
    QFETCH(QSize, icon);
    QFETCH(int, titleHeight);
    QFETCH(QSize, glyph);
    QFETCH(QString, titleFont);

    auto page = makePage(scale);
    QCOMPARE(page->size(), window);
    // Equal minimum and maximum sizes keep the window from being resized, which the sizes worked
    // out from the scale depend on.
    QCOMPARE(page->minimumSize(), window);
    QCOMPARE(page->maximumSize(), window);
    QVERIFY(page->testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(page->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(page->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(page->windowModality(), Qt::ApplicationModal);

    auto* backgroundFrame = page->findChild<QFrame*>(QStringLiteral("backgroundFrame"));
    QVERIFY(backgroundFrame);
    QCOMPARE(backgroundFrame->geometry(), background);
    // The shadow lies on a widget of its own below the background, never as an effect on the background.
    QVERIFY(!backgroundFrame->graphicsEffect());
    auto* backdrop = page->findChild<ShadowBackdrop*>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(backdrop);
    QCOMPARE(backdrop->background(), backgroundFrame);
    QCOMPARE(backdrop->geometry(), page->rect());
    // Child widgets are painted in the order of this list, so index 0 keeps the shadow beneath
    // everything else in the window.
    QCOMPARE(page->children().indexOf(backdrop), 0);

    QCOMPARE(page->m_pTopFrame->size(), top);
    QCOMPARE(page->findChild<QFrame*>(QStringLiteral("bottomFrame"))->size(), bottom);
    QCOMPARE(page->m_pStackedWidget->size(), stack);
    // Frames that are not current are measured too; each has to fill the stack already, not only
    // once it is selected.
    for (int i = 0; i < page->m_pStackedWidget->count(); ++i) {
        QCOMPARE(page->m_pStackedWidget->widget(i)->size(), stack);
    }
    // The laid-out stack lies inside the window, below the title bar, at the page margin.
    QVERIFY(page->rect().contains(page->m_pStackedWidget->geometry()));
    QCOMPARE(page->m_pStackedWidget->x(), int(4 * scale));
    QVERIFY(page->m_pStackedWidget->y() >= page->m_pTitleLabel->geometry().bottom());

    // Sizes in pixels are cut, not rounded: 22 * 0.8 = 17.6 gives 17, and 24 * 0.8 = 19.2 gives
    // 19. The font size in the style sheet keeps its fraction: 16 * 0.8 = 12.8.
    QCOMPARE(page->m_pIconLabel->size(), icon);
    QCOMPARE(page->m_pTitleLabel->height(), titleHeight);
    QVERIFY2(page->m_pTitleLabel->styleSheet().contains(titleFont), qPrintable(page->m_pTitleLabel->styleSheet()));
    QCOMPARE(page->m_pMinBtn->size(), glyph);
    QCOMPARE(page->m_pCloseBtn->size(), glyph);

    // Sizes inside the frames follow the same rule.
    QCOMPARE(page->m_pProgressBar->size(), QSize(int(476 * scale), int(12 * scale)));
    // The row takes the stack's full width as it is; only its height comes from the scale, 30 *
    // 0.8 = 24.
    QCOMPARE(page->m_pDownloadErrorArea->size(), QSize(stack.width(), int(30 * scale)));
    // The percent label is 50 wide unless "100%" needs more in the font at hand.
    QCOMPARE(page->m_pPercentLabel->height(), int(17 * scale));
    // At scale 0.8 the label is at least 50 * 0.8 = 40 wide. With a font in which "100%" takes 44
    // it has to be 44, or the text would be cut off at the end of a download.
    QCOMPARE(page->m_pPercentLabel->width(),
             qMax(int(50 * scale), page->m_pPercentLabel->fontMetrics().horizontalAdvance(QStringLiteral("100%"))));
    // findChildren also reaches the frames that are not current, so this counts the tool buttons
    // of all nine frames together. A frame that gains or loses one changes the number.
    const QList<QToolButton*> buttons = page->m_pStackedWidget->findChildren<QToolButton*>();
    QCOMPARE(buttons.size(), 8);
    for (QToolButton* button : buttons) {
        QCOMPARE(button->size(), QSize(int(88 * scale), int(32 * scale)));
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextOnly);
    }
}

void TestKelUpdateMainPage::frameStackOrder()
{
    auto page = makePage();
    QStringList names;
    for (int i = 0; i < page->m_pStackedWidget->count(); ++i) {
        names << page->m_pStackedWidget->widget(i)->objectName();
    }
    // A QStackedWidget makes the first widget added the current one, which would be
    // downloadingFrame here. That the search frame is current below shows that it was selected on
    // purpose.
    QCOMPARE(names,
             QStringList({"downloadingFrame", "searchVerFrame", "installingFrame", "installFailedFrame",
                          "installSuccessFrame", "newestFrame", "findNewFrame", "netErrorFrame", "adjustTimeFrame"}));
    // Right after the build: search frame current, coloured title bar, close enabled, failure row hidden,
    // no hint, progress at 0.
    QCOMPARE(page->m_pStackedWidget->currentWidget(), page->m_pSearchVerFrame);
    QVERIFY(!page->m_bTitleBanner);
    QVERIFY(page->m_pCloseBtn->isEnabled());
    // isVisible would be false in any case, as another frame is current. isVisibleTo asks whether
    // the row would appear together with its own frame.
    QVERIFY(!page->m_pDownloadErrorArea->isVisibleTo(page->m_pDownloadingFrame));
    QVERIFY(page->m_pSearchTipLabel->text().isEmpty());
    QCOMPARE(page->m_pProgressBar->value(), 0);
    QCOMPARE(page->m_pPercentLabel->text(), QStringLiteral("0%"));
    // No translator is installed in this test, so the label shows the message key itself.
    QCOMPARE(page->m_pDownloadNoticeLabel->text(), QStringLiteral("ID_SOFTWARE_DOWNLOADING"));
}

void TestKelUpdateMainPage::setParamFillsLaunchInfoAndTitle_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("iconExists");
    QTest::addColumn<QSize>("iconSize");
    QTest::newRow("icon at scale 1") << 1.0 << true << QSize(22, 22);
    QTest::newRow("icon at scale 0.8") << 0.8 << true << QSize(17, 17);
    QTest::newRow("icon at scale 2") << 2.0 << true << QSize(44, 44);
    QTest::newRow("no readable icon") << 1.0 << false << QSize();
}

void TestKelUpdateMainPage::setParamFillsLaunchInfoAndTitle()
{
    QFETCH(double, scale);
    QFETCH(bool, iconExists);
    QFETCH(QSize, iconSize);

    // A wide picture: the icon is scaled to a square, ignoring the aspect ratio.
    QString iconFile = m_world->path(QStringLiteral("product/icon.png"));
    if (iconExists) {
        // QImage::save does not create folders, so the folder has to exist before the picture is
        // written.
        QDir().mkpath(QFileInfo(iconFile).path());
        QImage picture(60, 30, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(iconFile));
    } else {
        iconFile = m_world->path(QStringLiteral("product/missing.png"));
    }
    // The icon path is given relative to the program's folder, so the absolute path of the test
    // file is converted first.
    qApp->setProperty("iconpath", QDir(QCoreApplication::applicationDirPath()).relativeFilePath(iconFile));

    LogCapture log;
    auto page = makePage(scale);
    const KelUpdateData* data = page->m_pUpdateData;
    QCOMPARE(data->launchValue(QStringLiteral("projectName")), QStringLiteral("Classroom"));
    QCOMPARE(data->launchValue(QStringLiteral("productmodel")), QStringLiteral("TavixClassroom"));
    // The buildversion property is stored under the key curversion; the other four keep their
    // property names.
    QCOMPARE(data->launchValue(QStringLiteral("curversion")), QStringLiteral("2.0.3"));
    QCOMPARE(data->launchValue(QStringLiteral("regeditversion")), QStringLiteral("V2.0.3"));
    QCOMPARE(data->launchValue(QStringLiteral("updatedDate")), QStringLiteral("2026-12-01"));
    QCOMPARE(page->m_pTitleLabel->text(), QStringLiteral("Classroom"));

    const QPixmap icon = page->m_pIconLabel->pixmap(Qt::ReturnByValue);
    if (iconExists) {
        QVERIFY(!icon.isNull());
        // The picture is 60 by 30, so a square result shows that the aspect ratio was dropped: at
        // scale 0.8 both sides are 22 * 0.8 = 17.6, cut to 17.
        QCOMPARE(icon.size(), iconSize);
    } else {
        QVERIFY(icon.isNull());
        // An icon file that cannot be read costs only the picture. The page still comes up and
        // shows its title.
        QVERIFY(page->m_pTitleLabel->isVisible());
    }

    // The whole list is compared, so the order counts as well: the UI flag is read, the search
    // frame is selected, and only then is the window shown. One more page line logged during the
    // build would fail this too.
    QCOMPARE(pageLines(log), QStringList({"KelUpdateMainPage-m_bNeedUI true", "KelUpdateMainPage showSearchVerFrame",
                                          "KelUpdateMainPage::showWindow() true"}));
}

void TestKelUpdateMainPage::stateTable_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("closeRule");
    QTest::addColumn<bool>("banner");
    QTest::addColumn<QString>("logText");

    // An empty log text means that the state writes no line of its own; the line from showWindow
    // is still expected.
    struct Row
    {
        const char* name;
        Operation operation;
        const char* frame;
        CloseRule close;
        bool banner;
        const char* log;
    };
    // Only the download and installation frames carry the banner. The close button is locked while
    // a reference package downloads and during either installation. It stays usable during the
    // main download, where closing leads to a question first, and two error states, network and
    // time, unlock it.
    const Row rows[] = {
        {"showSearchVerFrame", SearchVer, "searchVerFrame", CloseUnchanged, false,
         "KelUpdateMainPage showSearchVerFrame"},
        {"showFindNewFrame", FindNew, "findNewFrame", CloseUnchanged, false, "KelUpdateMainPage showFindNewFrame"},
        {"showDowndingFrame main", DownloadingMain, "downloadingFrame", CloseEnabled, true,
         "KelUpdateMainPage showDowndingFrame true"},
        {"showDowndingFrame reference", DownloadingReference, "downloadingFrame", CloseDisabled, true,
         "KelUpdateMainPage showDowndingFrame false"},
        {"showDownloadFailedFrame", DownloadFailed, "downloadingFrame", CloseEnabled, true,
         "KelUpdateMainPage showDownloadFailedFrame"},
        {"showInstallingFrame main", InstallingMain, "installingFrame", CloseDisabled, true,
         "KelUpdateMainPage showInstallingFrame"},
        {"showInstallingFrame reference", InstallingReference, "installingFrame", CloseDisabled, true,
         "KelUpdateMainPage showInstallingFrame"},
        {"showInstallFailedFrame", InstallFailed, "installFailedFrame", CloseUnchanged, false,
         "KelUpdateMainPage showInstallFailedFrame"},
        {"showInstallSucessFrame", InstallSuccess, "installSuccessFrame", CloseUnchanged, false,
         "KelUpdateMainPage showInstallSucessFrame"},
        {"showNewestFrame up to date", NewestCurrent, "newestFrame", CloseUnchanged, false,
         "KelUpdateMainPage showNewestFrame true"},
        {"showNewestFrame after restart", NewestAfterRestart, "newestFrame", CloseUnchanged, false,
         "KelUpdateMainPage showNewestFrame false"},
        {"showNetErrorFrame", NetError, "netErrorFrame", CloseEnabled, false, ""},
        {"showAdjustTimeFrame", AdjustTime, "adjustTimeFrame", CloseEnabled, false, ""},
    };
    for (const Row& row : rows) {
        // 13 states in three ways of being shown make 39 rows.
        for (int shown : {ShownAtOnce, NeverShown, ShownLater}) {
            const char* how = shown == ShownAtOnce ? "with UI" : shown == NeverShown ? "silent" : "silent, shown later";
            QTest::addRow("%s %s", row.name, how)
                << int(row.operation) << shown << row.frame << int(row.close) << row.banner << row.log;
        }
    }
}

void TestKelUpdateMainPage::stateTable()
{
    QFETCH(int, operation);
    QFETCH(int, shown);
    QFETCH(QString, frame);
    QFETCH(int, closeRule);
    QFETCH(bool, banner);
    QFETCH(QString, logText);
    const bool needUI = shown == ShownAtOnce;

    // From the opposite banner and each close state, in another frame, with the window hidden.
    auto walk = [&](KelUpdateMainPage& page, bool check) {
        // Where the close button should stay unchanged, the expected value is closeBefore itself,
        // and a single start could not tell "left alone" from "set to that value". The other rows
        // have to end in the same state from both starts.
        for (bool closeBefore : {true, false}) {
            page.setTitleBanner(!banner);
            page.setCloseEnabled(closeBefore);
            // The start has to be a frame other than the expected one, or a state that selects
            // nothing would pass. Rows that expect newestFrame start from netErrorFrame, all
            // others from newestFrame.
            page.m_pStackedWidget->setCurrentWidget(frame == QLatin1String("newestFrame") ? page.m_pNetErrorFrame
                                                                                          : page.m_pNewestFrame);
            page.hide();

            // The capture begins only now, so nothing that the preparation above may log is
            // counted.
            LogCapture log;
            run(page, operation);
            if (!check)
                continue;

            QCOMPARE(page.m_pStackedWidget->currentWidget()->objectName(), frame);
            const bool closeExpected = closeRule == CloseUnchanged ? closeBefore : closeRule == CloseEnabled;
            QCOMPARE(page.m_pCloseBtn->isEnabled(), closeExpected);
            QCOMPARE(page.m_bTitleBanner, banner);
            QCOMPARE(page.m_pTitleLabel->isHidden(), banner);
            QCOMPARE(page.m_pIconLabel->isHidden(), banner);
            QCOMPARE(page.isVisible(), needUI);
            // For a shown page the styles have to agree with the state: the disabled style exactly
            // when the button is disabled, and the picture in the top frame exactly when the
            // banner is on.
            if (needUI) {
                QCOMPARE(page.m_pCloseBtn->styleSheet() == page.m_sCloseBtnDisabledStyle, !closeExpected);
                QCOMPARE(page.m_pTopFrame->styleSheet().contains(QLatin1String("border-image")), banner);
            } else {
                // Nothing of the look is made for a window that has not been shown.
                QVERIFY(!page.findChild<QFrame*>(QStringLiteral("backgroundFrame")));
                QVERIFY(page.m_pCloseBtn->styleSheet().isEmpty());
                QVERIFY(page.m_pStackedWidget->currentWidget()->styleSheet().isEmpty());
                QCOMPARE(page.m_pSearchMovie->state(), QMovie::NotRunning);
                QCOMPARE(page.m_pInstallingMovie->state(), QMovie::NotRunning);
            }

            QStringList expected;
            if (!logText.isEmpty()) {
                expected << logText;
            }
            // Each state ends in showWindow, in a silent run too; the logged value says whether
            // the window was allowed to appear.
            expected << QStringLiteral("KelUpdateMainPage::showWindow() %1").arg(needUI ? "true" : "false");
            QCOMPARE(pageLines(log), expected);
        }
    };

    auto page = makePage(1.0, needUI);
    QCOMPARE(page->isVisible(), needUI);
    walk(*page, true);
    // A QCOMPARE that fails inside walk returns only from the lambda. Without this question the
    // test would go on and compare the looks of a page that is already known to be wrong.
    if (QTest::currentTestFailed() || shown != ShownLater)
        return;

    // Shown later (a forwarded launch that allows the window), the page looks as one that was shown all along.
    auto atOnce = makePage(1.0, true);
    // Takes the second page through the same preparation and both starts, unchecked, because the
    // "with UI" row covers it. Any difference found afterwards then comes from the late showing
    // alone.
    walk(*atOnce, false);
    qApp->setProperty("autoupdate", true);
    page->showWindow();
    QVERIFY(page->isVisible());
    QCOMPARE(page->m_pStackedWidget->currentWidget()->objectName(), frame);
    QCOMPARE(page->m_pCloseBtn->styleSheet() == page->m_sCloseBtnDisabledStyle, !page->m_pCloseBtn->isEnabled());
    QCOMPARE(page->m_pTopFrame->styleSheet().contains(QLatin1String("border-image")), banner);
    compareLooks(*page, *atOnce);
}

// Expects two visible pages of the same scale and scheme that went through the same operations.
// Widgets are paired by their index, so class and object name are compared first: if one page made
// an extra widget or a different order, the mismatch is reported there and not as a puzzling
// difference in style or geometry.
void TestKelUpdateMainPage::compareLooks(KelUpdateMainPage& later, KelUpdateMainPage& atOnce)
{
    // Widget by widget (both pages make theirs in the same order), then the picture as a whole. A text
    // changed on a shown window is laid out again from the event loop: that happens first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QList<QWidget*> laterWidgets = later.findChildren<QWidget*>();
    const QList<QWidget*> atOnceWidgets = atOnce.findChildren<QWidget*>();
    QCOMPARE(laterWidgets.size(), atOnceWidgets.size());
    for (int i = 0; i < laterWidgets.size(); ++i) {
        QWidget* const a = laterWidgets.at(i);
        QWidget* const b = atOnceWidgets.at(i);
        // QVERIFY2 prints only the text it is given, so class and object name go into it to tell
        // which pair of widgets differs.
        const QString what = QStringLiteral("%1 %2").arg(QLatin1String(b->metaObject()->className()), b->objectName());
        QVERIFY2(a->metaObject() == b->metaObject() && a->objectName() == b->objectName(), qPrintable(what));
        QVERIFY2(a->styleSheet() == b->styleSheet(), qPrintable(what));
        QVERIFY2(a->isVisible() == b->isVisible(), qPrintable(what));
        // What cannot be seen is laid out when it is shown.
        QVERIFY2(!a->isVisible() || a->geometry() == b->geometry(), qPrintable(what));
        QVERIFY2(a->isEnabled() == b->isEnabled(), qPrintable(what));
        QVERIFY2(a->font() == b->font(), qPrintable(what));
        if (auto* label = qobject_cast<QLabel*>(a)) {
            QVERIFY2(label->text() == qobject_cast<QLabel*>(b)->text(), qPrintable(what));
        }
    }
    // The walk over the widgets does not reach movies and layout margins, so these are compared on
    // their own.
    QCOMPARE(later.m_pSearchMovie->state(), atOnce.m_pSearchMovie->state());
    QCOMPARE(later.m_pInstallingMovie->state(), atOnce.m_pInstallingMovie->state());
    QCOMPARE(later.m_pDownloadLayout->contentsMargins(), atOnce.m_pDownloadLayout->contentsMargins());
    // grab renders the widgets themselves, not the screen, so it does not matter where the two
    // windows stand or whether one covers the other.
    const QImage laterPicture = later.grab().toImage();
    const QImage atOncePicture = atOnce.grab().toImage();
    QVERIFY(!laterPicture.isNull());
    QCOMPARE(laterPicture, atOncePicture);
}

void TestKelUpdateMainPage::shownLaterLooksAsBuiltAtOnce_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QVariantMap>("scheme");
    // Run one after another on both pages. The order is part of the case, because a state can take
    // over something from the one before it, such as the progress or the state of the close
    // button.
    QTest::addColumn<QList<int>>("operations");

    const QVariantMap blue{{"style", QStringLiteral("1")},
                           {"backPicAddr", QStringLiteral(":/versionUpdate/images/ID_BACK.png")}};
    const QVariantMap green{{"style", QStringLiteral("2")},
                            {"backPicAddr", QStringLiteral(":/versionUpdate/images/ID_BACK_GREEN.png")}};
    // Only this set brings colours of its own; the other two name just a style and a banner
    // picture. cleanup removes the colour properties after the row, so they cannot reach a row
    // that does not set them.
    const QVariantMap custom{{"style", QStringLiteral("3")},
                             {"colorType", QStringLiteral("2")},
                             {"defaultColor", QStringLiteral("#6C4CE0")},
                             {"btnDefaultColor", QStringLiteral("#6C4CE0")},
                             {"btnHoverColor", QStringLiteral("#8467EA")},
                             {"backPicAddr", QStringLiteral(":/versionUpdate/images/ID_BACK.png")}};
    QTest::newRow("searching, service road, 0.8") << 0.8 << blue << QList<int>{HintService};
    QTest::newRow("up to date, 1") << 1.0 << blue << QList<int>{HintWide, NewestCurrent};
    QTest::newRow("new version, green, 2") << 2.0 << green << QList<int>{HintWide, FindNew};
    QTest::newRow("reference download, custom, 1")
        << 1.0 << custom << QList<int>{HintService, FindNew, DownloadingReference, Progress};
    // The bar is moved to 45 before the failure. The late page has to arrive at the same bar,
    // failure colours and error row, although none of it was drawn while the states went by.
    QTest::newRow("download failed, 0.8")
        << 0.8 << blue << QList<int>{HintWide, FindNew, DownloadingMain, Progress, DownloadFailed};
    // The second download has to undo the failure look. If the silent page only remembered that a
    // failure had occurred, it would come up with the error row still in place.
    QTest::newRow("failed, then downloading again, green, 1")
        << 1.0 << green << QList<int>{FindNew, DownloadingMain, DownloadFailed, DownloadingMain, Progress};
    QTest::newRow("installing, custom, 2") << 2.0 << custom << QList<int>{FindNew, DownloadingMain, InstallingMain};
    // Goes through a reference package and then the main one, so text, close button and installing
    // movie change several times before the page is first seen.
    QTest::newRow("installed, 1") << 1.0 << blue
                                  << QList<int>{FindNew, DownloadingReference, InstallingReference, DownloadingMain,
                                                InstallSuccess};
    QTest::newRow("install failed, custom, 0.8") << 0.8 << custom << QList<int>{InstallingMain, InstallFailed};
    QTest::newRow("network error, 1") << 1.0 << blue << QList<int>{HintService, NetError};
    QTest::newRow("adjust time, green, 2") << 2.0 << green << QList<int>{AdjustTime};
}

void TestKelUpdateMainPage::shownLaterLooksAsBuiltAtOnce()
{
    QFETCH(double, scale);
    QFETCH(QVariantMap, scheme);
    QFETCH(QList<int>, operations);
    setAppProperties(scheme);
    QString iconFile = m_world->path(QStringLiteral("product/icon.png"));
    QDir().mkpath(QFileInfo(iconFile).path());
    QImage icon(40, 40, QImage::Format_ARGB32);
    icon.fill(QColor(QStringLiteral("#FF8A00")));
    QVERIFY(icon.save(iconFile));
    qApp->setProperty("iconpath", QDir(QCoreApplication::applicationDirPath()).relativeFilePath(iconFile));

    // makePage writes the shared property, so the silent page has to be finished before the
    // visible one is made. From then on the property says true, yet the operations on the silent
    // page must not bring it up; that takes a direct call of showWindow below.
    auto later = makePage(scale, false);
    auto atOnce = makePage(scale, true);
    for (int operation : operations) {
        run(*later, operation);
        run(*atOnce, operation);
    }
    QVERIFY(!later->isVisible());
    QVERIFY(!later->findChild<QFrame*>(QStringLiteral("backgroundFrame")));
    // Not even the icon is loaded for a page that has not been shown. The file exists, so the
    // picture must be there after showWindow.
    QVERIFY(later->m_pIconLabel->pixmap(Qt::ReturnByValue).isNull());

    qApp->setProperty("autoupdate", true);
    later->showWindow();
    QVERIFY(later->isVisible());
    QVERIFY(!later->isMinimized());
    QCOMPARE(later->m_pIconLabel->pixmap(Qt::ReturnByValue).size(), QSize(int(22 * scale), int(22 * scale)));
    compareLooks(*later, *atOnce);

    // From then on both go the same way.
    for (int operation : {int(DownloadingMain), int(Progress), int(NewestAfterRestart)}) {
        run(*later, operation);
        run(*atOnce, operation);
        compareLooks(*later, *atOnce);
    }
}

void TestKelUpdateMainPage::downloadingFrameLooks()
{
    const double scale = 0.8;
    auto page = makePage(scale);
    // Sets the bar to a value other than 0, so that the reset by showDowndingFrame can be seen.
    page->setProgress(63);
    QCOMPARE(page->m_pProgressBar->value(), 63);
    QCOMPARE(page->m_pPercentLabel->text(), QStringLiteral("63%"));

    page->showDowndingFrame(false);
    QCOMPARE(page->m_pDownloadNoticeLabel->text(), QObject::tr("ID_SOFTWARE_DOWNLOADING_NOTICE_REF"));
    QCOMPARE(page->m_pProgressBar->value(), 0);
    QCOMPARE(page->m_pPercentLabel->text(), QStringLiteral("0%"));

    page->showDownloadFailedFrame();
    QCOMPARE(page->m_pStackedWidget->currentWidget(), page->m_pDownloadingFrame);
    QCOMPARE(page->m_pProgressBar->styleSheet(), page->m_sProgressFailStyle);
    QVERIFY(page->m_pProgressBar->styleSheet().contains(QLatin1String("#F1453B")));
    // The error row is 30 * 0.8 = 24 high, and the bottom margin gives up exactly that much: 38
    // without the row, 14 with it. Changing one of the two without the other would shift the
    // frame's content when a download fails.
    QCOMPARE(page->m_pDownloadLayout->contentsMargins(), QMargins(0, 16, 0, 14));
    QVERIFY(page->m_pDownloadErrorArea->isVisible());

    // The retry after a failure: bar style, margins, error row and value all have to return to
    // those of a fresh download, or the new attempt would look like a failed one.
    page->setProgress(40);
    page->showDowndingFrame(true);
    QCOMPARE(page->m_pDownloadNoticeLabel->text(), QObject::tr("ID_SOFTWARE_DOWNLOADING_NOTICE_MAIN"));
    QCOMPARE(page->m_pProgressBar->styleSheet(), page->m_sProgressStyle);
    QCOMPARE(page->m_pDownloadLayout->contentsMargins(), QMargins(0, 16, 0, 38));
    QVERIFY(!page->m_pDownloadErrorArea->isVisible());
    QCOMPARE(page->m_pProgressBar->value(), 0);
    QCOMPARE(page->m_pPercentLabel->text(), QStringLiteral("0%"));
}

void TestKelUpdateMainPage::installingSpinnerRunsOnlyWhileInstalling()
{
    auto page = makePage();
    QCOMPARE(page->m_pSearchMovie->state(), QMovie::Running);
    QCOMPARE(page->m_pInstallingMovie->state(), QMovie::NotRunning);

    page->showInstallingFrame(false);
    QCOMPARE(page->m_pInstallingLabel->text(), QObject::tr("ID_INSTALLING_SOFT_REFER"));
    QCOMPARE(page->m_pInstallingMovie->state(), QMovie::Running);
    // Both ways out of an installation have to stop the movie, the failed one here and the
    // successful one below.
    page->showInstallFailedFrame();
    QCOMPARE(page->m_pInstallingMovie->state(), QMovie::NotRunning);

    page->showInstallingFrame(true);
    QCOMPARE(page->m_pInstallingLabel->text(), QObject::tr("ID_INSTALLING_SOFT"));
    QCOMPARE(page->m_pInstallingMovie->state(), QMovie::Running);
    page->showInstallSucessFrame();
    QCOMPARE(page->m_pInstallingMovie->state(), QMovie::NotRunning);
}

void TestKelUpdateMainPage::moviesRunOnlyWhileSeen()
{
    // A silent run walks the movie frames without ever starting a movie.
    auto page = makePage(1.0, false);
    QCOMPARE(page->m_pSearchMovie->state(), QMovie::NotRunning);
    page->showInstallingFrame(true);
    QCOMPARE(page->m_pInstallingMovie->state(), QMovie::NotRunning);
    page->showSearchVerFrame();
    QCOMPARE(page->m_pSearchMovie->state(), QMovie::NotRunning);
    // QMovie reports frame -1 until it has read its first frame, so the movie was not even
    // decoded, let alone started and stopped again.
    QCOMPARE(page->m_pSearchMovie->currentFrameNumber(), -1);

    // Shown, the current frame's movie runs; minimised or hidden, none does.
    qApp->setProperty("autoupdate", true);
    page->showWindow();
    QCOMPARE(page->m_pSearchMovie->state(), QMovie::Running);
    QCOMPARE(page->m_pInstallingMovie->state(), QMovie::NotRunning);
    // Minimising goes through the slot of the title bar's button. A minimised window still counts
    // as visible to Qt, so the movies must not depend on isVisible alone.
    page->slotClickedMin(false);
    QVERIFY(page->isMinimized());
    QCOMPARE(page->m_pSearchMovie->state(), QMovie::NotRunning);
    page->showWindow();
    QCOMPARE(page->m_pSearchMovie->state(), QMovie::Running);

    page->showInstallingFrame(false);
    QCOMPARE(page->m_pSearchMovie->state(), QMovie::NotRunning);
    QCOMPARE(page->m_pInstallingMovie->state(), QMovie::Running);
    // hide and show are called directly, without an operation of the page in between. The movie
    // therefore has to follow the window's own visibility, not just the calls that change the
    // state.
    page->hide();
    QCOMPARE(page->m_pInstallingMovie->state(), QMovie::NotRunning);
    page->show();
    QCOMPARE(page->m_pInstallingMovie->state(), QMovie::Running);
    page->showInstallSucessFrame();
    QCOMPARE(page->m_pInstallingMovie->state(), QMovie::NotRunning);
}

void TestKelUpdateMainPage::findNewAndNewestTexts()
{
    auto page = makePage();
    const QJsonObject data{{"firewareurl", "http://host.invalid/app/classroom.setup.zip"},
                           {"firewarename", "Classroom"},
                           {"version", "2.1.0"}};
    // The new version, 2.1.0, comes from this answer. The current one, 2.0.3, comes from the
    // buildversion property that init sets and setParam stores.
    page->m_pUpdateData->setInternetVersionInfo(QJsonObject{{"success", true}, {"data", data}});

    page->showFindNewFrame();
    QCOMPARE(page->m_pNewVersionLabel->text(), QStringLiteral("2.1.0"));
    QCOMPARE(page->m_pCurVersionLabel->text(), QStringLiteral("2.0.3"));

    // The flag only chooses between two texts; the frame is the same for both.
    page->showNewestFrame(false);
    QCOMPARE(page->m_pNewestTipLabel->text(), QObject::tr("ID_SOFTWARE_ISNEWEST_TIP2"));
    page->showNewestFrame(true);
    QCOMPARE(page->m_pNewestTipLabel->text(), QObject::tr("ID_SOFTWARE_ISNEWEST_TIP"));
}

void TestKelUpdateMainPage::silentRunNeverBecomesVisible()
{
    auto page = makePage(1.0, false);
    for (int operation = SearchVer; operation <= AdjustTime; ++operation) {
        run(*page, operation);
        QVERIFY(!page->isVisible());
        // windowHandle is null until a native window has been made, hence the question before it
        // is used. If there is one, it must be hidden too.
        QVERIFY(!page->windowHandle() || !page->windowHandle()->isVisible());
    }
    // Even a direct call must not show the window as long as the property, set to false by
    // makePage, forbids it.
    page->showWindow();
    QVERIFY(!page->isVisible());
    run(*page, FindNew);
    QVERIFY(!page->isVisible());
    // Nor is anything of its look made: no background, no style, no picture, no movie decoded.
    QVERIFY(!page->findChild<QFrame*>(QStringLiteral("backgroundFrame")));
    QVERIFY(page->m_pTopFrame == nullptr);
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        QVERIFY2(widget->styleSheet().isEmpty(), qPrintable(widget->objectName()));
        // A QStackedWidget brings a layout of its own and is left out. No other widget may have
        // one yet: the layouts are made together with the look, when the page is first shown.
        QVERIFY(widget == page->m_pStackedWidget || !widget->layout());
    }
    QCOMPARE(page->m_pSearchMovie->currentFrameNumber(), -1);
    QCOMPARE(page->m_pInstallingMovie->currentFrameNumber(), -1);
}

void TestKelUpdateMainPage::showWindowFollowsAutoUpdate()
{
    auto page = makePage(1.0, false);
    page->showNewestFrame(true);

    LogCapture log;
    qApp->setProperty("autoupdate", true);
    page->showWindow();
    QVERIFY(page->isVisible());
    QVERIFY(!page->isMinimized());
    QCOMPARE(page->m_pStackedWidget->currentWidget(), page->m_pNewestFrame);
    // From now on the show operations show the window too.
    page->hide();
    page->showNetErrorFrame();
    QVERIFY(page->isVisible());

    // Withdrawing the permission does not hide a window that is already up. It only keeps later
    // calls from showing it again, as the hidden page below proves.
    qApp->setProperty("autoupdate", false);
    page->showWindow();
    QVERIFY(page->isVisible());
    page->hide();
    page->showAdjustTimeFrame();
    QVERIFY(!page->isVisible());
    // Four calls, four lines: showWindow, showNetErrorFrame, showWindow with the permission
    // withdrawn, and showAdjustTimeFrame. Hiding the page and setting the property add none.
    QCOMPARE(log.linesStartingWith(QStringLiteral("KelUpdateMainPage::showWindow()")),
             QStringList({"KelUpdateMainPage::showWindow() true", "KelUpdateMainPage::showWindow() true",
                          "KelUpdateMainPage::showWindow() false", "KelUpdateMainPage::showWindow() false"}));
}

void TestKelUpdateMainPage::frameButtons_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<bool>("closes");
    // The only row in which the button does not end the run: the search goes on in the minimised
    // window.
    QTest::newRow("searching: I Known minimises") << int(SearchVer) << "ID_KNOWN" << false;
    QTest::newRow("new version: Cancel closes") << int(FindNew) << "ID_DO_NEXTTIME" << true;
    QTest::newRow("download failed: Cancel link closes") << int(DownloadFailed) << "ID_DO_NEXTTIME" << true;
    QTest::newRow("install failed: Cancel closes") << int(InstallFailed) << "ID_DO_NEXTTIME" << true;
    QTest::newRow("install succeeded: Finished closes") << int(InstallSuccess) << "ID_FINISHED" << true;
    QTest::newRow("up to date: I Known closes") << int(NewestCurrent) << "ID_KNOWN" << true;
    QTest::newRow("network error: I Known closes") << int(NetError) << "ID_KNOWN" << true;
    QTest::newRow("adjust time: I Known closes") << int(AdjustTime) << "ID_KNOWN" << true;
}

void TestKelUpdateMainPage::frameButtons()
{
    QFETCH(int, operation);
    QFETCH(QString, buttonText);
    QFETCH(bool, closes);

    auto page = makePage();
    run(*page, operation);
    QWidget* frame = page->m_pStackedWidget->currentWidget();
    QAbstractButton* target = nullptr;
    for (QAbstractButton* button : frame->findChildren<QAbstractButton*>()) {
        if (button->text() == QObject::tr(buttonText.toUtf8().constData()) && button->isVisible()) {
            // Clicking the first of two equal buttons could pass with the wrong one, so a second
            // match fails the row.
            QVERIFY2(!target, "two visible buttons with the same text");
            target = button;
        }
    }
    QVERIFY(target);

    LogCapture log;
    QTest::mouseClick(target, Qt::LeftButton);
    QCOMPARE(page->m_bClosing, closes);
    QCOMPARE(pageLines(log).contains(QStringLiteral("KelUpdateMainPage closeWindow")), closes);
    if (closes) {
        QVERIFY(!page->isVisible());
    } else {
        // Qt calls a minimised window visible. Both checks together tell "minimised" from "hidden"
        // and "closed".
        QVERIFY(page->isMinimized());
        QVERIFY(page->isVisible());
    }
}

void TestKelUpdateMainPage::closeWithoutMainDownloadEndsRun_data()
{
    QTest::addColumn<bool>("downloading");
    QTest::addColumn<bool>("mainApp");
    // The question is asked only when a download is running and it is the main package. These rows
    // are the three other combinations of the two flags; closeDuringMainDownloadAsksFirst covers
    // the fourth.
    QTest::newRow("nothing downloading") << false << false;
    QTest::newRow("main package chosen, not downloading") << false << true;
    QTest::newRow("reference package downloading") << true << false;
}

void TestKelUpdateMainPage::closeWithoutMainDownloadEndsRun()
{
    QFETCH(bool, downloading);
    QFETCH(bool, mainApp);
    auto page = makePage();
    // The flags are set directly, so no download has to run to reach the state.
    page->m_bDownloading = downloading;
    page->m_bMainAppUpdate = mainApp;

    LogCapture log;
    page->slotClickedCloseBtn(false);
    QCOMPARE(pageLines(log), QStringList({"KelUpdateMainPage closeWindow"}));
    QVERIFY(page->m_bClosing);
    QVERIFY(!page->isVisible());
    QCOMPARE(page->m_pStopDownloadWidget, nullptr);
}

void TestKelUpdateMainPage::closeDuringMainDownloadAsksFirst()
{
    auto page = makePage();
    page->showDowndingFrame(true);
    page->m_bDownloading = true;
    page->m_bMainAppUpdate = true;

    LogCapture log;
    QTest::mouseClick(page->m_pCloseBtn, Qt::LeftButton);
    // The page deletes the box in the course of this test. A QPointer turns null when that
    // happens, where a plain pointer would be left dangling.
    QPointer<KelStopDownloadWidget> box = page->m_pStopDownloadWidget;
    QVERIFY(box);
    QCOMPARE(box->parentWidget(), page.get());
    QVERIFY(box->isVisible());
    QVERIFY(page->isVisible());
    QVERIFY(!page->m_bClosing);
    // The page hands its white button style to OK and its filled style to Cancel.
    auto* ok = box->findChild<QToolButton*>(QStringLiteral("okButton"));
    auto* cancel = box->findChild<QToolButton*>(QStringLiteral("cancelButton"));
    QVERIFY(ok && cancel);
    QCOMPARE(ok->styleSheet(), page->m_sSecondaryButtonStyle);
    QCOMPARE(cancel->styleSheet(), page->m_sPrimaryButtonStyle);

    // Cancel hides the box and keeps downloading; the next close shows the very same box.
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(box);
    QVERIFY(!box->isVisible());
    QVERIFY(page->m_bDownloading);
    QVERIFY(page->isVisible());
    page->slotClickedCloseBtn(false);
    QCOMPARE(page->m_pStopDownloadWidget, box.data());
    QVERIFY(box->isVisible());
    // Counts the page's children as well, because a second box could exist without the page's
    // pointer changing.
    QCOMPARE(page->findChildren<KelStopDownloadWidget*>().size(), 1);
    // Neither asking nor cancelling may end the run, so closeWindow has not been logged up to
    // here.
    QVERIFY(pageLines(log).isEmpty());

    // Confirming deletes the box and ends the run.
    QTest::mouseClick(ok, Qt::LeftButton);
    // The page has to drop its pointer at once, whereas the box itself may be deleted only later
    // from the event loop. That is why the last check below waits and processes events until the
    // QPointer is null.
    QCOMPARE(page->m_pStopDownloadWidget, nullptr);
    QVERIFY(!page->m_bDownloading);
    QVERIFY(page->m_bClosing);
    QVERIFY(!page->isVisible());
    QVERIFY(pageLines(log).contains(QStringLiteral("KelUpdateMainPage closeWindow")));
    QTRY_VERIFY(box.isNull());
}

void TestKelUpdateMainPage::confirmationClosedOtherwiseIsForgotten()
{
    auto page = makePage();
    page->m_bDownloading = true;
    page->m_bMainAppUpdate = true;
    page->slotClickedCloseBtn(false);
    QPointer<KelStopDownloadWidget> box = page->m_pStopDownloadWidget;
    QVERIFY(box);
    // Closed by other means, the box deletes itself; the page must not keep it.
    box->close();
    QTRY_VERIFY(box.isNull());
    // If the page kept the pointer, the next close click would use a deleted box. With the pointer
    // cleared, the click makes a new one.
    QCOMPARE(page->m_pStopDownloadWidget, nullptr);
    page->slotClickedCloseBtn(false);
    QVERIFY(page->m_pStopDownloadWidget);
    QVERIFY(page->m_pStopDownloadWidget->isVisible());
}

void TestKelUpdateMainPage::closeEventRule()
{
    auto page = makePage();
    page->showDowndingFrame(true);
    page->m_bDownloading = true;
    page->m_bMainAppUpdate = true;

    // Before closeWindow every close event is ignored and turned into a close-button click.
    QCloseEvent first;
    QApplication::sendEvent(page.get(), &first);
    QVERIFY(!first.isAccepted());
    QVERIFY(page->m_pStopDownloadWidget && page->m_pStopDownloadWidget->isVisible());
    QVERIFY(!page->m_bClosing);
    // close returns whether the widget was closed, so this is the same refusal seen through the
    // call that other code would use.
    QVERIFY(!page->close());
    QVERIFY(page->isVisible());

    // Once the download is no longer the main one, the click ends the run and the window really closes.
    page->slotClickedStopCancel();
    // m_bDownloading is still true. Clearing this one flag is enough to drop the question, as for
    // a reference package.
    page->m_bMainAppUpdate = false;
    LogCapture log;
    // closeWindow runs while close is still at work, set off by the very event that close sends.
    // The call must still return true, and the single log line below shows that closeWindow did
    // not run a second time.
    QVERIFY(page->close());
    QVERIFY(page->m_bClosing);
    QVERIFY(!page->isVisible());
    QCOMPARE(pageLines(log), QStringList({"KelUpdateMainPage closeWindow"}));

    // After closeWindow a close event is let through untouched.
    log.clear();
    QCloseEvent later;
    // An event starts out accepted. Ignoring it first makes the check below mean that it was
    // accepted on its way through the page, not merely that nobody touched it.
    later.ignore();
    QApplication::sendEvent(page.get(), &later);
    QVERIFY(later.isAccepted());
    QVERIFY(pageLines(log).isEmpty());
}

void TestKelUpdateMainPage::dragOnlyWithLeftButton()
{
    auto page = makePage();
    page->move(100, 100);
    const QPoint start = page->pos();
    const QPoint local(50, 20);
    auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons) {
        // The global position is the one that counts for a drag. The local one is worked out anew
        // for each event, because the window may have moved since the last.
        QMouseEvent event(type, page->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(page.get(), &event);
        return event.isAccepted();
    };
    const QPoint grip = page->mapToGlobal(local);

    // With the right button neither the press nor the following move may start a drag; the window
    // stays at its start position.
    send(QEvent::MouseButtonPress, grip, Qt::RightButton, Qt::RightButton);
    QVERIFY(!page->m_bDragging);
    send(QEvent::MouseMove, grip + QPoint(40, 30), Qt::NoButton, Qt::RightButton);
    QCOMPARE(page->pos(), start);
    send(QEvent::MouseButtonRelease, grip + QPoint(40, 30), Qt::RightButton, Qt::NoButton);

    QVERIFY(send(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton));
    QVERIFY(page->m_bDragging);
    // The offset is the distance from the window's corner to the pointer. A move puts the window
    // at the pointer's position minus this offset, so a pointer that has gone (40, 30) further
    // takes the window exactly (40, 30) along.
    QCOMPARE(page->m_dragOffset, grip - start);
    QVERIFY(send(QEvent::MouseMove, grip + QPoint(40, 30), Qt::NoButton, Qt::LeftButton));
    QCOMPARE(page->pos(), start + QPoint(40, 30));
    send(QEvent::MouseButtonRelease, grip + QPoint(40, 30), Qt::LeftButton, Qt::NoButton);
    QVERIFY(!page->m_bDragging);
    // Without a held button nothing moves even while the flag would allow it.
    send(QEvent::MouseMove, grip + QPoint(90, 90), Qt::NoButton, Qt::NoButton);
    QCOMPARE(page->pos(), start + QPoint(40, 30));
}

void TestKelUpdateMainPage::titleBannerTwiceChangesNothing()
{
    qApp->setProperty("backPicAddr", QStringLiteral(":/versionUpdate/images/ID_BACK.png"));
    auto page = makePage();
    page->setTitleBanner(true);
    QVERIFY(page->m_pTopFrame->styleSheet().contains(
        QLatin1String("border-image:url(:/versionUpdate/images/ID_BACK.png)")));
    QVERIFY(page->m_pTitleLabel->isHidden());
    QVERIFY(page->m_pIconLabel->isHidden());
    QVERIFY(page->m_pTitleLabel->styleSheet().contains(QLatin1String("background-color:transparent")));

    // A style of the test's own. If it is still there after the second call with the same value,
    // that call has not restyled anything. The title label, shown by hand, has to stay shown for
    // the same reason.
    const QString marker = QStringLiteral("QPushButton{border:1px solid red}");
    page->m_pMinBtn->setStyleSheet(marker);
    page->m_pCloseBtn->setStyleSheet(marker);
    page->m_pTopFrame->setStyleSheet(marker);
    page->m_pTitleLabel->show();
    page->setTitleBanner(true);
    QCOMPARE(page->m_pMinBtn->styleSheet(), marker);
    QCOMPARE(page->m_pCloseBtn->styleSheet(), marker);
    QCOMPARE(page->m_pTopFrame->styleSheet(), marker);
    QVERIFY(!page->m_pTitleLabel->isHidden());

    // This time the value does change, so the markers must be replaced: dark glyphs, the icon back
    // in view and the plain colour of style 1 in place of the picture.
    page->setTitleBanner(false);
    QCOMPARE(page->m_pMinBtn->styleSheet(), page->m_sMinBtnDarkStyle);
    QCOMPARE(page->m_pCloseBtn->styleSheet(), page->m_sCloseBtnDarkStyle);
    QVERIFY(!page->m_pIconLabel->isHidden());
    QVERIFY(page->m_pTopFrame->styleSheet().contains(QLatin1String("background-color:#1890FF")));
}

void TestKelUpdateMainPage::closeDisabledReachesNoSlot()
{
    auto page = makePage();
    page->setCloseEnabled(false);
    QCOMPARE(page->m_pCloseBtn->styleSheet(), page->m_sCloseBtnDisabledStyle);
    LogCapture log;
    // Qt gives no mouse clicks to a disabled button, so the page's slot must not run: no closing
    // and no log line.
    QTest::mouseClick(page->m_pCloseBtn, Qt::LeftButton);
    QVERIFY(!page->m_bClosing);
    QVERIFY(page->isVisible());
    QVERIFY(pageLines(log).isEmpty());

    // Starting the Internet search unlocks the button. Its style has to return to the dark glyph
    // that fits the title bar without a banner, not stay grey on a button that works again.
    page->setSearchNetFromWide(true);
    QVERIFY(page->m_pCloseBtn->isEnabled());
    QCOMPARE(page->m_pCloseBtn->styleSheet(), page->m_sCloseBtnDarkStyle);
    QTest::mouseClick(page->m_pCloseBtn, Qt::LeftButton);
    QVERIFY(page->m_bClosing);
}

void TestKelUpdateMainPage::closeEnabledKeepsBanner()
{
    qApp->setProperty("style", QStringLiteral("3"));
    qApp->setProperty("colorType", QStringLiteral("2"));
    qApp->setProperty("defaultColor", QStringLiteral("#123456"));
    qApp->setProperty("backPicAddr", QStringLiteral("/pictures/banner.png"));
    auto page = makePage();
    page->showInstallingFrame(true);
    QVERIFY(!page->m_pCloseBtn->isEnabled());
    // Installing has set the banner and locked the button. Unlocking restyles the close button,
    // and this must not bring back the icon and title or replace the custom banner picture and
    // title colour.
    page->setCloseEnabled(true);
    QVERIFY(page->m_pIconLabel->isHidden());
    QVERIFY(page->m_pTitleLabel->isHidden());
    QVERIFY(page->m_pTopFrame->styleSheet().contains(QLatin1String("border-image:url(/pictures/banner.png)")));
    QVERIFY(page->m_pTitleLabel->styleSheet().contains(QLatin1String("color: #123456;")));
    // Colour type "2" selects the white glyphs.
    QCOMPARE(page->m_pMinBtn->styleSheet(), page->m_sMinBtnLightStyle);
    QCOMPARE(page->m_pCloseBtn->styleSheet(), page->m_sCloseBtnLightStyle);
}

void TestKelUpdateMainPage::searchNetFromWide_data()
{
    QTest::addColumn<bool>("fromWide");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<bool>("closeEnabled");
    // The two roads are opposites: the Internet road clears the tip and unlocks the close button,
    // while the service road shows a tip and locks it.
    QTest::newRow("Internet road") << true << QString() << true;
    QTest::newRow("service road") << false << QObject::tr("ID_SEARCHING_VERSION_10SEC") << false;
}

void TestKelUpdateMainPage::searchNetFromWide()
{
    QFETCH(bool, fromWide);
    QFETCH(QString, tip);
    QFETCH(bool, closeEnabled);
    auto page = makePage();
    // Starts from the opposite close state, and below from a stale tip, so both results have to
    // come from the call itself.
    page->setCloseEnabled(!closeEnabled);
    page->m_pSearchTipLabel->setText(QStringLiteral("stale"));
    LogCapture log;
    page->setSearchNetFromWide(fromWide);
    QCOMPARE(page->m_pSearchTipLabel->text(), tip);
    QCOMPARE(page->m_pCloseBtn->isEnabled(), closeEnabled);
    QCOMPARE(
        pageLines(log),
        QStringList({QStringLiteral("KelUpdateMainPage setSearchNetFromWide %1").arg(fromWide ? "true" : "false")}));
}

void TestKelUpdateMainPage::keyboardWalksTheFrameButtons_data()
{
    QTest::addColumn<QList<int>>("operations");
    QTest::addColumn<QStringList>("tabOrder"); // the buttons' texts, from the first Tab on
    QTest::addColumn<QString>("mainButton");   // what Enter presses with no button focused; empty: nothing
    QTest::newRow("searching") << QList<int>{SearchVer} << QStringList{"ID_KNOWN"} << "ID_KNOWN";
    // The main button is not the first one in the tab order here: Tab reaches ID_DO_NEXTTIME
    // first, while Enter without a focused button presses ID_UPDATE_NOW.
    QTest::newRow("new version") << QList<int>{FindNew} << QStringList{"ID_DO_NEXTTIME", "ID_UPDATE_NOW"}
                                 << "ID_UPDATE_NOW";
    // A running download offers no button, so Enter must press nothing and Tab must find nothing
    // to focus.
    QTest::newRow("downloading") << QList<int>{DownloadingMain} << QStringList{} << "";
    QTest::newRow("download failed") << QList<int>{DownloadingMain, DownloadFailed}
                                     << QStringList{"ID_RETRY_AGAIN", "ID_DO_NEXTTIME"} << "ID_RETRY_AGAIN";
    QTest::newRow("install failed") << QList<int>{InstallFailed} << QStringList{"ID_DO_NEXTTIME"} << "ID_DO_NEXTTIME";
    QTest::newRow("installed") << QList<int>{InstallSuccess} << QStringList{"ID_FINISHED"} << "ID_FINISHED";
    QTest::newRow("up to date") << QList<int>{NewestCurrent} << QStringList{"ID_KNOWN"} << "ID_KNOWN";
    QTest::newRow("network error") << QList<int>{NetError} << QStringList{"ID_KNOWN"} << "ID_KNOWN";
    QTest::newRow("adjust time") << QList<int>{AdjustTime} << QStringList{"ID_KNOWN"} << "ID_KNOWN";
}

void TestKelUpdateMainPage::keyboardWalksTheFrameButtons()
{
    QFETCH(QList<int>, operations);
    QFETCH(QStringList, tabOrder);
    QFETCH(QString, mainButton);
    // Style 2 has a colour of its own, #00B266. With the style 1 from init, a mark with a fixed
    // default colour might pass unnoticed.
    qApp->setProperty("style", QStringLiteral("2"));
    auto page = makePage();
    QApplication::setActiveWindow(page.get());
    // Qt reports a focus widget only for the active window. Without this wait, press would send
    // each key to the page and Tab would seem to have no effect.
    QVERIFY(QTest::qWaitForWindowActive(page.get()));
    for (int operation : operations)
        run(*page, operation);

    // Every button of the current frame, by its text; clicks are counted, nothing is acted on twice.
    QMap<QString, QAbstractButton*> buttons;
    QMap<QString, int> clicks;
    for (QAbstractButton* button : page->m_pStackedWidget->currentWidget()->findChildren<QAbstractButton*>()) {
        // The error row's buttons belong to the downloading frame but are hidden until a download
        // fails, and hidden buttons are not expected to react.
        if (!button->isVisible())
            continue;
        buttons.insert(button->text(), button);
        // Keep the run going: only count the clicks.
        button->disconnect(page.get());
        // Connected only after the disconnect above, which removes every connection from the
        // button to the page and would take this one with it.
        connect(button, &QAbstractButton::clicked, page.get(), [&clicks, button]() { ++clicks[button->text()]; });
    }
    auto* mark = page->findChild<KelFocusMark*>();
    QVERIFY(mark);
    QCOMPARE(mark->color(), QColor(QStringLiteral("#00B266")));

    // No button has the focus at first: Enter presses the frame's main button, Space nothing.
    press(page.get(), Qt::Key_Return);
    press(page.get(), Qt::Key_Space);
    QMap<QString, int> expectedClicks;
    if (!mainButton.isEmpty())
        expectedClicks[mainButton] = 1;
    // Return and Space were both pressed, yet one click is expected: Return reaches the main
    // button, while Space without a focused button does nothing.
    QCOMPARE(clicks, expectedClicks);
    QVERIFY(!mark->isVisible());

    // Tab goes through the frame's buttons only (never the title bar's), with the mark around the focused one.
    for (int round = 0; round < 2; ++round) {
        // The second round shows that Tab goes from the last button back to the first instead of
        // leaving the frame for the title bar.
        for (const QString& text : tabOrder) {
            press(page.get(), Qt::Key_Tab);
            QAbstractButton* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
            QVERIFY2(focused, qPrintable(text));
            QCOMPARE(focused->text(), text);
            // Waits instead of checking at once, so the mark may follow the focus through the
            // event loop.
            QTRY_VERIFY(mark->isVisible());
            QCOMPARE(mark->target(), focused);
            const QRect around(focused->mapTo(page.get(), QPoint(0, 0)), focused->size());
            // The mark reaches 4 pixels beyond the button on each side: a button of 88 by 32 gets
            // a mark of 96 by 40.
            QCOMPARE(mark->geometry(), around.adjusted(-4, -4, 4, 4));
            // The ring's top edge, drawn in the scheme's colour, in the page's picture.
            const QImage picture = page->grab().toImage();
            // The mark begins 4 pixels above the button, so 3 above, at the middle of its width,
            // lies just inside the mark, on the upper line of the ring. The corners are avoided.
            QCOMPARE(QColor(picture.pixel(around.center().x(), around.top() - 3)), QColor(QStringLiteral("#00B266")));
        }
    }
    if (tabOrder.isEmpty()) {
        press(page.get(), Qt::Key_Tab);
        QVERIFY(!qobject_cast<QAbstractButton*>(QApplication::focusWidget()));
    }

    // Enter and Space press the focused button, not the main one.
    if (!tabOrder.isEmpty()) {
        clicks.clear();
        // The two rounds ended on the last button, so one more Tab focuses the first. Enter and
        // Space then make two clicks on it. In the "new version" row this is not the main button,
        // which must get none.
        press(page.get(), Qt::Key_Tab);
        const QString focused = tabOrder.at(0);
        press(page.get(), Qt::Key_Enter);
        press(page.get(), Qt::Key_Space);
        QCOMPARE(clicks, (QMap<QString, int>{{focused, 2}}));
    }
}

void TestKelUpdateMainPage::escapeIsTheCloseButton()
{
    auto page = makePage();
    QApplication::setActiveWindow(page.get());
    QVERIFY(QTest::qWaitForWindowActive(page.get()));

    // While the close button is disabled Escape does nothing either.
    page->showDowndingFrame(false);
    page->m_bDownloading = true;
    press(page.get(), Qt::Key_Escape);
    QVERIFY(!page->m_bClosing);
    QVERIFY(page->isVisible());

    // During the main download it asks first; in the question Escape is Cancel.
    page->showDowndingFrame(true);
    // showDowndingFrame has unlocked the close button, and m_bDownloading is still true from
    // above. With both flags set, Escape has to open the question instead of ending the run.
    page->m_bMainAppUpdate = true;
    press(page.get(), Qt::Key_Escape);
    QPointer<KelStopDownloadWidget> box = page->m_pStopDownloadWidget;
    QVERIFY(box && box->isVisible());
    // The spies have to be attached before the key is sent. Both signals are watched, because a
    // box that is merely hidden would not tell whether the download was stopped or kept.
    QSignalSpy cancel(box.data(), &KelStopDownloadWidget::stopCancel);
    QSignalSpy stop(box.data(), &KelStopDownloadWidget::stopDownload);
    // Sent straight to the box: press would give the key to the page, as the box is not part of
    // the page's own focus chain when it is a window.
    QTest::keyClick(box.data(), Qt::Key_Escape);
    QCOMPARE(cancel.count(), 1);
    QCOMPARE(stop.count(), 0);
    QVERIFY(!box->isVisible());
    QVERIFY(!page->m_bClosing);

    // Otherwise Escape ends the run as the close button does.
    page->m_bDownloading = false;
    LogCapture log;
    press(page.get(), Qt::Key_Escape);
    QVERIFY(page->m_bClosing);
    QCOMPARE(pageLines(log), QStringList({"KelUpdateMainPage closeWindow"}));
}

void TestKelUpdateMainPage::accessibleNamesInTheCurrentLanguage()
{
    QTranslator chinese;
    QVERIFY(chinese.load(QStringLiteral(":/translations/TavixSoftwareUpdate_zh_CN.qm")));
    // A text is looked up at the moment it is translated, so the translator has to be in place
    // before the page sets its texts.
    QCoreApplication::installTranslator(&chinese);
    auto page = makePage();

    QCOMPARE(accessibleName(page.get()), QStringLiteral("检查更新"));
    QCOMPARE(accessibleName(page->m_pMinBtn), QStringLiteral("最小化"));
    QCOMPARE(accessibleName(page->m_pCloseBtn), QStringLiteral("关闭"));
    // Every button and every text of every frame has a name, in Chinese.
    for (int i = 0; i < page->m_pStackedWidget->count(); ++i) {
        QWidget* const frame = page->m_pStackedWidget->widget(i);
        for (QAbstractButton* button : frame->findChildren<QAbstractButton*>()) {
            // A key without a translation is shown as it is and starts with ID_, so this catches a
            // message that the Chinese translation lacks.
            QVERIFY2(!button->text().startsWith(QLatin1String("ID_")), qPrintable(button->text()));
            QCOMPARE(accessibleName(button), button->text());
        }
    }
    page->showDowndingFrame(true);
    page->setProgress(45);
    for (QLabel* status : {page->m_pDownloadNoticeLabel, page->m_pPercentLabel}) {
        QCOMPARE(accessibleName(status), status->text());
    }
    QCOMPARE(page->m_pPercentLabel->text(), QStringLiteral("45%"));
    // The progress bar is named as its notice says and reports its value.
    QAccessibleInterface* const bar = QAccessible::queryAccessibleInterface(page->m_pProgressBar);
    QVERIFY(bar && bar->valueInterface());
    // The bar has no text of its own to tell a screen reader what is being measured, so its name
    // has to come from the notice above it.
    QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("正在下载，已下载"));
    QCOMPARE(bar->valueInterface()->currentValue().toInt(), 45);
    QCOMPARE(bar->valueInterface()->maximumValue().toInt(), 100);
    // The interface obtained above is asked again: the name must change with the notice and not
    // stay as it was when the bar was built.
    page->showDowndingFrame(false);
    QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("公共资源正在下载，已下载"));

    // Both dialogs.
    KelStopDownloadWidget box(page->m_sSecondaryButtonStyle, page->m_sPrimaryButtonStyle, 1.0, nullptr);
    // The box is a local variable here, so closing it must not delete it.
    box.setAttribute(Qt::WA_DeleteOnClose, false);
    QCOMPARE(accessibleName(&box), QStringLiteral("软件正在下载，确定要关闭吗？"));
    for (QAbstractButton* button : box.findChildren<QAbstractButton*>())
        QVERIFY(accessibleName(button) == QStringLiteral("确定") || accessibleName(button) == QStringLiteral("取消"));
    KelOtherSoftUpdatingWidget other(1.0, nullptr);
    QCOMPARE(accessibleName(&other), QStringLiteral("检查更新"));
    QCOMPARE(QAccessible::queryAccessibleInterface(&other)->text(QAccessible::Description),
             QObject::tr("ID_INSTALLING_TRY"));
    // Other tests compare with the message keys themselves, so the translator must not stay
    // installed.
    QCoreApplication::removeTranslator(&chinese);
}

void TestKelUpdateMainPage::stateChangesAreAnnounced()
{
    g_accessibleEvents.clear();
    // As when a screen reader listens: only then does Qt hand out accessibility events.
    QPlatformAccessibility* const platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(platform);
    platform->setActive(true);
    QAccessible::installUpdateHandler(recordAccessibleEvent);
    // Returns the texts of the alerts since the last call and empties the list, so each comparison
    // sees the effect of one step only. Other kinds of event are dropped. The labels are read
    // through their recorded addresses, so the page has to be alive.
    auto alerts = [] {
        QStringList texts;
        for (const auto& event : g_accessibleEvents) {
            if (event.second == QAccessible::Alert)
                texts << qobject_cast<QLabel*>(event.first)->text();
        }
        g_accessibleEvents.clear();
        return texts;
    };
    // A silent run announces nothing.
    auto silent = makePage(1.0, false);
    // A state change that would be announced on a shown page. Here a screen reader must not speak
    // of a window that the user cannot see.
    silent->showNewestFrame(true);
    QCOMPARE(alerts(), QStringList());

    auto page = makePage();
    // Building a page with UI already shows the search frame, so this alert comes without any
    // further call.
    QCOMPARE(alerts(), QStringList({"ID_VERSION_SEARCHING"}));
    page->showFindNewFrame();
    QCOMPARE(alerts(), QStringList({"ID_SOFTWARE_FINDNEW"}));
    page->showDowndingFrame(true);
    QCOMPARE(alerts(), QStringList({QObject::tr("ID_SOFTWARE_DOWNLOADING_NOTICE_MAIN")}));
    page->showDownloadFailedFrame();
    QCOMPARE(alerts(), QStringList({"ID_DOWNLOAD_FAIL"}));
    page->showInstallingFrame(false);
    QCOMPARE(alerts(), QStringList({"ID_INSTALLING_SOFT_REFER"}));
    page->showInstallSucessFrame();
    QCOMPARE(alerts(), QStringList({"ID_SOFTWARE_UPDATE_SUCCESS"}));
    page->showNewestFrame(true);
    QCOMPARE(alerts(), QStringList({"ID_SOFTWARE_ISNEWEST"}));
    page->showNetErrorFrame();
    QCOMPARE(alerts(), QStringList({"ID_INTER_NETWORK_ERROR"}));
    // Shown later, the page announces the frame it shows.
    qApp->setProperty("autoupdate", true);
    silent->showWindow();
    QCOMPARE(alerts(), QStringList());
    silent->showAdjustTimeFrame();
    QCOMPARE(alerts(), QStringList({"ID_ADJUST_SYSTEM_TIME"}));
    // The handler and the active setting belong to the whole process. They are reset so that the
    // tests that follow run without them.
    QAccessible::installUpdateHandler(nullptr);
    platform->setActive(false);
}

void TestKelUpdateMainPage::closeWindowEndsEventLoopWithZero()
{
    auto page = makePage();
    // The call is put into the event loop because ending a loop has an effect only once it runs;
    // made before exec, it would be lost.
    QTimer::singleShot(0, page.get(), [&page]() { page->closeWindow(); });
    // A safety net: should closeWindow not end the loop, it ends with another code.
    QTimer safetyNet;
    safetyNet.setSingleShot(true);
    connect(&safetyNet, &QTimer::timeout, qApp, []() { QCoreApplication::exit(7); });
    safetyNet.start(20000);
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!page->isVisible());
}

void TestKelUpdateMainPage::programEndsWithZero_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("closed");
    QTest::newRow("window close event") << "close-event" << 0 << true;
    QTest::newRow("title-bar close button") << "close-button" << 0 << true;
    // The helper's time limit ends an untouched window with another code: the zero comes from closeWindow.
    QTest::newRow("nothing closes the window") << "none" << 3 << false;
}

void TestKelUpdateMainPage::programEndsWithZero()
{
    QFETCH(QString, mode);
    QFETCH(int, exitCode);
    QFETCH(bool, closed);

    QProcess helper;
    // The path of the helper comes in as a string macro. A process of its own is needed to see the
    // code with which a whole program ends, not just the value that exec returns.
    helper.start(QStringLiteral(PAGE_CLOSE_HELPER), {mode});
    // The helper ends itself after 5 seconds at the latest, so a window that nothing closes gives
    // code 3 long before these 30 seconds are over. Running into this limit means that the helper
    // hangs.
    QVERIFY2(helper.waitForFinished(30000), qPrintable(helper.errorString()));
    const QString output = QString::fromUtf8(helper.readAllStandardError());
    // Checked before the exit code, because the code of a crashed process has no meaning.
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), exitCode);
    QCOMPARE(output.contains(QLatin1String("KelUpdateMainPage closeWindow")), closed);
    // Shows that the page really came up. Without this, the missing closeWindow line in the "none"
    // row could also come from a helper that never got as far as a window.
    QVERIFY2(output.contains(QLatin1String("KelUpdateMainPage showSearchVerFrame")), qPrintable(output));
}

QTEST_MAIN(TestKelUpdateMainPage)
#include "tst_kelupdatemainpage.moc"
