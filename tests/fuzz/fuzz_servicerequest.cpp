// Channel texts from local updaters through the update service's request handling: a whole service (empty
// settings, so no mirror and no cloud: nothing leaves the machine) in a temporary service folder, each text
// handed to it as its channel delivers one. Each line of the input is one text: a line that starts with "="
// is sent as it stands, any other line is taken as the JSON text and sent in its Base64 form, as the updater
// writes it.
// Oracle: every text gets exactly one line saying it was taken or dropped, and a text that is not a Base64 JSON
// object is dropped; every answer is a channel text that decodes; a taken version request is answered exactly
// once with the product and the version asked about (nothing else is known), a taken download request exactly
// once with a failure for its package (no upstream names any host), a dropped text or a stop request not at all;
// nothing is stored in the catalogue or the cache.
#include "fuzzsupport.h"
#include "ipc/kelipc.h"
#include "service/servicemessage.h"
#include "service/servicesettings.h"
#include "service/updateservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStringList>
#include <QTemporaryDir>

namespace {

QTemporaryDir* g_world = nullptr;
QStringList g_lines; // what the service logged while the current input ran

struct Answer
{
    QString eventId;
    QJsonObject message;
};

QList<Answer> answersIn(const QStringList& lines)
{
    // "UpdateService send <eventid> <compact JSON>"
    QList<Answer> answers;
    const QString prefix = QStringLiteral("UpdateService send ");
    for (const QString& line : lines) {
        if (!line.startsWith(prefix))
            continue;
        const int space = line.indexOf(QLatin1Char(' '), prefix.size());
        FUZZ_CHECK(space > 0);
        Answer answer;
        answer.eventId = line.mid(prefix.size(), space - prefix.size());
        answer.message = QJsonDocument::fromJson(line.mid(space + 1).toUtf8()).object();
        FUZZ_CHECK(answer.message.value(QLatin1String("eventid")).toString() == answer.eventId);
        answers << answer;
    }
    return answers;
}

int count(const QStringList& lines, const QString& prefix)
{
    int n = 0;
    for (const QString& line : lines)
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

bool folderIsEmpty(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { g_lines << text; });
    FuzzSupport::ensureApplication();
    g_world = new QTemporaryDir;
    FUZZ_CHECK(g_world->isValid());
    const QString common = g_world->filePath(QStringLiteral("common"));
    const QString config = g_world->filePath(QStringLiteral("config"));
    qputenv("ALLUSERSPROFILE", QFile::encodeName(common));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(config));
    QDir().mkpath(config + QStringLiteral("/Ombrel"));
    QFile settings(config + QStringLiteral("/Ombrel/TavixUpdateService.conf"));
    FUZZ_CHECK(settings.open(QIODevice::WriteOnly)); // no upstreams, no key
    std::atexit([] { delete g_world; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> inputLines = FuzzSupport::bytes(data, size).split('\n');
    if (inputLines.size() > 8)
        return 0; // a few requests per service are enough to reach its states

    const ServiceSettings settings = ServiceSettings::load();
    FUZZ_CHECK(settings.upstreams().isEmpty());
    const QString folder = ServiceSettings::serviceFolder();
    UpdateService service(settings, folder);
    service.start();
    KelIPC* channel = service.findChild<KelIPC*>();
    FUZZ_CHECK(channel);

    for (const QByteArray& line : inputLines) {
        const QString text =
            line.startsWith('=') ? QString::fromUtf8(line.mid(1)) : QString::fromLatin1(line.toBase64());
        QJsonObject message;
        const bool decodes = ServiceMessage::decode(text, &message);

        g_lines.clear();
        emit channel->sigRecvInfo(text);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        const int taken = count(g_lines, QStringLiteral("UpdateService onText ID_"));
        const int dropped = count(g_lines, QStringLiteral("UpdateService onText dropped"));
        FUZZ_CHECK(taken + dropped == 1);
        if (!decodes)
            FUZZ_CHECK(dropped == 1);

        const QList<Answer> answers = answersIn(g_lines);
        for (const Answer& answer : answers) {
            QJsonObject reread;
            FUZZ_CHECK(ServiceMessage::decode(ServiceMessage::encode(answer.message), &reread));
            FUZZ_CHECK(reread == answer.message);
        }
        const QString eventId = message.value(QLatin1String("eventid")).toString();
        const QJsonObject property = message.value(QLatin1String("property")).toObject();
        const QString appname = property.value(QLatin1String("appname")).toString();
        if (dropped == 1 || eventId == QLatin1String("ID_Stop_Update_To_Server")) {
            FUZZ_CHECK(answers.isEmpty());
        } else if (eventId == QLatin1String("ID_Update_New_Version")) {
            FUZZ_CHECK(answers.size() == 1);
            FUZZ_CHECK(answers[0].eventId == QLatin1String("ID_Check_Finish"));
            FUZZ_CHECK(answers[0].message.value(QLatin1String("appname")).toString() == appname);
            FUZZ_CHECK(answers[0].message.value(QLatin1String("version")) == property.value(QLatin1String("version")));
            FUZZ_CHECK(answers[0].message.value(QLatin1String("reference")).toString().isEmpty());
        } else {
            FUZZ_CHECK(eventId == QLatin1String("ID_update_To_Server"));
            FUZZ_CHECK(answers.size() == 1);
            FUZZ_CHECK(answers[0].eventId == QLatin1String("ID_Server_Finished"));
            const QJsonObject msg = answers[0].message.value(QLatin1String("msg")).toObject();
            FUZZ_CHECK(msg.value(QLatin1String("customField_1")).toString() == appname);
            FUZZ_CHECK(answers[0].message.value(QLatin1String("result")) == QJsonValue(false));
        }
        FUZZ_CHECK(folderIsEmpty(folder + QStringLiteral("/cache")));
        FUZZ_CHECK(folderIsEmpty(folder + QStringLiteral("/catalogue")));
    }
    service.shutdown();
    g_lines.clear();
    return 0;
}
