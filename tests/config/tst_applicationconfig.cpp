/*
 * Builds ApplicationConfig objects from launch messages, version files and settings files, and
 * checks what they leave on the application object: dynamic properties, a translator and log
 * lines. Tests that need files write them into a TestWorld before they make the configuration,
 * since its constructor already reads and publishes. Properties and translators belong to qApp and
 * outlive a configuration, so init() wipes both before every test row. The free functions for
 * scale factor, language and translation file are checked apart, with tables of inputs and
 * results.
 */
#include "config/applicationconfig.h"
#include "config/configrules.h"
#include "network/ikelnetworkmanager.h"

#include "testworld.h"
#include "ui/tavixresources.h"

#include <QApplication>
#include <QJsonDocument>
#include <QScreen>
#include <QTranslator>
#include <QtTest>

namespace {
// The order counts: publishedProperties() expects the application to list these names exactly so,
// after autoupdate and before scalefactor. emptyProperties() takes its keys from here too.
const QStringList stringProperties{
    "installpath",  "apppath",         "regeditversion", "projectName",     "productmodel", "iconpath",
    "updatedDate",  "buildversion",    "host",           "style",           "defaultColor", "hoverColor",
    "disableColor", "btnDefaultColor", "btnHoverColor",  "btnDisableColor", "backPicAddr",  "colorType"};

// Stands for the path of the product's version.ini inside the test world; the backslash form is the same
// path written the Windows way.
const QString versionFileToken = QStringLiteral("@version.ini@");
// Rows are built before a test world and its temporary path exist, so they carry these tokens
// until publishedProperties() swaps in the real path.
const QString backslashVersionFileToken = QStringLiteral("@version.ini backslashes@");

// Some keys are published under other names: icoPath becomes iconpath, version becomes
// buildversion and updateHost becomes host. The product model also names the settings file that
// holds the install path.
const QByteArray productVersionIni = QByteArray("[versionInformation]\n"
                                                "projectName=") +
                                     QByteArray(u8"智慧课堂") +
                                     "\n"
                                     "productmodel=TX-100\n"
                                     "icoPath=images/app.ico\n"
                                     "version=1.0.3\n"
                                     "updatedDate=2026-01-05\n"
                                     "updateHost=update.example.com\n";

// Base64 is plain ASCII, so fromLatin1() loses nothing even when the JSON holds Chinese text.
QString encode(const QJsonObject& root)
{
    return QString::fromLatin1(QJsonDocument(root).toJson().toBase64());
}

// A property object with a value of the right type for each key. appname and versionInfoFilePath
// show up in no published property, and backPicPath comes out as backPicAddr.
QJsonObject fullProperty(const QString& versionFile)
{
    return QJsonObject{{"appname", "Classroom"},
                       {"apppath", "C:/Program Files/App/Classroom.exe"},
                       {"regeditversion", "V1.0.3"},
                       {"autoupdate", true},
                       {"style", "2"},
                       {"defaultColor", "#1E90FF"},
                       {"hoverColor", "#4AA8FF"},
                       {"disableColor", "#A0A0A0"},
                       {"btnDefaultColor", "#FFFFFF"},
                       {"btnHoverColor", "#EEEEEE"},
                       {"btnDisableColor", "#CCCCCC"},
                       {"backPicPath", "C:/pics/back.png"},
                       {"colorType", "3"},
                       {"versionInfoFilePath", versionFile}};
}

// Every published property with the values the full launch and the fixture files give.
QVariantMap fullProperties()
{
    // The install path ends in a backslash that the settings value lacks, because the
    // configuration adds one. Types count as well as values: autoupdate must be a bool, the rest
    // strings.
    return QVariantMap{{"autoupdate", true},
                       {"installpath", "C:\\Program Files\\App\\"},
                       {"apppath", "C:/Program Files/App/Classroom.exe"},
                       {"regeditversion", "V1.0.3"},
                       {"projectName", QString::fromUtf8(u8"智慧课堂")},
                       {"productmodel", "TX-100"},
                       {"iconpath", "images/app.ico"},
                       {"updatedDate", "2026-01-05"},
                       {"buildversion", "1.0.3"},
                       {"host", "update.example.com"},
                       {"style", "2"},
                       {"defaultColor", "#1E90FF"},
                       {"hoverColor", "#4AA8FF"},
                       {"disableColor", "#A0A0A0"},
                       {"btnDefaultColor", "#FFFFFF"},
                       {"btnHoverColor", "#EEEEEE"},
                       {"btnDisableColor", "#CCCCCC"},
                       {"backPicAddr", "C:/pics/back.png"},
                       {"colorType", "3"}};
}

// What is published when the message gives nothing: strings that are empty but still set, and an
// install path of a lone backslash, the separator added to an empty path.
QVariantMap emptyProperties(const QString& installPath = QStringLiteral("\\"))
{
    QVariantMap map{{"autoupdate", false}};
    for (const QString& name : stringProperties)
        map.insert(name, QString());
    map.insert("installpath", installPath);
    return map;
}

// The map comes by value, so the caller's stays as it is. insert() replaces the value of a key
// already there, which lets a row state just its differences from fullProperties().
QVariantMap with(QVariantMap map, const QVariantMap& changes)
{
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// A message handler is a plain function without state of its own, so the lines go to this global;
// logLines() empties it before use.
QStringList capturedLines;
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    capturedLines << text;
}
} // namespace

