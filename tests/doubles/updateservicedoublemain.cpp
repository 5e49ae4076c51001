// An update service for tests and the demonstration: serves the update channel and answers from a scenario.
//
//   TavixUpdateServiceDouble [--scenario FILE] [--record FILE] [--channel N]
//
// Without options it reads "scenario.json" beside its executable and appends each request it receives, as one
// line of compact JSON, to "requests.jsonl" there; so it can be installed as the update service itself.
#include "updateservicedouble.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption scenarioOption("scenario", "Scenario file (JSON).", "file",
                                            app.applicationDirPath() + "/scenario.json");
    const QCommandLineOption recordOption("record", "File that receives each request as a JSON line.", "file",
                                          app.applicationDirPath() + "/requests.jsonl");
    const QCommandLineOption channelOption("channel", "Channel number.", "n", "23336");
    parser.addOptions({scenarioOption, recordOption, channelOption});
    parser.addHelpOption();
    parser.process(app);

    QJsonObject scenario;
    QFile scenarioFile(parser.value(scenarioOption));
    if (scenarioFile.open(QIODevice::ReadOnly))
        scenario = QJsonDocument::fromJson(scenarioFile.readAll()).object();

    UpdateServiceDouble service(scenario, parser.value(channelOption).toInt());
    const QString recordPath = parser.value(recordOption);
    QObject::connect(&service, &UpdateServiceDouble::requestReceived, [recordPath](const QJsonObject& request) {
        QFile record(recordPath);
        if (record.open(QIODevice::WriteOnly | QIODevice::Append))
            record.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    });
    return app.exec();
}
