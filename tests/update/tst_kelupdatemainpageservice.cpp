// The page's conversation with the update service, through the real channel: a real page (offscreen) against
// the update-service double, in a temporary world.
#include "logcapture.h"
#include "testworld.h"
#include "ui/kelstopdownloadwidget.h"
#include "update/kelupdatedata.h"
#include "update/kelupdatemainpage.h"
#include "update/servicewait.h"
#include "updateservicedouble.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

using Double = UpdateServiceDouble;

namespace {

const QString kModel = QStringLiteral("TavixClassroom");
// Used as a prefix, since the event id follows it on the same line, whereas kCloseLine is compared
// with the whole line.
const QString kReceiveLine = QStringLiteral("KelUpdateMainPage slotReceiveIPCMsg");
const QString kCloseLine = QStringLiteral("KelUpdateMainPage closeWindow");

// The version answer's reference document with two reference packages, named b and a in that order.
QJsonObject twoReferences()
{
    // The entries are deliberately out of alphabetical order. The page is expected to work through
    // them as a, then b, so a page that followed the order of the answer would fail.
    return Double::referenceDocument("Classroom", {Double::referenceEntry("Tools B", "http://files/b.setup.zip", "1.0"),
                                                   Double::referenceEntry("Tools A", "http://files/a.zip", "2.0")});
}

QJsonObject oneReference()
{
    return Double::referenceDocument("Classroom", {Double::referenceEntry("Tools A", "http://files/a.zip", "2.0")});
}

QJsonObject noReferences()
{
    return Double::referenceDocument("Classroom", {});
}

// The channel text of a message as the service must receive it: indented JSON, UTF-8, Base64.
QString wire(const QJsonObject& message)
{
    // Requests are compared as finished text, so indentation counts. The order in which a test
    // lists the keys does not, because QJsonObject keeps its keys sorted.
    return QString::fromLatin1(QJsonDocument(message).toJson(QJsonDocument::Indented).toBase64());
}

// The expected appname is the file name of the address up to its first dot: b.setup.zip gives b,
// and a.zip gives a. A name other than "a" yields the request for b.
QJsonObject referenceRequest(const QString& name)
{
    const QJsonObject a{
        {"url", "http://files/a.zip"}, {"appname", "a"}, {"displayname", "Tools A"}, {"version", "2.0"}};
    const QJsonObject b{
        {"url", "http://files/b.setup.zip"}, {"appname", "b"}, {"displayname", "Tools B"}, {"version", "1.0"}};
    return {{"eventid", "ID_update_To_Server"}, {"property", name == "a" ? a : b}};
}

// The service road's main-package download for a version answer with this reference document.
QJsonObject mainRequest(const QJsonObject& referenceDocument, const QString& version = "2.0")
{
    // The reference field is a string holding indented JSON, not a nested object. It consists of
    // the document's data part alone, so the surrounding fields must not appear in it.
    const QString dataText =
        QString::fromUtf8(QJsonDocument(referenceDocument.value("data").toObject()).toJson(QJsonDocument::Indented));
    // The url is expected to be empty on this road, while internetResult expects the real address.
    return {{"eventid", "ID_update_To_Server"},
            {"property", QJsonObject{{"url", ""},
                                     {"appname", kModel},
                                     {"displayname", "Classroom"},
                                     {"version", version},
                                     {"reference", dataText}}}};
}

// The key is spelled "progess" on the channel and has to stay so: under another spelling the page
// would find no number and read 0. The value is a QJsonValue so that tests can also send text.
QJsonObject progressWith(const QString& package, const QJsonValue& value)
{
    return {{"eventid", "ID_Server_Progress"},
            {"msg", QJsonObject{{"customField_1", package}}},
            {"progess", value},
            {"tpye", "download"}};
}

// The address ends in app.tool.zip, so on the Internet road the main package is called "app" in
// requests and reports, and not by the product model.
QJsonObject cloudResult()
{
    return {{"success", true},
            {"data", QJsonObject{{"firewareurl", "http://files/app.tool.zip"},
                                 {"firewarename", "App"},
                                 {"version", "3.1"},
                                 {"reference", QJsonArray{}}}}};
}

} // namespace

class TestKelUpdateMainPageService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void equalVersion_data();
    void equalVersion();
    void acceptedUpdate_data();
    void acceptedUpdate();
    void progressShown_data();
    void progressShown();
    void downloadFailureAndRetry_data();
    void downloadFailureAndRetry();
    void installationEnd_data();
    void installationEnd();
    void foreignAndBrokenAnswers_data();
    void foreignAndBrokenAnswers();
    void installedMarkOfTheProduct_data();
    void installedMarkOfTheProduct();
    void installedReferenceIsNotDownloaded();
    void stopDuringMainDownload_data();
    void stopDuringMainDownload();
    void downloadEndRemovesConfirmation_data();
    void downloadEndRemovesConfirmation();
    void closeDuringReferenceDownloadEndsRun();
    void internetResult_data();
    void internetResult();
    void requestsThatSendNothing();
    void answersWhileNoPackageIsUnderWay_data();
    void answersWhileNoPackageIsUnderWay();
    void answersThatNeverCome_data();
    void answersThatNeverCome();
    void reportsKeepTheDownloadAlive();

private:
    // askService = false leaves the run without a version request, for tests that pass in an
    // Internet result themselves or that need an idle channel.
    void start(bool needUI, const QString& regeditVersion = "V1.0", bool askService = true);
    bool deliver(const QJsonObject& answer);
    // Counts the messages the page has read so far. deliver() uses the growth of this number as
    // its acknowledgement.
    int receiveLines() const { return m_log->linesStartingWith(kReceiveLine).size(); }
    bool closed() const { return m_log->lines().contains(kCloseLine); }
    QString frame() const;
    QString label(const char* name) const;
    int bar() const;
    bool errorAreaShown() const;
    QAbstractButton* button(const char* frame, const char* name) const;
    QStringList pending() const;
    // value() yields an empty string for an index that does not exist, so a missing request shows
    // up as a failed comparison and not as a crash.
    QString raw(int index) const { return m_service->rawRequests().value(index); }

    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<UpdateServiceDouble> m_service;
    std::unique_ptr<KelUpdateMainPage> m_page;
};

void TestKelUpdateMainPageService::init()
{
    m_world = std::make_unique<TestWorld>();
    QVERIFY(m_world->isValid());
    m_log = std::make_unique<LogCapture>();
    // With an empty scenario the double has no prepared answer. A test that wants the version
    // request answered calls setScenario() before start().
    m_service = std::make_unique<UpdateServiceDouble>(QJsonObject());
}

void TestKelUpdateMainPageService::cleanup()
{
    // The page is destroyed before the service and the log, so it does not outlive the channel
    // partner and the capture it was tested with.
    m_page.reset();
    m_service.reset();
    m_log.reset();
    // The limits are static and survive the page. Passing 0 takes away the short ones set by a
    // test, which would otherwise cut off the waits of the tests that follow.
    for (const auto kind :
         {ServiceWait::Kind::VersionAnswer, ServiceWait::Kind::DownloadReport, ServiceWait::Kind::InstallResult})
        ServiceWait::setLimitMs(kind, 0);
    m_world.reset();
    for (const char* name :
         {"autoupdate", "projectName", "productmodel", "buildversion", "regeditversion", "updatedDate"}) {
        qApp->setProperty(name, QVariant());
    }
}