// QTest runs the private slots in the order declared and feeds a test from the slot of the same
// name ending in _data. init() runs again before each row.
class TestApplicationConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void scaleFactorForWidth_data();
    void scaleFactorForWidth();
    void translationFile_data();
    void translationFile();
    void launchLanguage_data();
    void launchLanguage();
    void readVersionFile_data();
    void readVersionFile();
    void publishedProperties_data();
    void publishedProperties();
    void scaleFactorFromPrimaryScreen();
    void logLines();
    void currentLaunchObject();
    void installedTranslation_data();
    void installedTranslation();
    void failedLoadKeepsTranslation();

private:
    void clearApplicationProperties();
};

void TestApplicationConfig::initTestCase()
{
    // Done once for all tests, so a test that takes a resource away has to bring it back, as
    // failedLoadKeepsTranslation() does.
    initTavixResources();
}

void TestApplicationConfig::init()
{
    // Needed for the order check in publishedProperties(): a dynamic property set again keeps its
    // old place in the list, so leftovers would hide a changed order.
    clearApplicationProperties();
    // Translators of earlier configurations stay with the application; drop them so that a key missing
    // from the translation under test shows as itself.
    qDeleteAll(qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly));
}

void TestApplicationConfig::clearApplicationProperties()
{
    // Setting an invalid QVariant removes a dynamic property. The loop runs over a list returned
    // by value, which the removals do not disturb.
    for (const QByteArray& name : qApp->dynamicPropertyNames())
        qApp->setProperty(name.constData(), QVariant());
}

// The rows sit on both sides of the two limits: up to 1024 pixels gives 0.8, 1025 to 3839 gives
// 1.0, and 3840 or more gives 2.0. Width 0, for no screen, falls in the lowest step.
void TestApplicationConfig::scaleFactorForWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("expected");
    QTest::newRow("no screen") << 0 << 0.8;
    QTest::newRow("800") << 800 << 0.8;
    QTest::newRow("1024") << 1024 << 0.8;
    QTest::newRow("1025") << 1025 << 1.0;
    QTest::newRow("1920") << 1920 << 1.0;
    QTest::newRow("3839") << 3839 << 1.0;
    QTest::newRow("3840") << 3840 << 2.0;
    QTest::newRow("7680") << 7680 << 2.0;
}

void TestApplicationConfig::scaleFactorForWidth()
{
    QFETCH(int, width);
    QFETCH(double, expected);
    // The leading colons reach the free function; without them the name would mean this test slot.
    // QCOMPARE allows for rounding when it compares doubles.
    QCOMPARE(::scaleFactorForWidth(width), expected);
}

