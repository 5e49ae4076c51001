// The application object: its meta-object answers, the scenario application and its values, and the
// board-information probe against a stand-in device library placed where the program looks for it.
#include "app/ikelscenariomanager.h"
#include "app/kelscenarioapplication.h"
#include "app/kelscenariosingleapp.h"

#include <QLibrary>
#include <QUuid>
#include <QtTest>

namespace {

// Filled in by main right after the application object is built. The -1 differs from a count of 0,
// which would mean that the probe made no call.
int g_callsDuringConstruction = -1;

struct BoardLibrary
{
    QLibrary library{QStringLiteral(BOARD_LIBRARY)};
    void (*setResult)(int) = nullptr;
    int (*calls)() = nullptr;
    void (*resetCalls)() = nullptr;

    bool load()
    {
        if (!library.load())
            return false;
        setResult = reinterpret_cast<void (*)(int)>(library.resolve("boardInfoSetResult"));
        calls = reinterpret_cast<int (*)()>(library.resolve("boardInfoCalls"));
        resetCalls = reinterpret_cast<void (*)()>(library.resolve("boardInfoResetCalls"));
        // A name that cannot be resolved gives a null pointer, and the tests call all three
        // without checking, so loading counts as failed if one is missing.
        return setResult && calls && resetCalls;
    }
};

// Held loaded for the whole run, so that the counts survive the probe unloading the library.
BoardLibrary g_board;

// Does nothing in any method: the tests only compare its address with the registered pointer.
class RecordingManager : public IKelScenarioManager
{
public:
    QObject* getObject() override { return nullptr; }
    void reserved(void*) override {}
    void start(QJsonObject) override {}
    void showUI(QJsonObject) override {}
    void setParam(QJsonObject) override {}
    void setNetWorkManager(IKelNetWorkManager*) override {}
    void startToQuit() override {}
};

} // namespace

class TestKelScenarioSingleApp : public QObject
{
    Q_OBJECT

public:
    // The application object is passed in because a process can have just one, and main has to
    // build it at a set moment.
    explicit TestKelScenarioSingleApp(KelScenarioSingleApp* app) : m_app(app) {}

private slots:
    void applicationMetaCast_data();
    void applicationMetaCast();
    void scenarioApplicationMetaCast_data();
    void scenarioApplicationMetaCast();
    void values_data();
    void values();
    void scenarioManagerRegistration();
    void baseIgnoresScenarioManager();
    void probeDuringConstruction();
    void probe_data();
    void probe();

private:
    // Not owned; it lives in main and outlives this test object.
    KelScenarioSingleApp* m_app;
};

void TestKelScenarioSingleApp::applicationMetaCast_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("answer"); // "object", "base part" or "none"
    // Names of QObject classes answer with the object itself, while the scenario base answers with
    // its own part of the object. A class outside the inheritance and the interface identifier
    // answer with null.
    QTest::newRow("own class") << QByteArray("KelScenarioSingleApp") << "object";
    QTest::newRow("scenario part") << QByteArray("KelScenarioBaseApp") << "base part";
    QTest::newRow("single-instance facility") << QByteArray("SingleInstanceApplication") << "object";
    QTest::newRow("Qt application") << QByteArray("QApplication") << "object";
    QTest::newRow("QObject") << QByteArray("QObject") << "object";
    QTest::newRow("unrelated") << QByteArray("KelScenarioApplication") << "none";
    QTest::newRow("interface identifier") << QByteArray(IKelScenarioApplication_iid) << "none";
}

void TestKelScenarioSingleApp::applicationMetaCast()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, answer);
    QObject* object = m_app;
    void* expected = nullptr;
    // The expected pointer is converted by static_cast, which shifts the address to the scenario
    // part where needed; a cast through void* would not.
    if (answer == QLatin1String("object"))
        expected = static_cast<void*>(m_app);
    else if (answer == QLatin1String("base part"))
        expected = static_cast<KelScenarioBaseApp*>(m_app);
    QCOMPARE(object->qt_metacast(name.constData()), expected);
    // The scenario part sits at another address than the object itself, so a wrong cast would show.
    QVERIFY(static_cast<void*>(static_cast<KelScenarioBaseApp*>(m_app)) != static_cast<void*>(m_app));
    QCOMPARE(qobject_cast<KelScenarioSingleApp*>(qApp), m_app);
}

void TestKelScenarioSingleApp::scenarioApplicationMetaCast_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("answer"); // "object", "interface" or "none"
    // Unlike the application object, this class also answers to the interface's name and
    // identifier.
    QTest::newRow("own class") << QByteArray("KelScenarioApplication") << "object";
    QTest::newRow("interface name") << QByteArray("IKelScenarioApplication") << "interface";
    QTest::newRow("interface identifier") << QByteArray("com.zorn.folvo.IKelScenarioApplication/1.0") << "interface";
    QTest::newRow("other identifier") << QByteArray("com.zorn.folvo.IKelScenarioManager/1.0") << "none";
    QTest::newRow("application class") << QByteArray("KelScenarioSingleApp") << "none";
}

void TestKelScenarioSingleApp::scenarioApplicationMetaCast()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, answer);
    KelScenarioApplication scenario;
    QObject* object = &scenario;
    void* expected = nullptr;
    if (answer == QLatin1String("object"))
        expected = static_cast<void*>(&scenario);
    else if (answer == QLatin1String("interface"))
        expected = static_cast<IKelScenarioApplication*>(&scenario);
    QCOMPARE(object->qt_metacast(name.constData()), expected);
    QCOMPARE(scenario.parent(), nullptr);
    QCOMPARE(qobject_cast<IKelScenarioApplication*>(object), static_cast<IKelScenarioApplication*>(&scenario));
}

