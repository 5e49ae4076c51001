// page-close-helper <mode>: brings up the update window through the scenario manager and ends it by
//   close-event   a window close event (as the system menu or Alt+F4 sends it)
//   close-button  a click on the title bar's close button
//   none          nothing: the event loop runs until the helper's own time limit (exit code 3)
// and returns the event loop's exit code.
#include "app/kelscenariomanager.h"
#include "platform/keptobject.h"
#include "ui/tavixresources.h"
#include "update/kelupdatemainpage.h"

#include <QApplication>
#include <QJsonObject>
#include <QPushButton>
#include <QTimer>

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    QApplication app(argc, argv);
    initTavixResources();
    const QString mode = app.arguments().value(1);

    app.setProperty("autoupdate", true);
    app.setProperty("scalefactor", 1.0);
    app.setProperty("projectName", QStringLiteral("Classroom"));
    // Kept until the process ends, as in the program's start-up.
    auto* manager = new KelScenarioManager;
    Platform::keepUntilExit(manager);
    manager->start(QJsonObject{{QStringLiteral("scenario"), QStringLiteral("ID_SCENARIO_UNKNOW")},
                               {QStringLiteral("from"), QStringLiteral("ID_PC_TAVIXSOFTWAREUPDATE_APPLICATION")}});
    KelUpdateMainPage* page = manager->page();

    QTimer::singleShot(0, page, [page, mode]() {
        if (mode == QLatin1String("close-event")) {
            page->close();
        } else if (mode == QLatin1String("close-button")) {
            page->findChild<QPushButton*>(QStringLiteral("closeBtn"))->click();
        }
    });
    QTimer::singleShot(5000, &app, []() { QCoreApplication::exit(3); });
    return app.exec();
}
