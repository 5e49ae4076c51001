/*
 * Drives a KelScenarioManager with launch objects and watches what reaches its page: the network
 * center, the built widgets, the visibility and the log lines. A first launch goes through start,
 * showUI or setParam and hands the center to the page, unless it names the main scenario. A launch
 * from the companion instead updates the application's "autoupdate" property and may bring up the
 * window. The manager and page read application properties, so init sets these before each test
 * and cleanup removes them.
 */
#include "app/kelscenariomanager.h"
#include "logcapture.h"
#include "network/ikelnetworkmanager.h"
#include "testworld.h"
#include "ui/tavixresources.h"
#include "update/kelupdatemainpage.h"

#include <QJsonDocument>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

namespace {

// A network center that hands out nothing: the manager only passes it on.
class NullNetWorkManager : public QObject, public IKelNetWorkManager
{
public:
    QObject* getObject() override { return this; }
    IKelSoftWareUpdate* softWareUpdate() override { return nullptr; }
    IKelWideAreaNetManager* wideAreaNetManager() override { return nullptr; }
    IKelCloudCommon* cloudCommon() override { return nullptr; }
    void loadTranslator(QString language) override { Q_UNUSED(language) }
};

// Text that does not parse would give an empty object, not an error, so the literals below have to
// be valid JSON.
QJsonObject launch(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The manager's own log lines.
QStringList managerLines(const LogCapture& log)
{
    // The lines are grouped by prefix: those of the first prefix come before those of the second,
    // whatever order they were logged in.
    return log.linesStartingWith(QStringLiteral("KelScenarioManager")) +
           log.linesStartingWith(QStringLiteral("startToQuit"));
}

// The page exists before its widgets do, so a stacked widget among its children is taken as the
// sign that it has been built.
bool pageBuilt(KelUpdateMainPage* page)
{
    return page->findChild<QStackedWidget*>() != nullptr;
}

} // namespace

class TestKelScenarioManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void metaCastAnswers();
    void pageCreatedWithScaleFactor();
    void firstLaunch_data();
    void firstLaunch();
    void forwardedLaunch_data();
    void forwardedLaunch();
    void forwardedLaunchLeavesParametersAlone();
    void startToQuitOnlyLogs();

private:
    // Created in initTestCase, not with the test object, and kept for the whole run so that every
    // test works in the same world.
    std::unique_ptr<TestWorld> m_world;
};

void TestKelScenarioManager::initTestCase()
{
    initTavixResources();
    m_world = std::make_unique<TestWorld>();
    QVERIFY(m_world->isValid());
}

// Qt Test calls this before each data row as well as before each plain test. With "autoupdate"
// true, a first launch shows the window, which firstLaunch relies on.
void TestKelScenarioManager::init()
{
    qApp->setProperty("scalefactor", 1.0);
    qApp->setProperty("autoupdate", true);
    qApp->setProperty("projectName", QStringLiteral("Classroom"));
}

void TestKelScenarioManager::cleanup()
{
    for (const char* name : {"scalefactor", "autoupdate", "projectName"}) {
        // Setting an invalid QVariant removes a dynamic property, so nothing carries over into the
        // next test.
        qApp->setProperty(name, QVariant());
    }
}

void TestKelScenarioManager::metaCastAnswers()
{
    KelScenarioManager manager;
    // The interface part may lie at another address than the object, so the casts by interface
    // name are compared with this converted pointer and the cast by class name with the object
    // itself.
    IKelScenarioManager* asInterface = &manager;
    QCOMPARE(manager.getObject(), static_cast<QObject*>(&manager));
    QCOMPARE(manager.qt_metacast("KelScenarioManager"), static_cast<void*>(&manager));
    QCOMPARE(manager.qt_metacast("IKelScenarioManager"), static_cast<void*>(asInterface));
    QCOMPARE(manager.qt_metacast("com.zorn.folvo.IKelScenarioManager/1.0"), static_cast<void*>(asInterface));
    QCOMPARE(manager.qt_metacast("IKelScenarioApplication"), nullptr);
    QCOMPARE(qobject_cast<IKelScenarioManager*>(manager.getObject()), asInterface);
    // No signals and no slots of its own.
    QCOMPARE(manager.metaObject()->methodCount(), QObject::staticMetaObject.methodCount());
}