void TestKelScenarioSingleApp::values_data()
{
    QTest::addColumn<QVariantList>("writes"); // name, value, name, value, ...
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("never set") << QVariantList{} << "scalefactor" << QVariant();
    QTest::newRow("set once") << QVariantList{"scalefactor", 2.0} << "scalefactor" << QVariant(2.0);
    // The second value also has another type, so a write replaces the stored value as a whole.
    QTest::newRow("second write wins") << QVariantList{"host", "a", "host", 7} << "host" << QVariant(7);
    // Names are compared with case: "Host" stays unset after "host" is written.
    QTest::newRow("other name untouched") << QVariantList{"host", "a"} << "Host" << QVariant();
    QTest::newRow("empty name") << QVariantList{"", true} << "" << QVariant(true);
}

void TestKelScenarioSingleApp::values()
{
    QFETCH(QVariantList, writes);
    QFETCH(QString, name);
    QFETCH(QVariant, expected);
    KelScenarioApplication scenario;
    // Takes the list in pairs: with four entries, i is 0 and then 2. A name left without a value
    // at the end would be ignored.
    for (int i = 0; i + 1 < writes.size(); i += 2)
        scenario.setValue(writes.at(i).toString(), writes.at(i + 1));
    const QVariant actual = scenario.value(name);
    // Validity is compared on its own, so that a name never set is clearly told apart from one
    // holding a value.
    QCOMPARE(actual.isValid(), expected.isValid());
    QCOMPARE(actual, expected);
}

void TestKelScenarioSingleApp::scenarioManagerRegistration()
{
    IKelScenarioApplication* scenario = m_app->scenarioApplication();
    QVERIFY(scenario);
    QCOMPARE(scenario->scenarioManager(), nullptr);
    RecordingManager manager;
    KelScenarioBaseApp* base = m_app; // the override is reached through the scenario part
    base->setScenarioManager(&manager);
    QCOMPARE(scenario->scenarioManager(), &manager);
    auto* concrete = dynamic_cast<KelScenarioApplication*>(scenario);
    QVERIFY(concrete);
    QCOMPARE(concrete->application(), m_app);
    // Unregisters the manager before it goes out of scope; the scenario application would
    // otherwise keep a dangling pointer for later tests.
    m_app->setScenarioManager(nullptr);
    QCOMPARE(scenario->scenarioManager(), nullptr);
}

// The plain base accepts a manager without storing it, in contrast to the override tested above.
// It also has a scenario application of its own, not shared with the running application.
void TestKelScenarioSingleApp::baseIgnoresScenarioManager()
{
    KelScenarioBaseApp base;
    RecordingManager manager;
    base.setScenarioManager(&manager);
    QVERIFY(base.scenarioApplication());
    QVERIFY(base.scenarioApplication() != m_app->scenarioApplication());
    QCOMPARE(base.scenarioApplication()->scenarioManager(), nullptr);
}

void TestKelScenarioSingleApp::probeDuringConstruction()
{
    // The stand-in fails by default: the application object's construction called it exactly twice.
    QCOMPARE(KelScenarioBaseApp::boardInfoLibrary(), QCoreApplication::applicationDirPath() + "/HidDev/app_api");
    QCOMPARE(g_callsDuringConstruction, 2);
}

void TestKelScenarioSingleApp::probe_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<int>("calls");
    // Zero means success and needs one call. Any other result, positive or negative, leads to one
    // retry, giving two calls.
    QTest::newRow("success on the first call") << QStringLiteral(BOARD_LIBRARY) << 0 << true << 1;
    QTest::newRow("failure: called twice") << QStringLiteral(BOARD_LIBRARY) << 3 << false << 2;
    QTest::newRow("negative failure: called twice") << QStringLiteral(BOARD_LIBRARY) << -1 << false << 2;
    // The result is 0 in the last two rows as well, so their failure comes from the missing
    // library or function and not from a returned code; the count stays 0.
    QTest::newRow("library missing") << QStringLiteral(TAVIX_BINARY_DIR "/nowhere/app_api") << 0 << false << 0;
    QTest::newRow("function missing") << QStringLiteral(NO_BOARD_LIBRARY) << 0 << false << 0;
}

void TestKelScenarioSingleApp::probe()
{
    QFETCH(QString, library);
    QFETCH(int, result);
    QFETCH(bool, succeeded);
    QFETCH(int, calls);
    // The loader hands out one instance of a library per process, so the result set through
    // g_board is the one the probe meets when it loads the same path.
    g_board.setResult(result);
    // Clears the calls made during construction and by earlier rows, so the count belongs to this
    // probe alone.
    g_board.resetCalls();
    QCOMPARE(KelScenarioBaseApp::probeBoardInfo(library), succeeded);
    QCOMPARE(g_board.calls(), calls);
}

int main(int argc, char* argv[])
{
    if (!g_board.load()) {
        qCritical("stand-in device library missing: %s", qPrintable(g_board.library.errorString()));
        return 1;
    }
    // The random part makes the key unique, so a second run of this test at the same time is not
    // taken for an instance already running.
    KelScenarioSingleApp app(argc, argv, QStringLiteral("tst-scenario-") + QUuid::createUuid().toString());
    g_callsDuringConstruction = g_board.calls();
    TestKelScenarioSingleApp test(&app);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kelscenariosingleapp.moc"