// Publishes the launch settings, builds the page and begins its run with an empty parameter
// object. No network manager is set, so the tests stay off the Internet probes and choose the road
// themselves.
void TestKelUpdateMainPageService::start(bool needUI, const QString& regeditVersion, bool askService)
{
    qApp->setProperty("autoupdate", needUI);
    qApp->setProperty("projectName", QStringLiteral("Classroom"));
    qApp->setProperty("productmodel", kModel);
    qApp->setProperty("buildversion", QStringLiteral("1.0"));
    qApp->setProperty("regeditversion", regeditVersion);
    qApp->setProperty("updatedDate", QStringLiteral("2026-12-01"));
    m_page = std::make_unique<KelUpdateMainPage>(1.0);
    m_page->setParam(QJsonObject());
    // Despite its name, this call sends the version request to the update service.
    // requestsThatSendNothing confirms it by the ID_Update_New_Version event that arrives there.
    if (askService)
        m_page->checkVersionFromInternet();
}

// Sends one answer and waits until the page has read it.
bool TestKelUpdateMainPageService::deliver(const QJsonObject& answer)
{
    // The count is taken before sending, so an answer that is read quickly is not missed. The
    // condition is evaluated between rounds of event handling, which lets callers compare frames
    // and labels straight after a true result. A text that the page does not log would run into
    // the 10 s limit and return false.
    const int before = receiveLines();
    m_service->send({answer});
    return QTest::qWaitFor([&] { return receiveLines() > before; }, 10000);
}

QString TestKelUpdateMainPageService::frame() const
{
    const auto* stack = m_page->findChild<QStackedWidget*>("stackedWidget");
    return stack && stack->currentWidget() ? stack->currentWidget()->objectName() : QString();
}

QString TestKelUpdateMainPageService::label(const char* name) const
{
    const auto* found = m_page->findChild<QLabel*>(name);
    // The placeholder keeps a missing label apart from a label that exists but is empty.
    return found ? found->text() : QStringLiteral("<no label>");
}

int TestKelUpdateMainPageService::bar() const
{
    return m_page->findChild<QProgressBar*>("progressBar")->value();
}

bool TestKelUpdateMainPageService::errorAreaShown() const
{
    // Visibility is judged relative to the page. isVisible() would be false whenever the page
    // itself is hidden, as it is in silent runs, even if the error area had been switched on.
    return m_page->findChild<QWidget*>("downloadErrorArea")->isVisibleTo(m_page.get());
}

QAbstractButton* TestKelUpdateMainPageService::button(const char* frame, const char* name) const
{
    // A null frame searches the whole page, which is how the title bar's closeBtn is found. Naming
    // a frame restricts the search to that frame's buttons.
    QWidget* parent = frame ? m_page->findChild<QWidget*>(frame) : m_page.get();
    return parent ? parent->findChild<QAbstractButton*>(name) : nullptr;
}

QStringList TestKelUpdateMainPageService::pending() const
{
    // The page's data object is found among its children, so the packages still to be installed
    // can be read without an accessor on the page.
    return m_page->findChild<KelUpdateData*>()->pendingReferences().keys();
}

void TestKelUpdateMainPageService::equalVersion_data()
{
    QTest::addColumn<bool>("needUI");
    QTest::newRow("with UI") << true;
    QTest::newRow("silent") << false;
}

// The service repeats the local version when it learnt no newer one: the network-error frame, or the end.
void TestKelUpdateMainPageService::equalVersion()
{
    QFETCH(bool, needUI);
    // The local version is also 1.0, as set in start(), so this answer brings nothing newer
    // although it lists two references.
    m_service->setScenario({{"check", QJsonArray{Double::checkFinish(kModel, "1.0", twoReferences())}}});
    start(needUI);

    QTRY_COMPARE(m_service->requests().size(), 1);
    // The expected text is written out by hand instead of being built with wire(). This pins the
    // four-space indentation, the key order and the final line break independently of the helper
    // the other tests rely on.
    const QByteArray expected = "{\n"
                                "    \"eventid\": \"ID_Update_New_Version\",\n"
                                "    \"property\": {\n"
                                "        \"appname\": \"TavixClassroom\",\n"
                                "        \"version\": \"1.0\"\n"
                                "    }\n"
                                "}\n";
    QCOMPARE(raw(0), QString::fromLatin1(expected.toBase64()));

    QTRY_COMPARE(receiveLines(), 1);
    if (needUI) {
        // Compared at once, because the receive line has been seen and the page switches frames
        // while it handles that message.
        QCOMPARE(frame(), QStringLiteral("netErrorFrame"));
        QVERIFY(m_page->isVisible());
        QVERIFY(button(nullptr, "closeBtn")->isEnabled());
        QVERIFY(!closed());
    } else {
        QVERIFY(closed());
        QVERIFY(!m_page->isVisible());
    }
    // The reference packages are still worked out; nothing is downloaded.
    QCOMPARE(pending(), (QStringList{"a", "b"}));
    QVERIFY(m_log->linesStartingWith("KelUpdateMainPage downloadApp").isEmpty());
    // Still the version request alone: neither a reference nor the main package was asked for.
    QCOMPARE(m_service->requests().size(), 1);
}

void TestKelUpdateMainPageService::acceptedUpdate_data()
{
    QTest::addColumn<bool>("needUI");
    QTest::newRow("with UI") << true;
    QTest::newRow("silent") << false;
}

// A new version with two reference packages named b and a: a, then b, then the main package.
void TestKelUpdateMainPageService::acceptedUpdate()
{
    QFETCH(bool, needUI);
    m_service->setScenario({{"check", QJsonArray{Double::checkFinish(kModel, "2.0", twoReferences())}}});
    start(needUI);
    // The pointer stays usable through the whole test, because the page is destroyed in cleanup()
    // at the earliest.
    QAbstractButton* closeButton = button(nullptr, "closeBtn");

    if (needUI) {
        QTRY_COMPARE(frame(), QStringLiteral("findNewFrame"));
        QCOMPARE(label("newVersionLabel"), QStringLiteral("2.0"));
        QCOMPARE(label("curVersionLabel"), QStringLiteral("1.0"));
        QVERIFY(closeButton->isEnabled());
        // Nothing is downloaded before the user agrees. A silent run skips this block and goes on
        // to the first download by itself.
        QCOMPARE(m_service->requests().size(), 1);
        button("findNewFrame", "updateButton")->click();
    }

    // Reference a.
    QTRY_COMPARE(m_service->requests().size(), 2);
    // Index 0 is the version request, so the first download is request 1 and the total is 2.
    QCOMPARE(raw(1), wire(referenceRequest("a")));
    QCOMPARE(frame(), QStringLiteral("downloadingFrame"));
    QCOMPARE(label("downloadNoticeLabel"), QObject::tr("ID_SOFTWARE_DOWNLOADING_NOTICE_REF"));
    QCOMPARE(label("percentLabel"), QStringLiteral("0%"));
    // The close button is locked during a reference download, unlike during the main download
    // further down.
    QVERIFY(!closeButton->isEnabled());
    // The main package's progress is not a's.
    QVERIFY(deliver(Double::progress(kModel, 50)));
    // The label still shows 0% although the report said 50: a report is matched by package name,
    // and a is the one under way.
    QCOMPARE(label("percentLabel"), QStringLiteral("0%"));
    QVERIFY(deliver(Double::progress("a", 30)));
    QCOMPARE(label("percentLabel"), QStringLiteral("30%"));
    QVERIFY(deliver(Double::finished("a", true)));
    // The end of the download switches the frame without a further request. The installation is
    // reported by the service in a message of its own.
    QCOMPARE(frame(), QStringLiteral("installingFrame"));
    QCOMPARE(label("installingLabel"), QObject::tr("ID_INSTALLING_SOFT_REFER"));
    // The last report said 30, so the 100% comes from the successful end of the download and not
    // from a progress value.
    QCOMPARE(label("percentLabel"), QStringLiteral("100%"));
    QCOMPARE(bar(), 100);
    QVERIFY(!closeButton->isEnabled());
    QVERIFY(deliver(Double::installFinish("a", 0)));

    // Reference b.
    QTRY_COMPARE(m_service->requests().size(), 3);
    QCOMPARE(raw(2), wire(referenceRequest("b")));
    // Package a has left the list because its installation succeeded. The end of its download
    // alone would not remove it, as the failure tests show for b.
    QCOMPARE(pending(), QStringList{"b"});
    QCOMPARE(frame(), QStringLiteral("downloadingFrame"));
    // The display starts again from zero for the next package instead of keeping a's 100%.
    QCOMPARE(label("percentLabel"), QStringLiteral("0%"));
    // No progress was reported for b, so a download may end without any intermediate value.
    QVERIFY(deliver(Double::finished("b", true)));
    QVERIFY(deliver(Double::installFinish("b", 0)));

    // The main package.
    QTRY_COMPARE(m_service->requests().size(), 4);
    // The main request still carries the full reference text with both packages, although both are
    // installed and the pending list is empty.
    QCOMPARE(raw(3), wire(mainRequest(twoReferences())));
    QVERIFY(pending().isEmpty());
    QCOMPARE(frame(), QStringLiteral("downloadingFrame"));
    QCOMPARE(label("downloadNoticeLabel"), QObject::tr("ID_SOFTWARE_DOWNLOADING_NOTICE_MAIN"));
    QVERIFY(closeButton->isEnabled());
    QVERIFY(deliver(Double::progress(kModel, 2)));
    QCOMPARE(label("percentLabel"), QStringLiteral("2%"));
    // The text shows the reported 2, while the bar is raised to its smallest filled position, 4.
    QCOMPARE(bar(), 4);
    QVERIFY(deliver(Double::finished(kModel, true)));
    QCOMPARE(frame(), QStringLiteral("installingFrame"));
    QCOMPARE(label("installingLabel"), QObject::tr("ID_INSTALLING_SOFT"));
    // The end of the main download does not end even a silent run; that waits for the installation
    // result.
    QVERIFY(!closed());
    QVERIFY(deliver(Double::installFinish(kModel, 0)));

    QCOMPARE(frame(), QStringLiteral("installSuccessFrame"));
    // A silent run closes on success, while a run with UI stays open on the success frame until
    // the user closes it.
    QCOMPARE(closed(), !needUI);
    QCOMPARE(m_page->isVisible(), needUI);
    if (needUI)
        QVERIFY(closeButton->isEnabled());
    QCOMPARE(m_service->requests().size(), 4);
}

