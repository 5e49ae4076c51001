// Draws every frame of the update window (the failure look of the downloading frame included) and both
// dialogs to PNG files, for each language, colour scheme and scale factor:
//   <output>/<language>/<scheme>/s<scale>/<name>.png   and a contact sheet
//   <output>/sheet-<language>-<scheme>-s<scale>.png
// Usage: tavix-framerender <output folder>
#include "ui/kelcolorscheme.h"
#include "ui/kelothersoftupdatingwidget.h"
#include "ui/kelstopdownloadwidget.h"
#include "ui/tavixresources.h"
#include "update/kelupdatedata.h"
#include "update/kelupdatemainpage.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTranslator>

#include <functional>
#include <vector>

namespace {

// Runs the real update page and dialogs through a fixed series of states and captures each one as
// a picture, for every mix of language, colour scheme and scale. The render functions are given
// only a scale, so main has to install the translator and set the scheme as properties on the
// application before it calls them. Each call builds new widgets and returns named shots; main
// joins both lists, saves the shots one by one and then lays them out on a contact sheet. Scheme
// properties are removed again before the next scheme starts.
struct Scheme
{
    // Becomes a folder name and part of the sheet's file name, so it must be valid in a path and
    // unique among the schemes.
    const char* name;
    QVariantMap properties;
};

struct Shot
{
    // Serves as both the file name without its extension and the label on the contact sheet; two
    // shots of one run with the same name would overwrite each other.
    QString name;
    QPixmap pixmap;
};

void setProperties(const QVariantMap& properties)
{
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        // A name that the application class does not declare becomes a dynamic property, which is
        // why main can later remove it by setting an invalid value.
        qApp->setProperty(it.key().toUtf8().constData(), it.value());
    }
}

QString writeIcon(const QString& folder)
{
    QPixmap icon(64, 64);
    // A new pixmap has undefined content, so it is cleared first; the corners outside the rounded
    // square stay transparent.
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(QStringLiteral("#FFFFFF")));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(4, 4, 56, 56), 12, 12);
    painter.setBrush(QColor(QStringLiteral("#FF8A00")));
    painter.drawEllipse(QRectF(18, 18, 28, 28));
    // Painting has to be finished before the pixmap is saved.
    painter.end();
    const QString path = folder + QStringLiteral("/icon.png");
    icon.save(path);
    return path;
}

// One page object goes through all the states in order, so a shot can depend on what earlier ones
// left behind. Keep the order when adding a shot, or set the needed state inside its own lambda.
std::vector<Shot> renderPage(double scale)
{
    std::vector<Shot> shots;
    KelUpdateMainPage page(scale);
    page.setParam(QJsonObject());
    // Without a data child the page is still drawn, just without the version details filled in
    // here.
    if (auto* data = page.findChild<KelUpdateData*>()) {
        // The .invalid domain is reserved and never resolves, so this address cannot lead to a
        // real download.
        QJsonObject fileData{{QStringLiteral("firewareurl"), QStringLiteral("http://example.invalid/demo.setup.zip")},
                             {QStringLiteral("firewarename"), QStringLiteral("Demo")},
                             {QStringLiteral("version"), QStringLiteral("2.1.0")},
                             {QStringLiteral("reference"), QJsonArray()}};
        data->setInternetVersionInfo(
            QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("data"), fileData}});
    }
    auto shoot = [&](const QString& name, const std::function<void()>& show) {
        show();
        // Lets queued layout and paint events run, so the grab shows the new state and not a
        // half-updated one.
        QApplication::processEvents();
        shots.push_back({name, page.grab()});
    };
    shoot(QStringLiteral("searchVerFrame"), [&] { page.showSearchVerFrame(); });
    // Only the search source changes here; the search frame is still the one shown by the shot
    // before.
    shoot(QStringLiteral("searchVerFrame-local"), [&] { page.setSearchNetFromWide(false); });
    shoot(QStringLiteral("findNewFrame"), [&] {
        // Undoes the local search setting of the previous shot, which would otherwise carry over
        // into the later frames.
        page.setSearchNetFromWide(true);
        page.showFindNewFrame();
    });
    shoot(QStringLiteral("downloadingFrame-reference"), [&] {
        page.showDowndingFrame(false);
        page.setProgress(30);
    });
    shoot(QStringLiteral("downloadingFrame"), [&] {
        page.showDowndingFrame(true);
        page.setProgress(45);
    });
    shoot(QStringLiteral("downloadFailedFrame"), [&] { page.showDownloadFailedFrame(); });
    shoot(QStringLiteral("installingFrame"), [&] { page.showInstallingFrame(true); });
    shoot(QStringLiteral("installingFrame-reference"), [&] { page.showInstallingFrame(false); });
    shoot(QStringLiteral("installFailedFrame"), [&] { page.showInstallFailedFrame(); });
    shoot(QStringLiteral("installSuccessFrame"), [&] { page.showInstallSucessFrame(); });
    shoot(QStringLiteral("newestFrame"), [&] { page.showNewestFrame(true); });
    shoot(QStringLiteral("newestFrame-restart"), [&] { page.showNewestFrame(false); });
    shoot(QStringLiteral("netErrorFrame"), [&] { page.showNetErrorFrame(); });
    shoot(QStringLiteral("adjustTimeFrame"), [&] { page.showAdjustTimeFrame(); });
    page.hide();
    return shots;
}

