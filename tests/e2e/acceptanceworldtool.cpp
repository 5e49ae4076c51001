// Lays out an acceptance world in a folder of its own, for the demonstration and the screenshots:
//
//   tavix_acceptance_world --root DIR --updater P --service P --webserver P
//                          [--scenario demo|uptodate|installed|downloadfail|installfail|current]
//                          [--language L] [--silent] [--internet URL] [--packaging DIR]
//
// The world gets an installed update service (the test double) answering from the named scenario, the
// product's and the updater's version files, and no Internet (the probes point at closed loopback ports),
// so the version comes from the service. With --internet the probes open URL/probe.txt and the product's
// updateHost is URL, so the updater asks that cloud itself. With --packaging, the install path holds the real
// service installer (<packaging>/installer/serviceinstaller.sh) with the given service and the mirror's template
// beside it, as a product's install path holds it; the service is installed at the shipped version, so it is
// not run. <root>/world.env then holds, as shell assignments, the environment
// of a run (exported; a caller with a real X server keeps its own XAUTHORITY) and WORLD_PROGRAM, WORLD_MESSAGE,
// WORLD_LOG_DIR, WORLD_SERVICE, WORLD_MARK.
#include "acceptanceworld.h"
#include "updateservicedouble.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QTextStream>

namespace {

const QString newVersion = QStringLiteral("2.0.0");
const QString referenceName = QStringLiteral("tavixfonts");

QJsonArray progressOverTime(const QString& package, int steps, int stepMs)
{
    QJsonArray answers;
    for (int i = 1; i <= steps; ++i) {
        answers.append(UpdateServiceDouble::delay(stepMs));
        answers.append(UpdateServiceDouble::progress(package, i * 100 / steps));
    }
    return answers;
}

QJsonArray concat(std::initializer_list<QJsonArray> parts)
{
    QJsonArray all;
    for (const QJsonArray& part : parts) {
        for (const QJsonValue& value : part)
            all.append(value);
    }
    return all;
}

// The service's answers: a new version with one reference package, each downloaded with progress over a
// few seconds and installed after a short while; the named variations change one step.
QJsonObject scenarioNamed(const QString& name, const QString& productModel, const QString& localVersion)
{
    const QJsonObject references = UpdateServiceDouble::referenceDocument(
        QStringLiteral("Tavix Classroom"),
        {UpdateServiceDouble::referenceEntry(
            QStringLiteral("Tavix Fonts"), QStringLiteral("http://127.0.0.1/packages/%1.setup.zip").arg(referenceName),
            QStringLiteral("1.1"))});
    const bool current = name == QLatin1String("current");
    const QString offered = name == QLatin1String("uptodate") || current ? localVersion : newVersion;
    QJsonArray check{UpdateServiceDouble::checkFinish(productModel, offered, references)};
    if (!current)
        check.prepend(UpdateServiceDouble::delay(1500));
    const QJsonArray referenceDownload =
        concat({progressOverTime(referenceName, 4, 400),
                {UpdateServiceDouble::finished(referenceName, true), UpdateServiceDouble::delay(2000),
                 UpdateServiceDouble::installFinish(referenceName, 0)}});
    const bool downloadFails = name == QLatin1String("downloadfail");
    const bool installFails = name == QLatin1String("installfail");
    QJsonArray mainDownload = progressOverTime(productModel, downloadFails ? 3 : 8, 500);
    if (downloadFails) {
        mainDownload.append(UpdateServiceDouble::finished(productModel, false));
    } else {
        mainDownload.append(UpdateServiceDouble::finished(productModel, true));
        mainDownload.append(UpdateServiceDouble::delay(2500));
        mainDownload.append(UpdateServiceDouble::installFinish(productModel, installFails ? 1 : 0));
    }
    return {{"check", check},
            {"download", QJsonObject{{referenceName, referenceDownload}, {productModel, mainDownload}}}};
}

QString shellWord(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption rootOption("root", "Folder of the world.", "dir");
    const QCommandLineOption updaterOption("updater", "The built TavixSoftwareUpdate.", "file");
    const QCommandLineOption serviceOption("service", "The built update-service test double.", "file");
    const QCommandLineOption webServerOption("webserver", "The built stand-in web server.", "file");
    const QCommandLineOption scenarioOption(
        "scenario",
        "demo, uptodate, installed, downloadfail, installfail or current (answers the local version at once).", "name",
        "demo");
    const QCommandLineOption languageOption("language", "Language of the launch message.", "name", "en_US");
    const QCommandLineOption silentOption("silent", "A launch that allows no window.");
    const QCommandLineOption packagingOption(
        "packaging", "The source tree's packaging folder: its service installer goes into the install path.", "dir");
    const QCommandLineOption internetOption("internet", "The vendor cloud's base URL, reachable.", "url");
    parser.addOptions({rootOption, updaterOption, serviceOption, webServerOption, scenarioOption, languageOption,
                       silentOption, packagingOption, internetOption});
    parser.addHelpOption();
    parser.process(app);
    QTextStream err(stderr);
    if (!parser.isSet(rootOption) || !parser.isSet(updaterOption) || !parser.isSet(serviceOption) ||
        !parser.isSet(webServerOption)) {
        err << "--root, --updater, --service and --webserver are needed\n";
        return 2;
    }
    const QString scenario = parser.value(scenarioOption);
    if (!QStringList{"demo", "uptodate", "installed", "downloadfail", "installfail", "current"}.contains(scenario)) {
        err << "unknown scenario " << scenario << "\n";
        return 2;
    }

    AcceptanceWorld world({parser.value(updaterOption), parser.value(serviceOption), parser.value(webServerOption)},
                          parser.value(rootOption));
    AcceptanceProduct product;
    product.projectName = QStringLiteral("Tavix Classroom");
    product.productModel = QStringLiteral("TavixClassroom");
    product.version = QStringLiteral("1.0.0");
    AcceptanceUpdaterSettings settings;
    if (parser.isSet(internetOption)) {
        QString cloud = parser.value(internetOption);
        if (!cloud.endsWith(QLatin1Char('/')))
            cloud += QLatin1Char('/');
        product.updateHost = cloud;
        settings.probeUrl1 = cloud + QStringLiteral("probe.txt");
        settings.probeUrl2 = settings.probeUrl1;
    }
    if (!world.isValid() || !world.writeProduct(product) || !world.writeUpdaterSettings(settings) ||
        !world.installService(scenarioNamed(scenario, product.productModel, product.version), QStringLiteral("1.0")) ||
        !world.shipServerVersion(QStringLiteral("1.0")) ||
        (parser.isSet(packagingOption) &&
         !world.shipRealInstaller(parser.value(packagingOption) + QStringLiteral("/installer/serviceinstaller.sh"),
                                  parser.value(packagingOption) + QStringLiteral("/nginx.conf.in"),
                                  QStringLiteral("1.0")))) {
        err << "cannot lay out the world: " << world.error() << "\n";
        return 1;
    }

    AcceptanceLaunch launch;
    launch.appname = QStringLiteral("TavixDemo");
    launch.autoupdate = !parser.isSet(silentOption);
    launch.language = parser.value(languageOption);
    launch.backPicPath = QStringLiteral(":/versionUpdate/images/ID_BACK.png");
    if (scenario == QLatin1String("installed"))
        launch.regeditversion = QStringLiteral("V") + newVersion;

    QFile envFile(world.path(QStringLiteral("world.env")));
    if (!envFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        err << "cannot write world.env\n";
        return 1;
    }
    QTextStream out(&envFile);
    const QProcessEnvironment environment = world.environment(QString());
    for (const char* name : {"ALLUSERSPROFILE", "XDG_CONFIG_DIRS", "HOME", "TMPDIR", "XDG_RUNTIME_DIR"}) {
        if (environment.contains(QLatin1String(name)))
            out << "export " << name << '=' << shellWord(environment.value(QLatin1String(name))) << '\n';
    }
    out << "export " << AcceptanceWorld::markVariable() << '=' << shellWord(world.mark()) << '\n';
    out << "WORLD_MARK=" << shellWord(world.mark()) << '\n';
    out << "WORLD_PROGRAM=" << shellWord(world.updaterProgram()) << '\n';
    out << "WORLD_MESSAGE=" << shellWord(world.launchMessage(launch)) << '\n';
    out << "WORLD_LOG_DIR=" << shellWord(world.logDir()) << '\n';
    out << "WORLD_SERVICE=" << shellWord(world.serviceExecutable()) << '\n';
    return 0;
}