// A language matches by its whole name, with upper and lower case treated alike. Other names fall
// back to the Chinese file rather than failing.
void TestApplicationConfig::translationFile_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected");
    const QString en = ":/translations/TavixSoftwareUpdate_en_US.qm";
    const QString zh = ":/translations/TavixSoftwareUpdate_zh_CN.qm";
    const QString mn = ":/translations/TavixSoftwareUpdate_mn.qm";
    QTest::newRow("en_US") << "en_US" << en;
    QTest::newRow("EN_US") << "EN_US" << en;
    QTest::newRow("en_us") << "en_us" << en;
    QTest::newRow("eN_Us") << "eN_Us" << en;
    QTest::newRow("zh_CN") << "zh_CN" << zh;
    QTest::newRow("ZH_cn") << "ZH_cn" << zh;
    QTest::newRow("mn") << "mn" << mn;
    QTest::newRow("MN") << "MN" << mn;
    QTest::newRow("fr_FR") << "fr_FR" << zh;
    QTest::newRow("empty") << "" << zh;
    // Near misses are not repaired: a missing country, a dash in place of the underscore or a
    // trailing blank all lead to the fallback.
    QTest::newRow("en without country") << "en" << zh;
    QTest::newRow("en-US with dash") << "en-US" << zh;
    QTest::newRow("en_US with space") << "en_US " << zh;
    QTest::newRow("mn_MN") << "mn_MN" << zh;
}

void TestApplicationConfig::translationFile()
{
    QFETCH(QString, language);
    QFETCH(QString, expected);
    QCOMPARE(translationFileForLanguage(language), expected);
}

// The language is looked up at property, data, style, language. A missing step, or one of the
// wrong type, gives an empty string.
void TestApplicationConfig::launchLanguage_data()
{
    QTest::addColumn<QByteArray>("launch");
    QTest::addColumn<QString>("expected");
    QTest::newRow("present") << QByteArray(R"({"property":{"data":{"style":{"language":"en_US"}}}})") << "en_US";
    // Two entries can be called style: the string directly in property, which is published, and
    // the object inside data, which holds the language. The lookup must not mix them up.
    QTest::newRow("style string beside data")
        << QByteArray(R"({"property":{"style":"2","data":{"style":{"language":"mn"}}}})") << "mn";
    QTest::newRow("no language") << QByteArray(R"({"property":{"data":{"style":{}}}})") << "";
    QTest::newRow("style not an object") << QByteArray(R"({"property":{"data":{"style":"en_US"}}})") << "";
    QTest::newRow("no data") << QByteArray(R"({"property":{"style":"en_US"}})") << "";
    QTest::newRow("language not a string") << QByteArray(R"({"property":{"data":{"style":{"language":1}}}})") << "";
    QTest::newRow("empty object") << QByteArray("{}") << "";
}

void TestApplicationConfig::launchLanguage()
{
    QFETCH(QByteArray, launch);
    QFETCH(QString, expected);
    QCOMPARE(::launchLanguage(QJsonDocument::fromJson(launch).object()), expected);
}

// Two kinds of nothing are told apart: a file that exists but lacks the keys gives all six keys
// with empty strings, while a missing file or an empty path gives an object without keys.
void TestApplicationConfig::readVersionFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QJsonObject>("expected");
    QTest::newRow("product file") << productVersionIni
                                  << QJsonObject{{"projectName", QString::fromUtf8(u8"智慧课堂")},
                                                 {"productmodel", "TX-100"},
                                                 {"icoPath", "images/app.ico"},
                                                 {"buildversion", "1.0.3"},
                                                 {"updatedDate", "2026-01-05"},
                                                 {"host", "update.example.com"}};
    const QJsonObject empty{{"projectName", ""},  {"productmodel", ""}, {"icoPath", ""},
                            {"buildversion", ""}, {"updatedDate", ""},  {"host", ""}};
    QTest::newRow("only version") << QByteArray("[versionInformation]\nversion=1.0.3\n")
                                  << QJsonObject::fromVariantMap(
                                         with(empty.toVariantMap(), {{"buildversion", "1.0.3"}}));
    QTest::newRow("keys in another group") << QByteArray("[Log]\nversion=1.0.3\nupdateHost=h\n") << empty;
    QTest::newRow("empty file") << QByteArray() << empty;
}

void TestApplicationConfig::readVersionFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QJsonObject, expected);
    TestWorld world;
    QCOMPARE(ApplicationConfig::readVersionFile(world.writeFile("product/version.ini", content)), expected);
    QCOMPARE(ApplicationConfig::readVersionFile(world.path("product/missing.ini")), QJsonObject());
    QCOMPARE(ApplicationConfig::readVersionFile(QString()), QJsonObject());
}