void TestKelUpdateMainPageService::progressShown_data()
{
    // The values are delivered one after another and the display is checked after the last one. A
    // positive value v is shown as text unchanged, with the bar at v limited to the range 4 to
    // 100. A value of 0 or below leaves both as they were.
    QTest::addColumn<QJsonArray>("values");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("barValue");

    QTest::newRow("2 shows 2% at bar 4") << QJsonArray{2} << "2%" << 4;
    QTest::newRow("1 shows 1% at bar 4") << QJsonArray{1} << "1%" << 4;
    QTest::newRow("4 is shown as it is") << QJsonArray{4} << "4%" << 4;
    QTest::newRow("37") << QJsonArray{37} << "37%" << 37;
    QTest::newRow("100 fills the bar") << QJsonArray{100} << "100%" << 100;
    // The leading 20 proves that the later value was taken: the text goes from 20% to 150%, and
    // the bar from 20 to its maximum of 100.
    QTest::newRow("above 100: text as received, bar full") << QJsonArray{20, 150} << "150%" << 100;
    QTest::newRow("far above 100") << QJsonArray{100000} << "100000%" << 100;
    QTest::newRow("0 changes nothing") << QJsonArray{20, 0} << "20%" << 20;
    QTest::newRow("negative changes nothing") << QJsonArray{20, -5} << "20%" << 20;
    // The display does not hold on to the highest value: after 60, a report of 30 moves text and
    // bar back.
    QTest::newRow("falling values are shown as received") << QJsonArray{60, 30} << "30%" << 30;
    // Text is not converted to a number. "40" counts as 0, and 0 changes nothing, so the 20 from
    // the first report remains.
    QTest::newRow("a number as text reads as 0") << QJsonArray{20, "40"} << "20%" << 20;
    QTest::newRow("missing number reads as 0") << QJsonArray{20, QJsonValue::Undefined} << "20%" << 20;
}

void TestKelUpdateMainPageService::progressShown()
{
    QFETCH(QJsonArray, values);
    QFETCH(QString, text);
    QFETCH(int, barValue);

    m_service->setScenario({{"check", QJsonArray{Double::checkFinish(kModel, "2.0", noReferences())}}});
    start(false);
    // A silent run without references goes from the version answer directly to the main package,
    // so the second request is its download.
    QTRY_COMPARE(m_service->requests().size(), 2);
    QCOMPARE(label("percentLabel"), QStringLiteral("0%"));
    QCOMPARE(bar(), 0);

    for (const QJsonValue& value : values) {
        QJsonObject answer = progressWith(kModel, value);
        if (value.isUndefined())
            answer.remove("progess");
        QVERIFY(deliver(answer));
    }
    QCOMPARE(label("percentLabel"), text);
    QCOMPARE(bar(), barValue);
    // Even a reported 100 leaves the page in the downloading frame. It takes the separate end
    // message to start the installation phase.
    QCOMPARE(frame(), QStringLiteral("downloadingFrame"));
}

void TestKelUpdateMainPageService::downloadFailureAndRetry_data()
{
    QTest::addColumn<QJsonObject>("failure");
    QTest::addColumn<bool>("needUI");

    // A download counts as successful only if result is the boolean true. The three variants built
    // here, without result, with the text "true" and with the number 1, must all be treated like
    // false.
    const QJsonObject noResult{{"eventid", "ID_Server_Finished"}, {"msg", QJsonObject{{"customField_1", "b"}}}};
    QJsonObject textResult = noResult;
    textResult.insert("result", "true");
    QJsonObject numberResult = noResult;
    numberResult.insert("result", 1);

    QTest::newRow("result false, with UI") << Double::finished("b", false) << true;
    QTest::newRow("no result, with UI") << noResult << true;
    QTest::newRow("result as text, with UI") << textResult << true;
    QTest::newRow("result as number, with UI") << numberResult << true;
    QTest::newRow("result false, silent") << Double::finished("b", false) << false;
}