std::vector<Shot> renderDialogs(double scale)
{
    std::vector<Shot> shots;
    const KelColorScheme scheme = KelColorScheme::fromApplication(scale);
    {
        KelStopDownloadWidget box(scheme.secondaryButtonStyle(), scheme.primaryButtonStyle(), scale, nullptr);
        // The dialog lives on the stack, so Qt must not delete it if it gets closed.
        box.setAttribute(Qt::WA_DeleteOnClose, false);
        box.show();
        QApplication::processEvents();
        shots.push_back({QStringLiteral("stopDownloadWidget"), box.grab()});
        box.hide();
    }
    {
        KelOtherSoftUpdatingWidget dialog(scale, nullptr);
        dialog.show();
        QApplication::processEvents();
        shots.push_back({QStringLiteral("otherSoftUpdatingWidget"), dialog.grab()});
        dialog.hide();
    }
    return shots;
}

QPixmap contactSheet(const std::vector<Shot>& shots)
{
    const int columns = 4;
    int cellW = 0;
    int cellH = 0;
    // Every cell takes the largest width and the largest height found, so small dialogs and the
    // full page fit the same grid.
    for (const Shot& shot : shots) {
        cellW = qMax(cellW, shot.pixmap.width());
        cellH = qMax(cellH, shot.pixmap.height());
    }
    const int label = 18;
    // Rounds up so that a partly filled last row gets its space: 16 shots give (16 + 3) / 4 = 4
    // rows, and 17 would give 5.
    const int rows = int((shots.size() + columns - 1) / columns);
    QPixmap sheet(columns * (cellW + 8) + 8, rows * (cellH + label + 8) + 8);
    sheet.fill(QColor(QStringLiteral("#8A8F99")));
    QPainter painter(&sheet);
    for (size_t i = 0; i < shots.size(); ++i) {
        const int x = 8 + int(i % columns) * (cellW + 8);
        // Index 5 falls in column 1, row 1: x is 8 + (cellW + 8) and y is 8 + (cellH + 26), the 26
        // being the label height plus the gap.
        const int y = 8 + int(i / columns) * (cellH + label + 8);
        painter.setPen(Qt::white);
        painter.drawText(QRect(x, y, cellW, label), Qt::AlignLeft | Qt::AlignVCenter, shots[i].name);
        painter.drawPixmap(x, y + label, shots[i].pixmap);
    }
    return sheet;
}

} // namespace

