/*
 * Checks the translation files built into the resources by looking texts up through the
 * application object. A small scoped helper loads one file, installs it for the length of a test
 * and removes it again, so rows do not influence each other. Tables compare chosen texts exactly,
 * and key lists establish which keys each file translates in which context. Throughout, a key
 * without an entry comes back unchanged, and the tests use that to tell translated from
 * untranslated.
 */
#include "ui/tavixresources.h"

#include <QCoreApplication>
#include <QTranslator>
#include <QtTest>

namespace {

// Keys that each of the three updater files must translate in the QObject context. For the network
// center's files the list serves only as a source of candidates.
const QStringList kPageKeys = {
    "ID_VERSION_UPDATA",
    "ID_VERSION_SEARCHING",
    "ID_SEARCHING_VERSION_10SEC",
    "ID_KNOWN",
    "ID_SOFTWARE_FINDNEW",
    "ID_SOFTWARE_CURRENT",
    "ID_UPDATE_NOW",
    "ID_DO_NEXTTIME",
    "ID_SOFTWARE_DOWNLOADING_NOTICE_MAIN",
    "ID_SOFTWARE_DOWNLOADING_NOTICE_REF",
    "ID_DOWNLOAD_FAIL",
    "ID_RETRY_AGAIN",
    "ID_INSTALLING_SOFT",
    "ID_INSTALLING_SOFT_REFER",
    "ID_SOFTWARE_UPDATE_FAIL",
    "ID_SOFTWARE_UPDATE_SUCCESS",
    "ID_FINISHED",
    "ID_SOFTWARE_ISNEWEST",
    "ID_SOFTWARE_ISNEWEST_TIP",
    "ID_SOFTWARE_ISNEWEST_TIP2",
    "ID_INTER_NETWORK_ERROR",
    "ID_ADJUST_SYSTEM_TIME",
    "ID_TIPS_NOTE",
    "ID_TIPS_OK",
    "ID_TIPS_CANCEL",
    "ID_INSTALLING_TRY",
};

// Keys the network center's files translate in the QObject context. Some also occur in the other
// two lists, for example ID_DO_NEXTTIME, so the same key can have several texts.
const QStringList kCenterObjectKeys = {
    "ID_CLOST_SOFTWARE",     "ID_DOWNLOAD_FAIL",
    "ID_DOWNLOAD_SUCCESS",   "ID_DOWNLOAD_WAIDING",
    "ID_DO_NEXTTIME",        "ID_FINISHED",
    "ID_INSTALLING_SOFT",    "ID_INSTALLING_TRY",
    "ID_INSTALL_AGAIN",      "ID_INSTALL_FAILED",
    "ID_INSTALL_NOW",        "ID_INSTALL_SUCCESS",
    "ID_SOFTWARE_ABOUT",     "ID_SOFTWARE_INSTALLSUCCESS",
    "ID_SOFTWARE_WILLCLOSE", "ID_USED_NOW",
    "ID_VERSION_UPDATA",
};
// Keys the same files translate in the UpdatePage context. A key belongs here even if it is also
// in the list above, as ID_INSTALL_NOW is, because each context is looked up separately.
const QStringList kCenterPageKeys = {
    "ID_DOWNLOAD_ALREADY",   "ID_DOWNLOAD_ERROR",  "ID_DOWNLOAD_UN",     "ID_DO_NEXTTIME",
    "ID_INSTALL_NOW",        "ID_SOFTWARE_UPDATE", "ID_TRY_DOWNLOAD",    "ID_TRY_NEXTTIME",
    "ID_UPDATE_CHECKRESULT", "ID_UPDATE_DOWNLOAD", "ID_UPDATE_NEXTTIME", "ID_UPDATE_NOW",
};

// Takes the bare name without directory or suffix: NetWorkCenter_mn becomes
// :/translations/NetWorkCenter_mn.qm.
QString qmPath(const QString& file)
{
    return ":/translations/" + file + ".qm";
}

// Translates through the application, as the windows do, with only the given file installed.
class Installed
{
public:
    // A failed load is only remembered, not reported. Callers must check loaded() first, since
    // otherwise every lookup would return its key and tests expecting just that would pass.
    explicit Installed(const QString& file) : m_loaded(m_translator.load(qmPath(file)))
    {
        if (m_loaded)
            QCoreApplication::installTranslator(&m_translator);
    }
    // Runs while the translator member still exists, so the application is not left with a pointer
    // to a destroyed object. If the load failed, nothing was installed and the call has no effect.
    ~Installed() { QCoreApplication::removeTranslator(&m_translator); }
    bool loaded() const { return m_loaded; }
    // Returns the key itself when the installed file has no entry for it in this context, which is
    // how QCoreApplication::translate treats unknown source texts.
    QString tr(const char* context, const QString& key) const
    {
        // The temporary byte array lives until the end of the full expression, so the pointer
        // stays valid during the call.
        return QCoreApplication::translate(context, key.toUtf8().constData());
    }

private:
    // Must stay declared before the flag: members are initialised in declaration order, and the
    // flag's initialiser calls load() on this object.
    QTranslator m_translator;
    bool m_loaded;
};

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void files_data();
    void files();
    void texts_data();
    void texts();
    void completeKeySets_data();
    void completeKeySets();
    void mongolianIsCyrillic();
};