void TestKelScenarioManager::pageCreatedWithScaleFactor()
{
    qApp->setProperty("scalefactor", 0.8);
    KelScenarioManager manager;
    KelUpdateMainPage* page = manager.page();
    QVERIFY(page);
    QCOMPARE(page->parent(), nullptr);
    QVERIFY(!pageBuilt(page));
    manager.start(launch(R"({"scenario":"ID_SCENARIO_UNKNOW","from":"ID_PC_TAVIXSOFTWAREUPDATE_APPLICATION"})"));
    // The size follows the scale factor: 432 by 304 is 540 by 380 times 0.8.
    QCOMPARE(page->size(), QSize(432, 304));
    // The page has no parent, as checked above, and is the caller's to delete; the other tests
    // hold it in a unique_ptr for the same reason.
    delete page;
}

void TestKelScenarioManager::firstLaunch_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<int>("entry");
    QTest::addColumn<bool>("handsOver");
    const char* first =
        R"({"scenario":"ID_SCENARIO_UNKNOW","from":"ID_PC_TAVIXSOFTWAREUPDATE_APPLICATION","property":{}})";
    const char* main = R"({"scenario":"ID_SCENARIO_MAIN","from":"ID_PC_TAVIXSOFTWAREUPDATE_APPLICATION"})";
    const char* empty = R"({"scenario":"","from":""})";
    // Three launches through three entry points give nine rows. The expected result depends on the
    // launch alone, not on the entry point.
    for (int entry = 0; entry < 3; ++entry) {
        const char* name = entry == 0 ? "start" : entry == 1 ? "showUI" : "setParam";
        QTest::addRow("%s: first launch", name) << first << entry << true;
        QTest::addRow("%s: empty scenario", name) << empty << entry << true;
        QTest::addRow("%s: main scenario", name) << main << entry << false;
    }
    // The scenario name is compared with case, so this one hands over like any other first launch.
    QTest::newRow("start: scenario in lower case is not the main one")
        << R"({"scenario":"id_scenario_main"})" << 0 << true;
}

void TestKelScenarioManager::firstLaunch()
{
    QFETCH(QString, json);
    QFETCH(int, entry);
    QFETCH(bool, handsOver);

    // Locals are destroyed in reverse order: the page goes first, then the manager, and the center
    // outlives both.
    NullNetWorkManager center;
    KelScenarioManager manager;
    std::unique_ptr<KelUpdateMainPage> page(manager.page());
    manager.setNetWorkManager(&center);
    QVERIFY(!pageBuilt(page.get()));
    // Setting the center on the manager does not yet pass it on; the page gets it with the launch.
    QCOMPARE(page->netWorkManager(), nullptr);

    // Capturing starts after construction, so the exact comparisons below see the lines of the
    // launch alone.
    LogCapture log;
    const QJsonObject object = launch(json.toUtf8().constData());
    if (entry == 0) {
        manager.start(object);
    } else if (entry == 1) {
        manager.showUI(object);
    } else {
        manager.setParam(object);
    }

    if (handsOver) {
        QCOMPARE(managerLines(log), QStringList({"KelScenarioManager setParam"}));
        QCOMPARE(page->netWorkManager(), static_cast<IKelNetWorkManager*>(&center));
        QVERIFY(pageBuilt(page.get()));
        QVERIFY(page->isVisible());
        // The manager's line comes before anything the page writes.
        QCOMPARE(log.lines().value(log.lines().indexOf(QStringLiteral("KelScenarioManager setParam")) + 1),
                 QStringLiteral("KelUpdateMainPage-m_bNeedUI true"));
    } else {
        // The main scenario must leave no trace: no log line, no center, no widgets and no window.
        QVERIFY(managerLines(log).isEmpty());
        QVERIFY(log.linesStartingWith(QStringLiteral("KelUpdateMainPage")).isEmpty());
        QCOMPARE(page->netWorkManager(), nullptr);
        QVERIFY(!pageBuilt(page.get()));
        QVERIFY(!page->isVisible());
    }
}

