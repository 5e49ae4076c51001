/*
 * Plays the server side of a KelIPC channel from a JSON scenario. Incoming text is decoded,
 * recorded and announced by a signal, then its event id selects a list of answers. Those lists,
 * like the ones given to send(), join a single queue that timers empty one entry at a time, so a
 * running event loop is needed for anything to be received or sent. The static builders only make
 * message objects and touch no state.
 */
#include "updateservicedouble.h"

#include "kelipc.h"

#include <QJsonDocument>
#include <QTimer>

#include <functional>
#include <memory>

UpdateServiceDouble::UpdateServiceDouble(const QJsonObject& scenario, int channel, QObject* parent)
    : QObject(parent), m_pIPC(new KelIPC(channel, true, this)), m_scenario(scenario)
{
    // Queued, so that onText() runs from the event loop and not inside the channel's own emit.
    connect(m_pIPC, &KelIPC::sigRecvInfo, this, &UpdateServiceDouble::onText, Qt::QueuedConnection);
}

UpdateServiceDouble::~UpdateServiceDouble() = default;

void UpdateServiceDouble::setScenario(const QJsonObject& scenario)
{
    m_scenario = scenario;
    // Attempts count from the first list again under the new scenario; answers already queued
    // still go out.
    m_downloadAttempts.clear();
}

void UpdateServiceDouble::send(const QJsonArray& answers)
{
    play(answers);
}

bool UpdateServiceDouble::isConnected() const
{
    return m_pIPC->isConnected();
}

QString UpdateServiceDouble::encode(const QJsonObject& message)
{
    return QString::fromLatin1(QJsonDocument(message).toJson(QJsonDocument::Indented).toBase64());
}

QJsonObject UpdateServiceDouble::decode(const QString& text, bool* ok)
{
    QJsonParseError error;
    // By default fromBase64 skips characters outside its alphabet, so bad input shows up only as a
    // JSON error or as a document that is no object.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromBase64(text.toUtf8()), &error);
    if (ok)
        *ok = error.error == QJsonParseError::NoError && document.isObject();
    return document.object();
}

QJsonObject UpdateServiceDouble::checkFinish(const QString& appname, const QString& version,
                                             const QJsonObject& referenceDocument)
{
    // The reference travels as JSON text inside the JSON message, so the receiver has to parse it
    // a second time.
    return {{"eventid", "ID_Check_Finish"},
            {"appname", appname},
            {"version", version},
            {"reference", QString::fromUtf8(QJsonDocument(referenceDocument).toJson(QJsonDocument::Compact))}};
}

QJsonObject UpdateServiceDouble::progress(const QString& package, int percent)
{
    return {{"eventid", "ID_Server_Progress"},
            {"msg", QJsonObject{{"customField_1", package}}},
            {"progess", percent},
            {"tpye", "download"}};
}

QJsonObject UpdateServiceDouble::finished(const QString& package, bool success)
{
    return {{"eventid", "ID_Server_Finished"}, {"msg", QJsonObject{{"customField_1", package}}}, {"result", success}};
}

QJsonObject UpdateServiceDouble::installFinish(const QString& package, int result)
{
    return {{"eventid", "ID_Install_Finish"}, {"appname", package}, {"result", result}};
}

QJsonObject UpdateServiceDouble::raw(const QString& text)
{
    return {{"raw", text}};
}

QJsonObject UpdateServiceDouble::delay(int ms)
{
    return {{"delayMs", ms}};
}

QJsonObject UpdateServiceDouble::referenceDocument(const QString& displayName, const QJsonArray& references)
{
    return {{"data", QJsonObject{{"firewarename", displayName}, {"reference", references}}}};
}

QJsonObject UpdateServiceDouble::referenceEntry(const QString& displayName, const QString& url, const QString& version)
{
    return {{"firewarename", displayName}, {"firewareurl", url}, {"version", version}};
}

void UpdateServiceDouble::onText(const QString& text)
{
    bool ok = false;
    const QJsonObject request = decode(text, &ok);
    // Recorded before the check, so rawRequests() also holds text that could not be decoded, while
    // requests() does not.
    m_rawRequests.append(text);
    if (!ok)
        return;
    m_requests.append(request);
    // Emitted before the scenario is read: a directly connected slot can still call setScenario()
    // and change the answer to this very request.
    emit requestReceived(request);

    const QString eventId = request.value("eventid").toString();
    if (eventId == QLatin1String("ID_Update_New_Version")) {
        play(m_scenario.value("check").toArray());
    } else if (eventId == QLatin1String("ID_update_To_Server")) {
        const QString appname = request.value("property").toObject().value("appname").toString();
        const QJsonObject downloads = m_scenario.value("download").toObject();
        const QJsonArray answers =
            downloads.contains(appname) ? downloads.value(appname).toArray() : downloads.value("*").toArray();
        // Each appname has its own count, even when its answers come from "*". With two lists,
        // attempts 0, 1 and 2 play lists 0, 1 and 1.
        const int attempt = m_downloadAttempts.value(appname, 0);
        m_downloadAttempts[appname] = attempt + 1;
        if (!answers.isEmpty() && answers.first().isArray())
            play(answers.at(qMin(attempt, answers.size() - 1)).toArray());
        else
            play(answers);
    } else if (eventId == QLatin1String("ID_Stop_Update_To_Server")) {
        play(m_scenario.value("stop").toArray());
    }
}

void UpdateServiceDouble::play(const QJsonArray& answers)
{
    for (const QJsonValue& answer : answers)
        m_queue.append(answer);
    // The running chain will reach the new entries by itself; a second chain would mix its answers
    // and pauses with the first.
    if (m_playing)
        return;
    m_playing = true;

    // Answers go out one at a time, in order, each after its pause. The step holds itself only weakly; the
    // pending timer holds it, so the chain is freed once the queue is done.
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        // The lock succeeds because the caller still holds the step: play() on the first call, the
        // timer's copy of next on later ones.
        const auto next = weakStep.lock();
        if (m_queue.isEmpty()) {
            m_playing = false;
            return;
        }
        const QJsonObject answer = m_queue.takeFirst().toObject();
        // Read anew for each entry, so a scenario set during play changes the pause from the next
        // entry on.
        const int pause = m_scenario.value("stepDelayMs").toInt(0);
        // A delay entry waits only its own time. With stepDelayMs 10, the answers A, delay 50, B
        // send A after 10 ms and B after 70 ms.
        if (answer.contains("delayMs")) {
            QTimer::singleShot(answer.value("delayMs").toInt(), this, [next] { (*next)(); });
            return;
        }
        // Even a pause of 0 goes through the event loop, so play() returns before its answers are
        // sent. With this as context, the timer's call is dropped if the object goes away first.
        QTimer::singleShot(pause, this, [this, answer, next] {
            if (answer.contains("raw"))
                m_pIPC->sentInfo(answer.value("raw").toString());
            else
                m_pIPC->sentInfo(encode(answer));
            (*next)();
        });
    };
    (*step)();
}