void TestTranslations::initTestCase()
{
    initTavixResources();
    initTavixResources(); // a second call is harmless
}

void TestTranslations::files_data()
{
    QTest::addColumn<QString>("file");
    // False marks a file that must be absent, so that an addition to the resources is noticed too.
    QTest::addColumn<bool>("embedded");
    QTest::newRow("updater en_US") << "TavixSoftwareUpdate_en_US" << true;
    QTest::newRow("updater zh_CN") << "TavixSoftwareUpdate_zh_CN" << true;
    QTest::newRow("updater mn") << "TavixSoftwareUpdate_mn" << true;
    QTest::newRow("center en_US") << "NetWorkCenter_en_US" << true;
    QTest::newRow("center zh_CN") << "NetWorkCenter_zh_CN" << true;
    QTest::newRow("no center mn") << "NetWorkCenter_mn" << false;
}

void TestTranslations::files()
{
    QFETCH(QString, file);
    QFETCH(bool, embedded);
    QCOMPARE(QFile::exists(qmPath(file)), embedded);
    QTranslator translator;
    // Loading must succeed exactly when the file is embedded. For the absent file load() returns
    // false and the translator stays empty, which the next line confirms.
    QCOMPARE(translator.load(qmPath(file)), embedded);
    QCOMPARE(translator.isEmpty(), !embedded);
}