void TestApplicationConfig::publishedProperties_data()
{
    QTest::addColumn<QString>("rawMessage"); // a null string: the launch message is made from "property"
    QTest::addColumn<QJsonObject>("property");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QVariantMap>("expected");

    // The backslashes are escaped twice. Four in the C++ text give two in the file, and the
    // settings format reads two as one, so the value is C:\Program Files\App.
    const QByteArray installPath("[General]\nInstallPath=C:\\\\Program Files\\\\App\n");
    QTest::newRow("full launch") << QString() << fullProperty(versionFileToken) << installPath << fullProperties();
    QTest::newRow("version file path with backslashes")
        << QString() << fullProperty(backslashVersionFileToken) << installPath << fullProperties();
    QTest::newRow("install path already ending in a backslash")
        << QString() << fullProperty(versionFileToken)
        << QByteArray("[General]\nInstallPath=C:\\\\Program Files\\\\App\\\\\n")
        << with(fullProperties(), {{"installpath", "C:\\Program Files\\App\\\\"}});
    QTest::newRow("install path missing")
        << QString() << fullProperty(versionFileToken) << QByteArray("[General]\nOther=1\n")
        << with(fullProperties(), {{"installpath", "\\"}});

    // Without the version file there is no product model, and without the model the settings file
    // cannot be found. So the install path is lost too, although the settings are written as
    // usual.
    QJsonObject missingFile = fullProperty(versionFileToken);
    missingFile.insert("versionInfoFilePath", "C:\\nowhere\\version.ini");
    QTest::newRow("missing version file") << QString() << missingFile << installPath
                                          << with(fullProperties(), {{"installpath", "\\"},
                                                                     {"projectName", ""},
                                                                     {"productmodel", ""},
                                                                     {"iconpath", ""},
                                                                     {"updatedDate", ""},
                                                                     {"buildversion", ""},
                                                                     {"host", ""}});

    // Values are not converted. The string "true" gives autoupdate false, the number 2 gives an
    // empty style, and an object, a null or a missing key gives an empty string; the properties
    // are still published.
    QJsonObject otherTypes = fullProperty(versionFileToken);
    otherTypes.insert("autoupdate", "true");
    otherTypes.insert("style", 2);
    otherTypes.insert("defaultColor", QJsonObject{{"r", 1}});
    otherTypes.insert("colorType", QJsonValue::Null);
    otherTypes.remove("apppath");
    QTest::newRow("values of other types or missing")
        << QString() << otherTypes << installPath
        << with(fullProperties(),
                {{"autoupdate", false}, {"style", ""}, {"defaultColor", ""}, {"colorType", ""}, {"apppath", ""}});

    // An unreadable message still publishes the whole set. The settings for TX-100 are written
    // here as well, but with no model known the install path stays a lone backslash.
    QTest::newRow("message is not JSON") << QString("colorType|2") << QJsonObject() << installPath << emptyProperties();
    QTest::newRow("empty message") << QString("") << QJsonObject() << installPath << emptyProperties();
}

