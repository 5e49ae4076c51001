#ifndef TAVIX_APPLICATIONCONFIG_H
#define TAVIX_APPLICATIONCONFIG_H

#include <QJsonObject>
#include <QObject>
#include <QString>

class QCoreApplication;
class QTranslator;

// The configuration read once at start-up: the launch message's properties, the launched product's
// version.ini, the product's installation path from the system settings, the scale factor and the
// translation. Everything is published as named properties of the application object, where the rest of
// the program reads it. Nothing is written back.
class ApplicationConfig : public QObject
{
    Q_OBJECT

public:
    ApplicationConfig(QCoreApplication* application, const QString& message, QObject* parent = nullptr);
    ~ApplicationConfig() override;

    // The versionInformation group of a product's version.ini: {projectName, productmodel, icoPath,
    // buildversion, updatedDate, host}, each a string; an empty object when no file exists at the path.
    static QJsonObject readVersionFile(const QString& path);

    // Chooses, loads and installs the translation. An empty name takes property.data.style.language of
    // the current launch object; an unknown one chooses Simplified Chinese. A file that fails to load
    // leaves the translation in use as it was.
    void setLanguage(const QString& language);

    double scaleFactor() const { return m_ScaleFactor; }
    bool autoUpdate() const { return m_bAutoUpdate; }
    // The InstallPath value followed by one backslash.
    QString installPath() const { return m_sInstallPath; }

    QJsonObject currentLaunchObject() const { return m_CurLaunchObj; }
    void setCurrentLaunchObject(const QJsonObject& launchObject) { m_CurLaunchObj = launchObject; }

private:
    QCoreApplication* m_pApplication = nullptr;
    double m_ScaleFactor = 1.0;
    QTranslator* m_pTranslator = nullptr;
    QString m_sInstallPath;
    bool m_bAutoUpdate = false;
    QJsonObject m_CurLaunchObj;
};

#endif // TAVIX_APPLICATIONCONFIG_H