// A failed download of reference b after a was installed; the retry starts again with b.
void TestKelUpdateMainPageService::downloadFailureAndRetry()
{
    QFETCH(QJsonObject, failure);
    QFETCH(bool, needUI);

    m_service->setScenario({{"check", QJsonArray{Double::checkFinish(kModel, "2.0", twoReferences())}}});
    start(needUI);
    if (needUI) {
        QTRY_COMPARE(frame(), QStringLiteral("findNewFrame"));
        button("findNewFrame", "updateButton")->click();
    }
    QTRY_COMPARE(m_service->requests().size(), 2);
    QVERIFY(deliver(Double::finished("a", true)));
    QVERIFY(deliver(Double::installFinish("a", 0)));
    // Version request, a, then b: three requests so far, which puts b's at index 2.
    QTRY_COMPARE(m_service->requests().size(), 3);
    QCOMPARE(raw(2), wire(referenceRequest("b")));
    // Moves the display to 50% so that the reset to 0% after the retry can be told from a display
    // that was not touched.
    QVERIFY(deliver(Double::progress("b", 50)));

    QVERIFY(deliver(failure));
    // A failed download has no frame of its own. The error area appears inside the downloading
    // frame, together with the retry link.
    QCOMPARE(frame(), QStringLiteral("downloadingFrame"));
    QVERIFY(errorAreaShown());
    // Since b stays pending and a is gone, the retry can resume at b without installing a twice.
    QCOMPARE(pending(), QStringList{"b"});
    QVERIFY(button(nullptr, "closeBtn")->isEnabled());
    // A silent run has nobody to click the retry link, so the failure closes it and no fourth
    // request is sent.
    if (!needUI) {
        QVERIFY(closed());
        QVERIFY(!m_page->isVisible());
        QCOMPARE(m_service->requests().size(), 3);
        return;
    }
    QVERIFY(!closed());

    button("downloadingFrame", "retryLink")->click();
    QTRY_COMPARE(m_service->requests().size(), 4);
    // The retry sends the same text as the first attempt. The service sees no difference between
    // the two.
    QCOMPARE(raw(3), wire(referenceRequest("b")));
    QVERIFY(!errorAreaShown());
    QCOMPARE(label("percentLabel"), QStringLiteral("0%"));
    QCOMPARE(bar(), 0);
    QVERIFY(deliver(Double::finished("b", true)));
    QVERIFY(deliver(Double::installFinish("b", 0)));
    QTRY_COMPARE(m_service->requests().size(), 5);
    // After the repeated b the run continues as if nothing had failed, with the usual main request
    // as the fifth.
    QCOMPARE(raw(4), wire(mainRequest(twoReferences())));
    QVERIFY(deliver(Double::finished(kModel, true)));
    QVERIFY(deliver(Double::installFinish(kModel, 0)));
    QCOMPARE(frame(), QStringLiteral("installSuccessFrame"));
}

void TestKelUpdateMainPageService::installationEnd_data()
{
    QTest::addColumn<bool>("reference"); // the installation is reference a's, else the main package's
    // An undefined value stands for a message without the result field, which is not the same as a
    // result of null.
    QTest::addColumn<QJsonValue>("result");
    QTest::addColumn<bool>("needUI");
    QTest::addColumn<bool>("success");

    for (const bool ui : {true, false}) {
        const char* mode = ui ? "with UI" : "silent";
        QTest::addRow("reference fails, %s", mode) << true << QJsonValue(3) << ui << false;
        QTest::addRow("main package fails, %s", mode) << false << QJsonValue(-1) << ui << false;
    }
    // A missing result is a success while an explicit null is a failure, so the two must not be
    // folded into one default when the field is read.
    QTest::newRow("reference without result succeeds") << true << QJsonValue(QJsonValue::Undefined) << false << true;
    QTest::newRow("main package without result succeeds")
        << false << QJsonValue(QJsonValue::Undefined) << false << true;
    QTest::newRow("main package with result 0 succeeds") << false << QJsonValue(0) << false << true;
    QTest::newRow("reference with result 0 succeeds") << true << QJsonValue(0) << false << true;
    // Only the number 0 is a success: nothing is read as a number that is not one, and no fraction is cut.
    QTest::newRow("result \"1\" as text fails") << false << QJsonValue("1") << false << false;
    QTest::newRow("result \"0\" as text fails") << false << QJsonValue("0") << false << false;
    QTest::newRow("result \"0x1\" fails") << false << QJsonValue("0x1") << false << false;
    QTest::newRow("result 1.5 fails") << false << QJsonValue(1.5) << false << false;
    QTest::newRow("result 0.5 fails") << false << QJsonValue(0.5) << false << false;
    QTest::newRow("result true fails") << false << QJsonValue(true) << false << false;
    QTest::newRow("result false fails") << false << QJsonValue(false) << false << false;
    QTest::newRow("result null fails") << false << QJsonValue(QJsonValue::Null) << false << false;
    QTest::newRow("result object fails") << true << QJsonValue(QJsonObject()) << false << false;
}

void TestKelUpdateMainPageService::installationEnd()
{
    QFETCH(bool, reference);
    QFETCH(QJsonValue, result);
    QFETCH(bool, needUI);
    QFETCH(bool, success);

    const QJsonObject document = reference ? oneReference() : noReferences();
    m_service->setScenario({{"check", QJsonArray{Double::checkFinish(kModel, "2.0", document)}}});
    start(needUI);
    if (needUI) {
        QTRY_COMPARE(frame(), QStringLiteral("findNewFrame"));
        button("findNewFrame", "updateButton")->click();
    }
    // The second request is the package under test: reference a if the document lists it,
    // otherwise the main package.
    QTRY_COMPARE(m_service->requests().size(), 2);
    const QString package = reference ? QStringLiteral("a") : kModel;
    QVERIFY(deliver(Double::finished(package, true)));
    // During an installation the close button is locked for the main package too, although its
    // download could be closed.
    QVERIFY(!button(nullptr, "closeBtn")->isEnabled());
    // Assembled by hand so that result can have an arbitrary JSON type or be left out. Here the
    // package is named by appname at the top level, not inside msg as in the download messages.
    QJsonObject end{{"eventid", "ID_Install_Finish"}, {"appname", package}};
    if (!result.isUndefined())
        end.insert("result", result);
    QVERIFY(deliver(end));

    if (success) {
        if (reference) {
            // A successful reference is not the end of the run: the main package follows as the
            // third request, and even a silent page stays open for it.
            QTRY_COMPARE(m_service->requests().size(), 3);
            QCOMPARE(raw(2), wire(mainRequest(document)));
            QVERIFY(pending().isEmpty());
            QVERIFY(!closed());
        } else {
            QCOMPARE(frame(), QStringLiteral("installSuccessFrame"));
            QVERIFY(closed());
        }
        return;
    }
    QCOMPARE(frame(), QStringLiteral("installFailedFrame"));
    QVERIFY(button(nullptr, "closeBtn")->isEnabled());
    // A reference whose installation failed stays pending. The main package is not part of that
    // list, so the list is empty in its case.
    QCOMPARE(pending(), reference ? QStringList{"a"} : QStringList());
    QCOMPARE(closed(), !needUI);
    // No further package is requested after a failure, so the main package is not installed
    // without its reference.
    QCOMPARE(m_service->requests().size(), 2);
    if (needUI) {
        // Its only button ends the run.
        button("installFailedFrame", "resultButton")->click();
        QVERIFY(closed());
    }
}

void TestKelUpdateMainPageService::foreignAndBrokenAnswers_data()
{
    // The rows hold finished channel text, since some of them are not messages at all. The logged
    // column tells whether the page can decode the text far enough to write its receive line.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("logged");

    // Download messages name their package in customField_1 inside msg, and installation messages
    // in appname at the top level. Two rows below swap these places and must be ignored, even
    // though the product's name does occur in them.
    const QJsonObject msgMain{{"customField_1", kModel}};
    QTest::newRow("progress for another package") << wire(Double::progress("other", 50)) << true;
    // Package names are compared with case: "tavixclassroom" is a stranger to a page that is
    // downloading "TavixClassroom".
    QTest::newRow("progress for the product in another case") << wire(Double::progress("tavixclassroom", 50)) << true;
    QTest::newRow("download end for another package") << wire(Double::finished("other", true)) << true;
    QTest::newRow("download end without msg")
        << wire({{"eventid", "ID_Server_Finished"}, {"customField_1", kModel}, {"result", true}}) << true;
    QTest::newRow("installation end for another package") << wire(Double::installFinish("other", 0)) << true;
    QTest::newRow("installation end naming the package inside msg")
        << wire({{"eventid", "ID_Install_Finish"}, {"msg", msgMain}, {"result", 0}}) << true;
    QTest::newRow("version answer for another product")
        << wire(Double::checkFinish("TavixOther", "9.0", noReferences())) << true;
    QTest::newRow("unknown event") << wire({{"eventid", "ID_Server_Paused"}, {"msg", msgMain}}) << true;
    // The event id is case-sensitive too, so this message is logged but has no effect.
    QTest::newRow("event id in another case")
        << wire({{"eventid", "id_server_finished"}, {"msg", msgMain}, {"result", true}}) << true;
    QTest::newRow("no event id") << wire({{"msg", msgMain}, {"result", true}}) << true;
    QTest::newRow("not JSON") << QString::fromLatin1(QByteArray("progress 50").toBase64()) << false;
    // Keeping just the first 30 characters leaves valid Base64 around incomplete JSON, so the
    // decoding succeeds and the parsing fails.
    QTest::newRow("JSON cut short") << QString::fromLatin1(
                                           QJsonDocument(Double::finished(kModel, true)).toJson().left(30).toBase64())
                                    << false;
    QTest::newRow("not Base64") << QStringLiteral("%%%%") << false;
}