// Each row names a file, a context and a key, followed by the exact text. The comparison covers
// spelling, spaces and punctuation, so a reworded translation needs its row changed as well.
void TestTranslations::texts_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QString en = "TavixSoftwareUpdate_en_US", zh = "TavixSoftwareUpdate_zh_CN", mn = "TavixSoftwareUpdate_mn";
    QTest::newRow("en title") << en << "QObject"
                              << "ID_VERSION_UPDATA"
                              << "Check Update";
    QTest::newRow("en searching") << en << "QObject"
                                  << "ID_VERSION_SEARCHING"
                                  << "Searching version....";
    QTest::newRow("en update now") << en << "QObject"
                                   << "ID_UPDATE_NOW"
                                   << "Download";
    QTest::newRow("en stop note") << en << "QObject"
                                  << "ID_TIPS_NOTE"
                                  << "The software is downloading,turn it off?";
    QTest::newRow("en tip2") << en << "QObject"
                             << "ID_SOFTWARE_ISNEWEST_TIP2"
                             << "U can user the new version after close the app";
    // Texts outside ASCII are decoded from UTF-8 explicitly, so the expected value does not depend
    // on a default conversion.
    QTest::newRow("zh title") << zh << "QObject"
                              << "ID_VERSION_UPDATA" << QString::fromUtf8(u8"检查更新");
    QTest::newRow("zh 10 seconds") << zh << "QObject"
                                   << "ID_SEARCHING_VERSION_10SEC" << QString::fromUtf8(u8"大概需要10秒，请耐心等待");
    QTest::newRow("zh newest tip") << zh << "QObject"
                                   << "ID_SOFTWARE_ISNEWEST_TIP"
                                   << QString::fromUtf8(u8"您的软件已是最新版本，无需升级。");
    QTest::newRow("zh later") << zh << "QObject"
                              << "ID_DO_NEXTTIME" << QString::fromUtf8(u8"下次再说");
    QTest::newRow("zh other software") << zh << "QObject"
                                       << "ID_INSTALLING_TRY" << QString::fromUtf8(u8"其他软件正在更新，请稍后重试");
    QTest::newRow("mn title") << mn << "QObject"
                              << "ID_VERSION_UPDATA" << QString::fromUtf8(u8"Шинэчлэл шалгах");
    QTest::newRow("mn finished") << mn << "QObject"
                                 << "ID_FINISHED" << QString::fromUtf8(u8"Дуусгах");
    QTest::newRow("mn stop note") << mn << "QObject"
                                  << "ID_TIPS_NOTE" << QString::fromUtf8(u8"Програм татагдаж байна. Хаах уу?");
    QTest::newRow("mn other software") << mn << "QObject"
                                       << "ID_INSTALLING_TRY"
                                       << QString::fromUtf8(u8"Өөр шинэчлэл явж байна, дараа оролдоно уу");

    // Keys without an entry show as themselves.
    QTest::newRow("en downloading") << en << "QObject"
                                    << "ID_SOFTWARE_DOWNLOADING"
                                    << "ID_SOFTWARE_DOWNLOADING";
    QTest::newRow("zh downloading") << zh << "QObject"
                                    << "ID_SOFTWARE_DOWNLOADING"
                                    << "ID_SOFTWARE_DOWNLOADING";
    QTest::newRow("mn downloading") << mn << "QObject"
                                    << "ID_SOFTWARE_DOWNLOADING"
                                    << "ID_SOFTWARE_DOWNLOADING";
    // The key has a text in this file under QObject, as the first row shows. Asked for in another
    // context it must come back untranslated.
    QTest::newRow("en other context") << en << "UpdatePage"
                                      << "ID_VERSION_UPDATA"
                                      << "ID_VERSION_UPDATA";
    QTest::newRow("unknown key") << zh << "QObject"
                                 << "ID_NO_SUCH_KEY"
                                 << "ID_NO_SUCH_KEY";

    // The network center's files: the same key reads differently in its two contexts and in the updater's file.
    const QString cen = "NetWorkCenter_en_US", czh = "NetWorkCenter_zh_CN";
    // The updater's English file reads Check Update for this key, so the row would also reveal the
    // two products' files being mixed up.
    QTest::newRow("center en title") << cen << "QObject"
                                     << "ID_VERSION_UPDATA"
                                     << "Software Update";
    QTest::newRow("center en later") << cen << "QObject"
                                     << "ID_DO_NEXTTIME"
                                     << "nexttime";
    // Here the context differs as well: the updater has Download for this key under QObject, the
    // network center has its own wording under UpdatePage.
    QTest::newRow("center en update now") << cen << "UpdatePage"
                                          << "ID_UPDATE_NOW"
                                          << "update now";
    QTest::newRow("center en next time") << cen << "UpdatePage"
                                         << "ID_UPDATE_NEXTTIME"
                                         << "next time";
    QTest::newRow("center zh installing")
        << czh << "QObject"
        << "ID_INSTALLING_TRY" << QString::fromUtf8(u8"索维体系软件正在更新,请稍后再试");
    QTest::newRow("center zh download fail") << czh << "QObject"
                                             << "ID_DOWNLOAD_FAIL" << QString::fromUtf8(u8"下载失败");
    QTest::newRow("center zh check result") << czh << "UpdatePage"
                                            << "ID_UPDATE_CHECKRESULT" << QString::fromUtf8(u8"检测到软件存在以下更新");
    // This key is in the list for UpdatePage and not in the one for QObject, so a lookup under
    // QObject must not find it.
    QTest::newRow("center page key not in QObject") << czh << "QObject"
                                                    << "ID_TRY_DOWNLOAD"
                                                    << "ID_TRY_DOWNLOAD";
    QTest::newRow("center has no page keys") << cen << "QObject"
                                             << "ID_KNOWN"
                                             << "ID_KNOWN";
}

