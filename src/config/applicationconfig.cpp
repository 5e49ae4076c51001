/*
 * Gathers the start-up configuration in a chain: the launch message names a version file, that
 * file names the product model, and the model selects the system settings that hold the install
 * path. The constructor publishes the results as dynamic properties of the application object,
 * then sets up the scale factor, the translation and the network manager. Later calls of
 * setLanguage replace the translator, and a failed load keeps the one in place.
 */
#include "applicationconfig.h"

#include "app/launchmessage.h"
#include "config/configrules.h"
#include "network/kelnetworkmanager.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTranslator>

#include <memory>

namespace {
// Gives 0 without a GUI application or a screen, which scaleFactorForWidth turns into 0.8.
int primaryScreenAvailableWidth()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().width() : 0;
}
} // namespace

ApplicationConfig::ApplicationConfig(QCoreApplication* application, const QString& message, QObject* parent)
    : QObject(parent), m_pApplication(application)
{
    const QJsonObject root = decodeLaunchMessage(message);
    qDebug() << "ApplicationConfig" << root;

    const QJsonObject property = root.value(QLatin1String("property")).toObject();
    const auto text = [&property](const char* key) {
        return property.value(QLatin1String(key)).toString();
    };
    const QString appPath = text("apppath");
    const QString regeditVersion = text("regeditversion");
    // toBool converts only a JSON boolean: the text "true" or the number 1 leaves automatic update
    // off.
    m_bAutoUpdate = property.value(QLatin1String("autoupdate")).toBool(false);
    const QString style = text("style");
    const QString defaultColor = text("defaultColor");
    const QString hoverColor = text("hoverColor");
    const QString disableColor = text("disableColor");
    const QString btnDefaultColor = text("btnDefaultColor");
    const QString btnHoverColor = text("btnHoverColor");
    const QString btnDisableColor = text("btnDisableColor");
    const QString backPicPath = text("backPicPath");
    const QString colorType = text("colorType");
    QString versionInfoFilePath = text("versionInfoFilePath");
    // Qt's file classes take "/" as the separator on every platform: "C:\app\version.ini" becomes
    // "C:/app/version.ini".
    versionInfoFilePath.replace(QLatin1Char('\\'), QLatin1Char('/'));

    // A missing file gives an empty object, so each versionText below, the product model included,
    // is then an empty string.
    const QJsonObject version = readVersionFile(versionInfoFilePath);
    const auto versionText = [&version](const char* key) {
        return version.value(QLatin1String(key)).toString();
    };
    const QString productModel = versionText("productmodel");

    // A product model that is not a plain name (a path, "..") reads no settings, so no install path.
    const std::unique_ptr<QSettings> settings = Platform::openSystemSettings(productModel);
    // The backslash is appended even when no InstallPath was found. The member is then exactly one
    // backslash, the value serviceNotReadyReason tests for.
    m_sInstallPath =
        (settings ? settings->value(QStringLiteral("InstallPath")).toString() : QString()) + QLatin1Char('\\');

    // Without an application object nothing is published, but the getters still give their values.
    if (m_pApplication) {
        m_pApplication->setProperty("autoupdate", m_bAutoUpdate);
        m_pApplication->setProperty("installpath", m_sInstallPath);
        m_pApplication->setProperty("apppath", appPath);
        m_pApplication->setProperty("regeditversion", regeditVersion);
        m_pApplication->setProperty("projectName", versionText("projectName"));
        m_pApplication->setProperty("productmodel", productModel);
        m_pApplication->setProperty("iconpath", versionText("icoPath"));
        m_pApplication->setProperty("updatedDate", versionText("updatedDate"));
        m_pApplication->setProperty("buildversion", versionText("buildversion"));
        m_pApplication->setProperty("host", versionText("host"));
        m_pApplication->setProperty("style", style);
        m_pApplication->setProperty("defaultColor", defaultColor);
        m_pApplication->setProperty("hoverColor", hoverColor);
        m_pApplication->setProperty("disableColor", disableColor);
        m_pApplication->setProperty("btnDefaultColor", btnDefaultColor);
        m_pApplication->setProperty("btnHoverColor", btnHoverColor);
        m_pApplication->setProperty("btnDisableColor", btnDisableColor);
        m_pApplication->setProperty("backPicAddr", backPicPath);
        m_pApplication->setProperty("colorType", colorType);
    }

    m_ScaleFactor = scaleFactorForWidth(primaryScreenAvailableWidth());
    if (m_pApplication)
        m_pApplication->setProperty("scalefactor", m_ScaleFactor);
    qDebug() << "m_ScaleFactor:" << m_ScaleFactor;

    // setLanguage returns early while m_pTranslator is null, so an empty translator has to exist
    // before the first call.
    m_pTranslator = new QTranslator(m_pApplication);
    // m_CurLaunchObj is still empty here, so launchLanguage gives an empty name and the zh_CN file
    // is chosen.
    setLanguage(QString());

    m_pNetWorkManager = createNetWorkManager(this);
}

ApplicationConfig::~ApplicationConfig()
{
    // The translator belongs to the application object; without one it is ours.
    if (m_pTranslator && !m_pTranslator->parent())
        delete m_pTranslator;
}

QJsonObject ApplicationConfig::readVersionFile(const QString& path)
{
    // Only a regular file is read: a FIFO, a device or a folder at the path reads as missing (opening a FIFO
    // would wait for a writer for ever).
    if (!QFileInfo(path).isFile())
        return QJsonObject();
    QSettings settings(path, QSettings::IniFormat);
    // Has to come before the first value is read: without a codec, QSettings takes UTF-8 bytes for
    // Latin-1 characters.
    settings.setIniCodec("UTF-8");
    settings.beginGroup(QStringLiteral("versionInformation"));
    const auto text = [&settings](const char* key) {
        return settings.value(QLatin1String(key)).toString();
    };
    // Two keys change their names on the way: the file's version becomes buildversion, and its
    // updateHost becomes host.
    return QJsonObject{
        {QStringLiteral("projectName"), text("projectName")}, {QStringLiteral("productmodel"), text("productmodel")},
        {QStringLiteral("icoPath"), text("icoPath")},         {QStringLiteral("buildversion"), text("version")},
        {QStringLiteral("updatedDate"), text("updatedDate")}, {QStringLiteral("host"), text("updateHost")}};
}

void ApplicationConfig::setLanguage(const QString& language)
{
    const QString chosen = language.isEmpty() ? launchLanguage(m_CurLaunchObj) : language;
    if (!m_pTranslator)
        return;
    // QTranslator::load empties the translator before it looks for the file, so a failed load into the
    // installed translator would lose the translation in use. Load into a fresh one and swap on success.
    auto* loaded = new QTranslator(m_pApplication);
    if (!loaded->load(translationFileForLanguage(chosen))) {
        delete loaded;
        return;
    }
    // The old translator leaves the application before it is deleted. On the first call it was
    // never installed, and removeTranslator then changes nothing.
    QCoreApplication::removeTranslator(m_pTranslator);
    delete m_pTranslator;
    m_pTranslator = loaded;
    QCoreApplication::installTranslator(m_pTranslator);
}