// While the main package downloads, answers about anything else change nothing; broken texts are not logged.
void TestKelUpdateMainPageService::foreignAndBrokenAnswers()
{
    QFETCH(QString, text);
    QFETCH(bool, logged);

    m_service->setScenario({{"check", QJsonArray{Double::checkFinish(kModel, "2.0", noReferences())}}});
    start(true);
    QTRY_COMPARE(frame(), QStringLiteral("findNewFrame"));
    button("findNewFrame", "updateButton")->click();
    QTRY_COMPARE(m_service->requests().size(), 2);
    const int before = receiveLines();

    // deliver() cannot be used here, because a broken text leaves no receive line to wait for. The
    // marker is sent behind the text under test, and an unknown event has no effect beyond its log
    // line. Once that line appears, the text before it has been dealt with.
    const QJsonObject marker{{"eventid", "ID_Test_Marker"}};
    m_service->send({Double::raw(text), marker});
    QTRY_VERIFY(m_log->lines().last().startsWith(kReceiveLine + " \"ID_Test_Marker\""));
    // Two lines are the text and the marker, one line is the marker alone.
    QCOMPARE(receiveLines() - before, logged ? 2 : 1);

    QCOMPARE(frame(), QStringLiteral("downloadingFrame"));
    QCOMPARE(label("downloadNoticeLabel"), QObject::tr("ID_SOFTWARE_DOWNLOADING_NOTICE_MAIN"));
    QVERIFY(!errorAreaShown());
    QCOMPARE(label("percentLabel"), QStringLiteral("0%"));
    QVERIFY(!closed());
    // The log is checked as well as the widgets, since a report that was processed without a
    // visible change would otherwise go unnoticed.
    QVERIFY(m_log->linesStartingWith("KelUpdateMainPage::downloadFinished").isEmpty());
    QVERIFY(m_log->linesStartingWith("KelUpdateMainPage progress value").isEmpty());
    QCOMPARE(m_service->requests().size(), 2);

    // The page still follows its own package afterwards.
    QVERIFY(deliver(Double::progress(kModel, 70)));
    // A message that had upset the channel or the page's state would show here, because the main
    // package's own report must still be taken.
    QCOMPARE(label("percentLabel"), QStringLiteral("70%"));
}

void TestKelUpdateMainPageService::installedMarkOfTheProduct_data()
{
    QTest::addColumn<QString>("regeditVersion");
    QTest::addColumn<bool>("needUI");
    QTest::addColumn<QString>("frame");

    // The offered version is 2.0, so the mark that counts as installed is exactly "V2.0". With
    // "v2.0" the comparison fails and the version is offered as new.
    QTest::newRow("V + server version, with UI") << "V2.0" << true << "newestFrame";
    QTest::newRow("V + server version, silent") << "V2.0" << false << "downloadingFrame";
    QTest::newRow("lower-case v, with UI") << "v2.0" << true << "findNewFrame";
}

// The launch's installed mark equals "V" + the offered version: the restart tip with UI; silent runs download.
void TestKelUpdateMainPageService::installedMarkOfTheProduct()
{
    QFETCH(QString, regeditVersion);
    QFETCH(bool, needUI);
    QFETCH(QString, frame);

    m_service->setScenario({{"check", QJsonArray{Double::checkFinish(kModel, "2.0", noReferences())}}});
    start(needUI, regeditVersion);
    QTRY_COMPARE(receiveLines(), 1);
    // The fetched column hides the method of the same name, so the call needs this->.
    QCOMPARE(this->frame(), frame);
    // The page logs the mark and the outcome of the comparison. A failure prints the whole
    // captured log, as the line could differ in small details such as the quotes.
    const QString installedLine = QStringLiteral("receiveVersionFromServer regeditversion \"%1\" %2")
                                      .arg(regeditVersion, regeditVersion == "V2.0" ? "true" : "false");
    QVERIFY2(m_log->lines().contains(installedLine), qPrintable(m_log->lines().join('\n')));
    if (frame == "newestFrame") {
        QCOMPARE(label("newestTipLabel"), QObject::tr("ID_SOFTWARE_ISNEWEST_TIP2"));
        QVERIFY(m_log->linesStartingWith("KelUpdateMainPage downloadApp").isEmpty());
        QVERIFY(!closed());
    } else if (frame == "downloadingFrame") {
        // The silent run downloads the version again although its mark says it is installed,
        // because only a run with UI stops at the tip.
        QTRY_COMPARE(m_service->requests().size(), 2);
        QCOMPARE(raw(1), wire(mainRequest(noReferences())));
    }
}

// Reference packages whose offered version is installed already are not downloaded.
void TestKelUpdateMainPageService::installedReferenceIsNotDownloaded()
{
    // The installed mark is a section name, "V" plus the version. Package a is offered as 2.0 and
    // has [V2.0], so it is skipped. Package b is offered as 1.0 but has [V1.00] and [v1.0], and
    // neither equals "V1.0", so it is still downloaded. Both files must exist before the run
    // starts.
    m_world->writeSystemSettings("a", "[V2.0]\nInstallPath=/opt/a\n");
    m_world->writeSystemSettings("b", "[V1.00]\nInstallPath=/opt/b\n[v1.0]\nInstallPath=/opt/b\n");
    m_service->setScenario({{"check", QJsonArray{Double::checkFinish(kModel, "2.0", twoReferences())}}});
    start(false);
    QTRY_COMPARE(m_service->requests().size(), 2);
    // The first download is already b, and a is missing from the pending list as well.
    QCOMPARE(raw(1), wire(referenceRequest("b")));
    QCOMPARE(pending(), QStringList{"b"});
}

void TestKelUpdateMainPageService::stopDuringMainDownload_data()
{
    QTest::addColumn<bool>("cloud");
    QTest::addColumn<QJsonObject>("stop");

    // The stop message names the package as its download request did: an empty url with the
    // product model on the service road, the cloud's address with "app" on the Internet road.
    QTest::newRow("service road") << false
                                  << QJsonObject{{"eventid", "ID_Stop_Update_To_Server"},
                                                 {"property", QJsonObject{{"url", ""}, {"appname", kModel}}}};
    QTest::newRow("Internet road") << true
                                   << QJsonObject{{"eventid", "ID_Stop_Update_To_Server"},
                                                  {"property", QJsonObject{{"url", "http://files/app.tool.zip"},
                                                                           {"appname", "app"}}}};
}