void TestKelScenarioManager::forwardedLaunch_data()
{
    QTest::addColumn<bool>("firstRunWithUI");
    QTest::addColumn<QString>("json");
    // The value expected in the application property afterwards, which is not always what the JSON
    // holds: a missing value and the string "true" both end as false.
    QTest::addColumn<bool>("autoupdate");
    QTest::addColumn<bool>("visible");
    const char* on =
        R"({"scenario":"ID_SCENARIO_UNKNOW","from":"ID_TAVIXSOFTWAREUPDATE_COMPANION","property":{"autoupdate":true}})";
    const char* off =
        R"({"scenario":"ID_SCENARIO_UNKNOW","from":"ID_TAVIXSOFTWAREUPDATE_COMPANION","property":{"autoupdate":false}})";
    const char* missing =
        R"({"scenario":"ID_SCENARIO_UNKNOW","from":"ID_TAVIXSOFTWAREUPDATE_COMPANION","property":{}})";
    const char* text =
        R"({"scenario":"ID_SCENARIO_UNKNOW","from":"ID_TAVIXSOFTWAREUPDATE_COMPANION","property":{"autoupdate":"true"}})";
    QTest::newRow("silent run, autoupdate true: window comes up") << false << on << true << true;
    QTest::newRow("silent run, autoupdate false: stays hidden") << false << off << false << false;
    QTest::newRow("silent run, autoupdate missing: stays hidden") << false << missing << false << false;
    QTest::newRow("silent run, autoupdate a string: stays hidden") << false << text << false << false;
    // A false value does not hide a window that is already up; it changes just the property.
    QTest::newRow("window shown, autoupdate false: stays as it is") << true << off << false << true;
    QTest::newRow("window shown, autoupdate true: stays up") << true << on << true << true;
}

void TestKelScenarioManager::forwardedLaunch()
{
    QFETCH(bool, firstRunWithUI);
    QFETCH(QString, json);
    QFETCH(bool, autoupdate);
    QFETCH(bool, visible);

    // This stands for the run already in progress: true gives it a window, false makes it silent.
    qApp->setProperty("autoupdate", firstRunWithUI);
    KelScenarioManager manager;
    std::unique_ptr<KelUpdateMainPage> page(manager.page());
    manager.start(launch(R"({"scenario":"ID_SCENARIO_UNKNOW","from":"ID_PC_TAVIXSOFTWAREUPDATE_APPLICATION"})"));
    QCOMPARE(page->isVisible(), firstRunWithUI);
    // Starts from the opposite of the expected value, so the test fails if showUI does not write
    // the property. A row that expects true begins with false.
    qApp->setProperty("autoupdate", !autoupdate);

    LogCapture log;
    manager.showUI(launch(json.toUtf8().constData()));
    QCOMPARE(managerLines(log), QStringList({"KelScenarioManager showUI"}));
    // The type is checked too, because the string "true" or an invalid value left in the property
    // could pass for a bool once converted.
    QCOMPARE(qApp->property("autoupdate").type(), QVariant::Bool);
    QCOMPARE(qApp->property("autoupdate").toBool(), autoupdate);
    QCOMPARE(page->isVisible(), visible);
    QVERIFY(!page->isMinimized());
    // The page may log this one line and nothing else, so a forwarded launch that set the page up
    // again with a log line would fail here.
    QCOMPARE(log.linesStartingWith(QStringLiteral("KelUpdateMainPage")),
             QStringList({QStringLiteral("KelUpdateMainPage::showWindow() %1").arg(autoupdate ? "true" : "false")}));
}

void TestKelScenarioManager::forwardedLaunchLeavesParametersAlone()
{
    NullNetWorkManager center;
    KelScenarioManager manager;
    std::unique_ptr<KelUpdateMainPage> page(manager.page());
    manager.setNetWorkManager(&center);
    // Even as the very first launch object, a forwarded one never hands over parameters.
    manager.start(launch(
        R"({"scenario":"ID_SCENARIO_UNKNOW","from":"ID_TAVIXSOFTWAREUPDATE_COMPANION","property":{"autoupdate":false}})"));
    QCOMPARE(page->netWorkManager(), nullptr);
    QVERIFY(!pageBuilt(page.get()));
    QVERIFY(!page->isVisible());
}

// Neither call may build the page, and reserved must not log under the manager's prefixes.
void TestKelScenarioManager::startToQuitOnlyLogs()
{
    KelScenarioManager manager;
    std::unique_ptr<KelUpdateMainPage> page(manager.page());
    LogCapture log;
    manager.startToQuit();
    manager.reserved(&manager);
    QCOMPARE(managerLines(log), QStringList({"startToQuit start"}));
    QVERIFY(!pageBuilt(page.get()));
}

// The page is a widget, so this test needs the full application object that QTEST_MAIN creates.
QTEST_MAIN(TestKelScenarioManager)
#include "tst_kelscenariomanager.moc"