int main(int argc, char* argv[])
{
    // Must be set before the application object exists. It keeps Qt from scaling on its own, so
    // the picture size follows from the scale passed to the widgets and not from the screen.
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    QApplication app(argc, argv);
    initTavixResources();
    if (app.arguments().size() < 2) {
        QTextStream(stderr) << "usage: tavix-framerender <output folder>\n";
        return 2;
    }
    const QString output = QDir(app.arguments().at(1)).absolutePath();
    // The folder and the icon in it are deleted when this object goes out of scope, so it has to
    // live until the last picture is drawn.
    QTemporaryDir work;
    const QString iconPath = QDir(QCoreApplication::applicationDirPath()).relativeFilePath(writeIcon(work.path()));

    const std::vector<Scheme> schemes = {
        {"blue",
         {{QStringLiteral("style"), QStringLiteral("1")},
          {QStringLiteral("backPicAddr"), QStringLiteral(":/versionUpdate/images/ID_BACK.png")}}},
        {"green",
         {{QStringLiteral("style"), QStringLiteral("2")},
          {QStringLiteral("backPicAddr"), QStringLiteral(":/versionUpdate/images/ID_BACK_GREEN.png")}}},
        {"custom",
         {{QStringLiteral("style"), QStringLiteral("3")},
          {QStringLiteral("colorType"), QStringLiteral("2")},
          {QStringLiteral("defaultColor"), QStringLiteral("#6C4CE0")},
          {QStringLiteral("btnDefaultColor"), QStringLiteral("#6C4CE0")},
          {QStringLiteral("btnHoverColor"), QStringLiteral("#8467EA")},
          {QStringLiteral("backPicAddr"), QStringLiteral(":/versionUpdate/images/ID_BACK.png")}}},
    };
    const QStringList languages = {QStringLiteral("en_US"), QStringLiteral("zh_CN"), QStringLiteral("mn")};
    const QList<double> scales = {0.8, 1.0, 2.0};

    // Set once for the whole run. None of these keys occurs in a scheme, so the clearing after
    // each scheme leaves them in place.
    setProperties({{QStringLiteral("autoupdate"), true},
                   {QStringLiteral("projectName"), QStringLiteral("Tavix Classroom")},
                   {QStringLiteral("productmodel"), QStringLiteral("TavixClassroom")},
                   {QStringLiteral("buildversion"), QStringLiteral("2.0.3")},
                   {QStringLiteral("iconpath"), iconPath}});

    int written = 0;
    for (const QString& language : languages) {
        QTranslator translator;
        // A missing translation is reported but does not stop the run.
        if (!translator.load(QStringLiteral(":/translations/TavixSoftwareUpdate_%1.qm").arg(language))) {
            QTextStream(stderr) << "no translation for " << language << ": keys are shown\n";
        }
        QCoreApplication::installTranslator(&translator);
        for (const Scheme& scheme : schemes) {
            setProperties(scheme.properties);
            for (double scale : scales) {
                std::vector<Shot> shots = renderPage(scale);
                for (Shot& shot : renderDialogs(scale)) {
                    shots.push_back(shot);
                }
                // The scale is written in its shortest form, so the folders are s0.8, s1 and s2.
                const QString folder =
                    QStringLiteral("%1/%2/%3/s%4").arg(output, language, QLatin1String(scheme.name)).arg(scale);
                // Creates the missing parent folders too, so the output folder also exists by the
                // time the sheet is saved into it.
                QDir().mkpath(folder);
                for (const Shot& shot : shots) {
                    shot.pixmap.save(folder + QStringLiteral("/") + shot.name + QStringLiteral(".png"));
                    ++written;
                }
                contactSheet(shots).save(QStringLiteral("%1/sheet-%2-%3-s%4.png")
                                             .arg(output, language, QLatin1String(scheme.name))
                                             .arg(scale));
            }
            for (auto it = scheme.properties.cbegin(); it != scheme.properties.cend(); ++it) {
                // An invalid value removes a dynamic property. Without this, the button colours of
                // "custom" would still be set when "blue" is drawn for the next language, as
                // "blue" sets only two of those keys.
                qApp->setProperty(it.key().toUtf8().constData(), QVariant());
            }
        }
        QCoreApplication::removeTranslator(&translator);
    }
    // Contact sheets are not counted: 3 languages, 3 schemes and 3 scales with 16 shots each give
    // 432.
    QTextStream(stdout) << written << " pictures in " << output << "\n";
    return 0;
}