// The title-bar close during the main download asks first; a confirmed stop tells the service and ends the run.
void TestKelUpdateMainPageService::stopDuringMainDownload()
{
    QFETCH(bool, cloud);
    QFETCH(QJsonObject, stop);

    m_service->setScenario({{"check", QJsonArray{Double::checkFinish(kModel, "2.0", noReferences())}}});
    start(true, "V1.0", !cloud);
    // Feeds the version result straight into the page's slot, in place of a query to a cloud.
    if (cloud)
        m_page->slotVersionCheckResult(cloudResult());
    QTRY_COMPARE(frame(), QStringLiteral("findNewFrame"));
    button("findNewFrame", "updateButton")->click();
    // On the Internet road the service is not asked for the version, so the download is its first
    // request, at index 0 and not at 1.
    const int downloadIndex = cloud ? 0 : 1;
    QTRY_COMPARE(m_service->requests().size(), downloadIndex + 1);
    QVERIFY(deliver(Double::progress(cloud ? "app" : kModel, 40)));

    // While the main package downloads, the click opens a confirmation and leaves the run going.
    button(nullptr, "closeBtn")->click();
    auto* box = m_page->findChild<KelStopDownloadWidget*>();
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QVERIFY(!closed());
    // Cancelling hides the box but keeps the object. The next click must bring the same one back,
    // so repeated attempts do not pile up boxes on the page.
    box->findChild<QAbstractButton*>("cancelButton")->click();
    QVERIFY(!box->isVisible());
    QVERIFY(!closed());
    button(nullptr, "closeBtn")->click();
    QCOMPARE(m_page->findChild<KelStopDownloadWidget*>(), box);
    QVERIFY(box->isVisible());

    box->findChild<QAbstractButton*>("okButton")->click();
    // The run ends at once, without waiting for the service to confirm the stop. The message
    // itself travels through the channel, so its arrival is awaited in the next step.
    QVERIFY(closed());
    QTRY_COMPARE(m_service->requests().size(), downloadIndex + 2);
    QCOMPARE(raw(downloadIndex + 1), wire(stop));
    QVERIFY(m_log->lines().contains(QStringLiteral("KelUpdateMainPage sendMsgToServer IPC_STOPDOWNLOAD")));
}

void TestKelUpdateMainPageService::downloadEndRemovesConfirmation_data()
{
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("frame");
    QTest::newRow("download succeeded") << true << "installingFrame";
    QTest::newRow("download failed") << false << "downloadingFrame";
}

// The download ends while the stop confirmation is open: the confirmation disappears.
void TestKelUpdateMainPageService::downloadEndRemovesConfirmation()
{
    QFETCH(bool, success);
    QFETCH(QString, frame);

    // No references, so the update click leads directly to the main download, the phase in which
    // closing asks for confirmation.
    m_service->setScenario({{"check", QJsonArray{Double::checkFinish(kModel, "2.0", noReferences())}}});
    start(true);
    QTRY_COMPARE(this->frame(), QStringLiteral("findNewFrame"));
    button("findNewFrame", "updateButton")->click();
    QTRY_COMPARE(m_service->requests().size(), 2);
    button(nullptr, "closeBtn")->click();
    // A QPointer becomes null when its object is deleted, which lets the test see the deletion
    // without touching a dangling pointer.
    QPointer<KelStopDownloadWidget> box = m_page->findChild<KelStopDownloadWidget*>();
    QVERIFY(box && box->isVisible());

    QVERIFY(deliver(Double::finished(kModel, success)));
    // The box is really deleted and not just hidden as after a cancel. This is awaited because the
    // deletion may happen in a later round of the event loop.
    QTRY_VERIFY(box.isNull());
    QCOMPARE(this->frame(), frame);
    QCOMPARE(errorAreaShown(), !success);
    QVERIFY(!closed());
    // Still the version request and the download: the disappearing box must not count as a
    // confirmed stop.
    QCOMPARE(m_service->requests().size(), 2);
    if (success) {
        // The page has moved on to the installation, during which closing is locked.
        QVERIFY(!button(nullptr, "closeBtn")->isEnabled());
        return;
    }
    // A later close asks nothing any more: the download is over.
    button(nullptr, "closeBtn")->click();
    // No box is created again, so the click after a failed download goes straight to the end of
    // the run.
    QVERIFY(m_page->findChild<KelStopDownloadWidget*>() == nullptr);
    QVERIFY(closed());
}

// During a reference download the close button is disabled and a close through the system ends the run at
// once, without a confirmation.
void TestKelUpdateMainPageService::closeDuringReferenceDownloadEndsRun()
{
    m_service->setScenario({{"check", QJsonArray{Double::checkFinish(kModel, "2.0", twoReferences())}}});
    start(true);
    QTRY_COMPARE(frame(), QStringLiteral("findNewFrame"));
    button("findNewFrame", "updateButton")->click();
    QTRY_COMPARE(m_service->requests().size(), 2);
    QVERIFY(!button(nullptr, "closeBtn")->isEnabled());
    // close() takes the route of a window-system close and does not go through the disabled
    // button, so the page has to accept it by itself.
    QVERIFY(m_page->close());
    QVERIFY(closed());
    QVERIFY(m_page->findChild<KelStopDownloadWidget*>() == nullptr);
}

void TestKelUpdateMainPageService::internetResult_data()
{
    QTest::addColumn<QJsonObject>("result");
    QTest::addColumn<QString>("regeditVersion");
    QTest::addColumn<bool>("needUI");
    QTest::addColumn<QString>("frame"); // empty: the run ends
    QTest::addColumn<QString>("tip");
    // An empty object means that the page must not send anything to the service for this result.
    QTest::addColumn<QJsonObject>("firstRequest");

    const QJsonObject offered = cloudResult();
    // The package name is taken from the address, so app.tool.zip becomes "app". Unlike on the
    // service road, the reference text holds the complete cloud result including its success
    // field, not just the data part.
    QJsonObject property{{"appname", "app"},
                         {"url", "http://files/app.tool.zip"},
                         {"displayname", "App"},
                         {"version", "3.1"},
                         {"reference", QString::fromUtf8(QJsonDocument(offered).toJson(QJsonDocument::Indented))}};
    const QJsonObject mainDownload{{"eventid", "ID_update_To_Server"}, {"property", property}};

    QJsonObject withReference = offered;
    QJsonObject data = withReference.value("data").toObject();
    data.insert("reference", QJsonArray{Double::referenceEntry("Tools A", "http://files/a.zip", "2.0")});
    // toObject() returned a copy, so the changed data has to be put back or the reference would be
    // lost.
    withReference.insert("data", data);

    // Keeps the complete offer in data, so this row fails if the page looks at the data without
    // regard to the success flag.
    const QJsonObject failed{{"success", false}, {"data", offered.value("data")}};
    const QJsonObject nothing{{"success", true}, {"data", QJsonObject()}};

    QTest::newRow("failed result, with UI")
        << failed << "V1.0" << true << "newestFrame" << QObject::tr("ID_SOFTWARE_ISNEWEST_TIP") << QJsonObject();
    QTest::newRow("failed result, silent") << failed << "V1.0" << false << QString() << QString() << QJsonObject();
    QTest::newRow("nothing offered, with UI")
        << nothing << "V1.0" << true << "newestFrame" << QObject::tr("ID_SOFTWARE_ISNEWEST_TIP") << QJsonObject();
    QTest::newRow("nothing offered, silent") << nothing << "V1.0" << false << QString() << QString() << QJsonObject();
    QTest::newRow("installed already, with UI")
        << offered << "V3.1" << true << "newestFrame" << QObject::tr("ID_SOFTWARE_ISNEWEST_TIP2") << QJsonObject();
    // As on the service road, the matching mark "V3.1" stops a run with UI but not a silent one.
    QTest::newRow("installed already, silent")
        << offered << "V3.1" << false << "downloadingFrame" << QString() << mainDownload;
    QTest::newRow("offered, with UI") << offered << "V1.0" << true << "findNewFrame" << QString() << QJsonObject();
    QTest::newRow("offered, silent: the whole result goes with the download")
        << offered << "V1.0" << false << "downloadingFrame" << QString() << mainDownload;
    // References come first on this road too, so the first request is the one for a, in the same
    // form as after a service answer.
    QTest::newRow("offered with a reference, silent")
        << withReference << "V1.0" << false << "downloadingFrame" << QString() << referenceRequest("a");
}