void TestTranslations::texts()
{
    QFETCH(QString, file);
    QFETCH(QString, context);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    // Being a local object, it takes its translator out again on every way out of the function.
    // That matters because a failing QCOMPARE returns early, and the next row must not see this
    // row's texts.
    Installed installed(file);
    QVERIFY(installed.loaded());
    QCOMPARE(installed.tr(context.toLatin1().constData(), key), expected);
}

// The translated column holds the keys that must have a text, the candidates column all keys to
// try. Candidates beyond the first list are the ones that must have none.
void TestTranslations::completeKeySets_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QStringList>("translated");
    QTest::addColumn<QStringList>("candidates");

    // Both columns are the same list for the updater's files, so these rows only require that
    // every key has a text.
    QTest::newRow("updater en_US") << "TavixSoftwareUpdate_en_US"
                                   << "QObject" << kPageKeys << kPageKeys;
    QTest::newRow("updater zh_CN") << "TavixSoftwareUpdate_zh_CN"
                                   << "QObject" << kPageKeys << kPageKeys;
    QTest::newRow("updater mn") << "TavixSoftwareUpdate_mn"
                                << "QObject" << kPageKeys << kPageKeys;
    for (const char* file : {"NetWorkCenter_en_US", "NetWorkCenter_zh_CN"}) {
        // The candidates are all three lists joined, 17 + 12 + 26 = 55 entries. Keys found in more
        // than one list are simply tried again, with the same outcome.
        QTest::addRow("%s QObject", file)
            << file << "QObject" << kCenterObjectKeys << (kCenterObjectKeys + kCenterPageKeys + kPageKeys);
        // Same candidates with the other list of 12. A text stored under the wrong context
        // therefore fails twice, as missing in one row and as unexpected in the other.
        QTest::addRow("%s UpdatePage", file)
            << file << "UpdatePage" << kCenterPageKeys << (kCenterObjectKeys + kCenterPageKeys + kPageKeys);
    }
}

// Exactly the listed keys are translated in the context; every other candidate shows as itself.
void TestTranslations::completeKeySets()
{
    QFETCH(QString, file);
    QFETCH(QString, context);
    QFETCH(QStringList, translated);
    QFETCH(QStringList, candidates);
    Installed installed(file);
    QVERIFY(installed.loaded());
    for (const QString& key : candidates) {
        // The lookup is the same for both branches; only the membership test below decides whether
        // getting the key back is right or wrong.
        const QString text = installed.tr(context.toLatin1().constData(), key);
        if (translated.contains(key)) {
            QVERIFY2(!text.isEmpty() && text != key, qPrintable(key + " has no text"));
            // Catches an entry whose text is another key, which would differ from its own key and
            // pass the check above.
            QVERIFY2(!text.startsWith("ID_"), qPrintable(key));
        } else {
            QVERIFY2(text == key, qPrintable(key + " should show as itself but reads " + text));
        }
    }
}

// Looks for texts left in another script. The key lists alone would not notice an English sentence
// in the Mongolian file, because it differs from its key.
void TestTranslations::mongolianIsCyrillic()
{
    Installed installed("TavixSoftwareUpdate_mn");
    QVERIFY(installed.loaded());
    for (const QString& key : kPageKeys) {
        const QString text = installed.tr("QObject", key);
        int letters = 0;
        for (const QChar ch : text) {
            // Spaces, digits and punctuation are passed over, since they are shared between
            // scripts.
            if (ch.isLetter()) {
                QVERIFY2(ch.unicode() >= 0x0400 && ch.unicode() <= 0x04FF, qPrintable(key + ": " + text));
                ++letters;
            }
        }
        // Without a minimum, a text made up of punctuation alone would pass, as the check in the
        // loop would never run.
        QVERIFY2(letters >= 4, qPrintable(key));
    }
}

// Installing translators needs an application object, but QCoreApplication is enough as no window
// is opened.
QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