void TestApplicationConfig::publishedProperties()
{
    QFETCH(QString, rawMessage);
    QFETCH(QJsonObject, property);
    QFETCH(QByteArray, settings);
    QFETCH(QVariantMap, expected);

    TestWorld world;
    QVERIFY(world.isValid());
    const QString versionFile = world.writeFile("product/version.ini", productVersionIni);
    // The name must equal the productmodel in productVersionIni, since the configuration finds the
    // settings by it.
    world.writeSystemSettings("TX-100", settings);

    const QString path = property.value("versionInfoFilePath").toString();
    if (path == versionFileToken)
        property.insert("versionInfoFilePath", versionFile);
    else if (path == backslashVersionFileToken)
        property.insert("versionInfoFilePath", QString(versionFile).replace('/', '\\'));
    const QString message = rawMessage.isEmpty()
                                ? encode(QJsonObject{{"scenario", "ID_SCENARIO_MAIN"}, {"property", property}})
                                : rawMessage.trimmed();

    // Everything it reads must be in place by now. Being declared after the world, it is also
    // destroyed before it.
    ApplicationConfig config(qApp, message);

    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // A property that was never set comes back as an invalid QVariant, which tells it from one
        // set to an empty string. The type is checked by itself because comparing two QVariants
        // may convert one of them first.
        const QVariant value = qApp->property(it.key().toUtf8().constData());
        QVERIFY2(value.isValid(), qPrintable(it.key()));
        QVERIFY2(value.type() == it.value().type(), qPrintable(it.key()));
        QVERIFY2(value == it.value(), qPrintable(it.key() + ": " + value.toString()));
    }
    // Published once each, in this order, the scale factor last of the configuration's own; then the
    // network center, created last, publishes its data folder.
    QList<QByteArray> order{"autoupdate"};
    for (const QString& name : stringProperties)
        order << name.toUtf8();
    order << "scalefactor"
          << "netWorkCenterDir";
    // The names come in the order in which they were first set. An exact comparison also catches a
    // property too many, which the loop over the expected ones would miss.
    QCOMPARE(qApp->dynamicPropertyNames(), order);
    QVERIFY(config.netWorkManager());
    QCOMPARE(config.netWorkManager()->getObject()->parent(), &config);

    QCOMPARE(config.installPath(), expected.value("installpath").toString());
    QCOMPARE(config.autoUpdate(), expected.value("autoupdate").toBool());
    // The message given to the constructor is not kept as the current launch object, which stays
    // empty until it is set.
    QVERIFY(config.currentLaunchObject().isEmpty());
}

void TestApplicationConfig::scaleFactorFromPrimaryScreen()
{
    TestWorld world;
    const QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    ApplicationConfig config(qApp, QString());
    // The available width leaves out areas such as a task bar. The expected factor is worked out
    // from the same screen, so the test holds on a display of any size.
    const double expected = ::scaleFactorForWidth(screen->availableGeometry().width());
    QCOMPARE(config.scaleFactor(), expected);
    const QVariant published = qApp->property("scalefactor");
    QCOMPARE(published.type(), QVariant::Double);
    QCOMPARE(published.toDouble(), expected);
}

void TestApplicationConfig::logLines()
{
    TestWorld world;
    capturedLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    {
        // The inner braces end the configuration while lines are still captured, so its destructor
        // is checked for extra output as well.
        ApplicationConfig config(qApp, encode(QJsonObject{{"property", QJsonObject{{"autoupdate", true}}}}));
    }
    qInstallMessageHandler(previous);

    const double scale = ::scaleFactorForWidth(QGuiApplication::primaryScreen()->availableGeometry().width());
    // The lists must match line for line. arg() writes a double without needless zeros: 1.0 reads
    // 1, and 0.8 stays 0.8.
    const QStringList expected{R"(ApplicationConfig QJsonObject({"property":{"autoupdate":true}}))",
                               QStringLiteral("m_ScaleFactor: %1").arg(scale)};
    QCOMPARE(capturedLines, expected);
}

void TestApplicationConfig::currentLaunchObject()
{
    TestWorld world;
    ApplicationConfig config(qApp, QString());
    QCOMPARE(config.currentLaunchObject(), QJsonObject());
    const QJsonObject launch{{"scenario", "ID_SCENARIO_UNKNOW"}, {"property", QJsonObject{{"a", "b"}}}};
    config.setCurrentLaunchObject(launch);
    QCOMPARE(config.currentLaunchObject(), launch);
}