// The Internet version result leads to the same decision; the download then goes through the service.
void TestKelUpdateMainPageService::internetResult()
{
    QFETCH(QJsonObject, result);
    QFETCH(QString, regeditVersion);
    QFETCH(bool, needUI);
    QFETCH(QString, frame);
    QFETCH(QString, tip);
    QFETCH(QJsonObject, firstRequest);

    start(needUI, regeditVersion, false);
    m_page->slotVersionCheckResult(result);

    // The slot decides synchronously, so the outcome is compared without waiting. An empty frame
    // name stands for a run that is over.
    QCOMPARE(closed(), frame.isEmpty());
    if (!frame.isEmpty())
        QCOMPARE(this->frame(), frame);
    if (!tip.isEmpty())
        QCOMPARE(label("newestTipLabel"), tip);
    if (frame == "findNewFrame") {
        QCOMPARE(label("newVersionLabel"), QStringLiteral("3.1"));
        QCOMPARE(label("curVersionLabel"), QStringLiteral("1.0"));
    }
    // A message that is not sent cannot be awaited at the service, so the page's own log shows
    // that no sending was attempted.
    if (firstRequest.isEmpty()) {
        QVERIFY(m_log->linesStartingWith("KelUpdateMainPage sendMsgToServer").isEmpty());
        return;
    }
    // The download is the first and sole request, which also proves that the version was not asked
    // for a second time through the service.
    QTRY_COMPARE(m_service->requests().size(), 1);
    QCOMPARE(raw(0), wire(firstRequest));
}

// Type 2 and reference requests with nothing pending send nothing at all.
void TestKelUpdateMainPageService::requestsThatSendNothing()
{
    // No version answer has been read, so the list of pending references is empty when the
    // reference requests are made below.
    start(true, "V1.0", false);
    // This line is written on each call, before the kind of request matters. Type 2 leaves just
    // this one, while the reference kinds add a line with their own name.
    const QString first = QStringLiteral("KelUpdateMainPage sendMsgToServer \"TavixClassroom\"");

    m_page->sendMsgToServer(2);
    QCOMPARE(m_log->linesStartingWith("KelUpdateMainPage sendMsgToServer"), QStringList{first});
    m_log->clear();
    m_page->sendMsgToServer(KelUpdateMainPage::IPC_DOWNLOAD_REFERENCE);
    m_page->sendMsgToServer(KelUpdateMainPage::IPC_STOPDOWNLOAD_REFERENCE);
    QCOMPARE(m_log->linesStartingWith("KelUpdateMainPage sendMsgToServer"),
             (QStringList{first, "KelUpdateMainPage sendMsgToServer IPC_DOWNLOAD_REFERENCE", first,
                          "KelUpdateMainPage sendMsgToServer IPC_STOPDOWNLOAD_REFERENCE"}));
    // The kind was recognised in both calls, but no package was picked, so the step that would
    // send one was not reached.
    QVERIFY(m_log->linesStartingWith("-----downloadReferenceToServer").isEmpty());

    // The next request is the first the service sees.
    m_log->clear();
    m_page->checkVersionFromInternet();
    QCOMPARE(m_log->lines().value(0), QStringLiteral("KelUpdateMainPage checkVersionFromInternet"));
    // The channel delivers in order. If an earlier call had sent something, it would have arrived
    // ahead of this request and the count or the event id would be wrong.
    QTRY_COMPARE(m_service->requests().size(), 1);
    QCOMPARE(m_service->requests().first().value("eventid").toString(), QStringLiteral("ID_Update_New_Version"));
    QCOMPARE(m_service->rawRequests().size(), 1);
}

namespace {

// Where the run stands when the answers arrive.
enum Stage
{
    NotStarted,       // the page exists, its run has not been started
    BeforeVersion,    // the version was asked for and has not been answered
    Offered,          // a new version is offered, nothing downloaded yet
    AfterInstallation // the main package was installed
};

} // namespace

void TestKelUpdateMainPageService::answersWhileNoPackageIsUnderWay_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<bool>("needUI");
    QTest::addColumn<QJsonObject>("answer");

    struct Case
    {
        const char* name;
        Stage stage;
        bool needUI;
    };
    // The silent variant is listed for the version wait alone, because a silent run would not stop
    // at an offer and closes after its installation.
    const Case cases[] = {{"run not started", NotStarted, true},
                          {"version not answered, with UI", BeforeVersion, true},
                          {"version not answered, silent", BeforeVersion, false},
                          {"new version offered", Offered, true},
                          {"main package installed", AfterInstallation, true}};
    for (const Case& c : cases) {
        // Before any download the page's current package name is empty; afterwards it is the main package's.
        const QString name = c.stage == AfterInstallation ? kModel : QString();
        QTest::addRow("progress, %s", c.name) << int(c.stage) << c.needUI << Double::progress(name, 50);
        QTest::addRow("download failed, %s", c.name) << int(c.stage) << c.needUI << Double::finished(name, false);
        QTest::addRow("download succeeded, %s", c.name) << int(c.stage) << c.needUI << Double::finished(name, true);
        QTest::addRow("installed, %s", c.name) << int(c.stage) << c.needUI << Double::installFinish(name, 0);
        QTest::addRow("installation failed, %s", c.name) << int(c.stage) << c.needUI << Double::installFinish(name, 3);
    }
    // Without an appname the product reads as empty, the same as the name held by a page that has
    // not started, so here too a match of names must not be enough.
    QTest::newRow("version answer without product, run not started")
        << int(NotStarted) << true << QJsonObject{{"eventid", "ID_Check_Finish"}, {"version", "2.0"}};
}

// Progress, download and installation reports are read only for a package whose download was requested and
// whose installation has not ended: others start no download, end no run and change nothing shown.
void TestKelUpdateMainPageService::answersWhileNoPackageIsUnderWay()
{
    QFETCH(int, stage);
    QFETCH(bool, needUI);
    QFETCH(QJsonObject, answer);

    const QJsonObject check = Double::checkFinish(kModel, "2.0", noReferences());
    // Each case brings the page to its stage and waits for a sign that it is there, so the answer
    // under test cannot arrive too early.
    switch (Stage(stage)) {
    case NotStarted:
        m_page = std::make_unique<KelUpdateMainPage>(1.0);
        // No request has been sent that would prove the channel is up, so the connection itself is
        // awaited. The version check of start() is left out on purpose.
        QTRY_VERIFY(m_service->isConnected());
        break;
    case BeforeVersion:
        start(needUI);
        // The double has no scenario here, so it takes the request and the page keeps searching.
        QTRY_COMPARE(m_service->requests().size(), 1);
        QCOMPARE(frame(), QStringLiteral("searchVerFrame"));
        break;
    case Offered:
        m_service->setScenario({{"check", QJsonArray{check}}});
        start(needUI);
        QTRY_COMPARE(frame(), QStringLiteral("findNewFrame"));
        break;
    case AfterInstallation:
        m_service->setScenario({{"check", QJsonArray{check}}});
        start(needUI);
        QTRY_COMPARE(frame(), QStringLiteral("findNewFrame"));
        button("findNewFrame", "updateButton")->click();
        QTRY_COMPARE(m_service->requests().size(), 2);
        // A complete run of the main package leaves one progress line and one download line in the
        // log, and 100% on the label. These are the values the late answer must not change.
        QVERIFY(deliver(Double::progress(kModel, 60)));
        QVERIFY(deliver(Double::finished(kModel, true)));
        QVERIFY(deliver(Double::installFinish(kModel, 0)));
        QCOMPARE(frame(), QStringLiteral("installSuccessFrame"));
        break;
    }
    // The state is recorded just before the answer and compared after it, so the same checks serve
    // the four stages.
    const QString frameBefore = frame();
    const QString percentBefore = label("percentLabel");
    const int requestsBefore = m_service->requests().size();
    const int downloadsBefore = m_log->linesStartingWith("KelUpdateMainPage downloadApp").size();

    QVERIFY(deliver(answer));

    QCOMPARE(frame(), frameBefore);
    QCOMPARE(label("percentLabel"), percentBefore);
    QVERIFY(!closed());
    // A page that was not started, or that runs silently, must not be brought to the screen by a
    // stray report.
    QCOMPARE(m_page->isVisible(), stage != NotStarted && needUI);
    QCOMPARE(m_log->linesStartingWith("KelUpdateMainPage downloadApp").size(), downloadsBefore);
    // Only the reports of the installed package's own run were read.
    const int earlierReports = stage == AfterInstallation ? 1 : 0;
    QCOMPARE(m_log->linesStartingWith("KelUpdateMainPage::downloadFinished").size(), earlierReports);
    QCOMPARE(m_log->linesStartingWith("KelUpdateMainPage progress value").size(), earlierReports);
    QCOMPARE(m_service->requests().size(), requestsBefore);
}

// A service that takes a request and never answers it ends the wait after its limit: the version request
// as a failed check, a download as a failed download (retry offered), an installation as a failed one.
void TestKelUpdateMainPageService::answersThatNeverCome_data()
{
    QTest::addColumn<QString>("silentStep"); // "check", "download" or "install": the answer that never comes
    QTest::addColumn<bool>("needUI");
    QTest::addColumn<QString>("failedFrame");
    QTest::addColumn<QString>("logLine");

    for (const bool ui : {true, false}) {
        const char* mode = ui ? "with UI" : "silent";
        QTest::addRow("no version answer, %s", mode) << "check" << ui << "netErrorFrame"
                                                     << "KelUpdateMainPage no version answer from the service in time";
        QTest::addRow("no download report, %s", mode)
            << "download" << ui << "downloadingFrame"
            << "KelUpdateMainPage no download report from the service in time \"TavixClassroom\"";
        QTest::addRow("no installation result, %s", mode)
            << "install" << ui << "installFailedFrame"
            << "KelUpdateMainPage no installation result from the service in time \"TavixClassroom\"";
    }
}

void TestKelUpdateMainPageService::answersThatNeverCome()
{
    QFETCH(QString, silentStep);
    QFETCH(bool, needUI);
    QFETCH(QString, failedFrame);
    QFETCH(QString, logLine);
    const int limitMs = 300;
    // Set before the run starts, because the first wait already begins with the version request.
    for (const auto kind :
         {ServiceWait::Kind::VersionAnswer, ServiceWait::Kind::DownloadReport, ServiceWait::Kind::InstallResult})
        ServiceWait::setLimitMs(kind, limitMs);

    // An empty list of steps makes the double accept the version request without answering it. For
    // the other two steps the version is answered, and the silence comes later.
    QJsonArray check;
    if (silentStep != QLatin1String("check"))
        check.append(Double::checkFinish(kModel, "2.0", noReferences()));
    m_service->setScenario({{"check", check}});
    start(needUI);
    if (silentStep != QLatin1String("check")) {
        if (needUI) {
            QTRY_COMPARE(frame(), QStringLiteral("findNewFrame"));
            button("findNewFrame", "updateButton")->click();
        }
        QTRY_COMPARE(m_service->requests().size(), 2);
        // A report about another package does not count as one about the package under way.
        QVERIFY(deliver(Double::progress("other", 10)));
        // For the installation step the download is completed first, so the wait that runs out is
        // the one for the installation result.
        if (silentStep == QLatin1String("install")) {
            QVERIFY(deliver(Double::progress(kModel, 50)));
            QVERIFY(deliver(Double::finished(kModel, true)));
            QCOMPARE(frame(), QStringLiteral("installingFrame"));
        }
    }

    QTRY_VERIFY_WITH_TIMEOUT(m_log->lines().contains(logLine), 10000);
    // Exactly one wait has expired, and it is the expected one. The waits for the earlier steps
    // ended with their answers and must not fire later.
    QCOMPARE(m_log->lines().filter(QStringLiteral("from the service in time")), QStringList{logLine});
    QCOMPARE(closed(), !needUI);
    if (needUI) {
        QCOMPARE(frame(), failedFrame);
        // Closing was locked for part of the run, so a wait that ends without an answer has to
        // release the button or the user could not leave.
        QVERIFY(button(nullptr, "closeBtn")->isEnabled());
        QVERIFY(m_page->isVisible());
    }
    if (silentStep == QLatin1String("download")) {
        QVERIFY(errorAreaShown());
        // A late report about the abandoned download is not read.
        QVERIFY(deliver(Double::finished(kModel, true)));
        // deliver() has confirmed that the late message was read, so the missing installing line
        // means it was ignored and not just delayed.
        QVERIFY(m_log->lines().filter(QStringLiteral("KelUpdateMainPage showInstallingFrame")).isEmpty());
        if (needUI) {
            // The retry asks again, and the page waits again.
            button("downloadingFrame", "retryLink")->click();
            // Version request, first download and retry make three. The retry is not answered
            // either, so its own limit adds the second log line.
            QTRY_COMPARE(m_service->requests().size(), 3);
            QTRY_COMPARE_WITH_TIMEOUT(m_log->lines().filter(QStringLiteral("from the service in time")).size(), 2,
                                      10000);
        }
    }
    // Nothing more happens once the wait has ended.
    QTest::qWait(2 * limitMs);
    // After a pause of twice the limit, 600 ms, a wait that was still running would have expired.
    // Two lines are right only for the download step with UI, where the retry had a wait of its
    // own.
    QCOMPARE(m_log->lines().filter(QStringLiteral("from the service in time")).size(),
             silentStep == QLatin1String("download") && needUI ? 2 : 1);
}

// Each report about the package under way starts its wait anew; the download fails only after a silence.
void TestKelUpdateMainPageService::reportsKeepTheDownloadAlive()
{
    // Long enough to leave room for several reports within one limit, since a slow delivery could
    // otherwise break the silence rule by itself.
    const int limitMs = 1500;
    ServiceWait::setLimitMs(ServiceWait::Kind::DownloadReport, limitMs);
    m_service->setScenario({{"check", QJsonArray{Double::checkFinish(kModel, "2.0", noReferences())}}});
    start(false);
    QTRY_COMPARE(m_service->requests().size(), 2);
    // Measures from the moment the download request was seen, which is about when the page's first
    // wait began.
    QElapsedTimer sinceRequest;
    sinceRequest.start();
    // Reports come roughly every 375 ms, a quarter of the limit, until 3000 ms have passed. With a
    // single wait counted from the request, the download would have failed at 1500 ms.
    for (int percent = 10; sinceRequest.elapsed() < 2 * limitMs; percent += 10) {
        QTest::qWait(limitMs / 4);
        QVERIFY(deliver(Double::progress(kModel, percent)));
    }
    QVERIFY(!closed());
    QCOMPARE(frame(), QStringLiteral("downloadingFrame"));
    QVERIFY(!errorAreaShown());
    // No report is sent from here on, so the limit runs out once and the silent run closes itself.
    QTRY_VERIFY_WITH_TIMEOUT(closed(), 10000);
    QVERIFY(errorAreaShown());
}

QTEST_MAIN(TestKelUpdateMainPageService)
#include "tst_kelupdatemainpageservice.moc"