// A row may call setLanguage() or leave the constructor's choice, and may first store a launch
// object that names a language. The translated key then shows which language has won.
void TestApplicationConfig::installedTranslation_data()
{
    QTest::addColumn<bool>("callSetLanguage");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("launchLanguage");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QString chinese = QString::fromUtf8(u8"检查更新");
    const QString mongolian = QString::fromUtf8(u8"Шинэчлэл шалгах");
    QTest::newRow("default after construction") << false << ""
                                                << ""
                                                << "ID_VERSION_UPDATA" << chinese;
    QTest::newRow("en_US") << true << "en_US"
                           << ""
                           << "ID_VERSION_UPDATA"
                           << "Check Update";
    QTest::newRow("EN_us") << true << "EN_us"
                           << ""
                           << "ID_VERSION_UPDATA"
                           << "Check Update";
    QTest::newRow("en_us, another key") << true << "en_us"
                                        << ""
                                        << "ID_FINISHED"
                                        << "Finished";
    QTest::newRow("zh_CN") << true << "zh_CN"
                           << ""
                           << "ID_FINISHED" << QString::fromUtf8(u8"完成");
    QTest::newRow("fr_FR gives Chinese") << true << "fr_FR"
                                         << ""
                                         << "ID_VERSION_UPDATA" << chinese;
    QTest::newRow("empty gives Chinese") << true << ""
                                         << ""
                                         << "ID_VERSION_UPDATA" << chinese;
    // With an empty name the launch language decides; if that is empty too, the result is Chinese,
    // as in the row before.
    QTest::newRow("empty takes the launch language") << true << ""
                                                     << "en_US"
                                                     << "ID_VERSION_UPDATA"
                                                     << "Check Update";
    // A non-empty name ends the search even if there is no file for it: fr_FR gives Chinese, not
    // the English of the launch object.
    QTest::newRow("a name wins over the launch language") << true << "fr_FR"
                                                          << "en_US"
                                                          << "ID_VERSION_UPDATA" << chinese;
    QTest::newRow("mn") << true << "mn"
                        << ""
                        << "ID_VERSION_UPDATA" << mongolian;
    QTest::newRow("MN") << true << "MN"
                        << ""
                        << "ID_VERSION_UPDATA" << mongolian;
    QTest::newRow("mn tip") << true << "mn"
                            << ""
                            << "ID_SOFTWARE_ISNEWEST_TIP"
                            << QString::fromUtf8(u8"Та хамгийн сүүлийн хувилбарыг ашиглаж байна");
    // Qt gives back the key itself when the installed translator has no entry; there is no second
    // look in the Chinese or English texts.
    QTest::newRow("mn, key without a translation") << true << "mn"
                                                   << ""
                                                   << "ID_SOFTWARE_DOWNLOADING"
                                                   << "ID_SOFTWARE_DOWNLOADING";
    QTest::newRow("key in no file") << true << "en_US"
                                    << ""
                                    << "ID_SOFTWARE_DOWNLOADING"
                                    << "ID_SOFTWARE_DOWNLOADING";
}

void TestApplicationConfig::installedTranslation()
{
    QFETCH(bool, callSetLanguage);
    QFETCH(QString, language);
    QFETCH(QString, launchLanguage);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    TestWorld world;
    ApplicationConfig config(qApp, QString());
    if (!launchLanguage.isEmpty()) {
        // This must be stored before setLanguage() is called, as an empty name makes that call
        // read it.
        config.setCurrentLaunchObject(QJsonObject{
            {"property", QJsonObject{{"data", QJsonObject{{"style", QJsonObject{{"language", launchLanguage}}}}}}}});
    }
    if (callSetLanguage) {
        // Start from another language so that the call under test really has to replace it.
        config.setLanguage("MN");
        config.setLanguage(language);
    }
    QCOMPARE(QCoreApplication::translate("QObject", key.toUtf8().constData()), expected);
    // Replacing the translation leaves one translator with the application.
    QCOMPARE(qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

void TestApplicationConfig::failedLoadKeepsTranslation()
{
    TestWorld world;
    ApplicationConfig config(qApp, QString());
    // English is put in first because its text differs from the Chinese default, so a lost
    // translation would show.
    config.setLanguage("en_US");
    QCOMPARE(QCoreApplication::translate("QObject", "ID_VERSION_UPDATA"), QString("Check Update"));

    // Without the embedded translations every load fails; the one in use must stay.
    Q_CLEANUP_RESOURCE(tavix_translations);
    config.setLanguage("zh_CN");
    // Kept for later instead of compared at once: a failing QCOMPARE leaves the function, and the
    // resource would then stay unregistered for the tests that follow.
    const QString whileMissing = QCoreApplication::translate("QObject", "ID_VERSION_UPDATA");
    Q_INIT_RESOURCE(tavix_translations);
    QCOMPARE(whileMissing, QString("Check Update"));

    // The same request works once the resource is back, so a failed load does not block the next
    // one.
    config.setLanguage("zh_CN");
    QCOMPARE(QCoreApplication::translate("QObject", "ID_VERSION_UPDATA"), QString::fromUtf8(u8"检查更新"));
}

// Creates the QApplication that qApp points to and runs the tests. The moc include after it is
// needed because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestApplicationConfig)
#include "tst_applicationconfig.moc"
