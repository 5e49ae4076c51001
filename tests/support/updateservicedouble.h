#ifndef TAVIX_UPDATESERVICEDOUBLE_H
#define TAVIX_UPDATESERVICEDOUBLE_H

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>

class KelIPC;

// An update service for tests: the server end of the channel, answering every request from a scenario and
// recording what it received.
//
// Scenario (JSON object):
//   "check":    [answer...]            sent for each version request ("ID_Update_New_Version")
//   "download": {"<appname>": [answer...] | [[answer...], [answer...], ...], "*": ...}
//               sent for each download request ("ID_update_To_Server") by its property.appname, "*" for any
//               other; a list of lists gives one list per attempt (the last one repeats)
//   "stop":     [answer...]            sent for each stop request ("ID_Stop_Update_To_Server")
//   "stepDelayMs": n                  pause before each answer (default 0)
// An answer is a message object (sent encoded), {"raw": "text"} (sent as it stands, e.g. not JSON), or
// {"delayMs": n} (a pause).
class UpdateServiceDouble : public QObject
{
    Q_OBJECT

public:
    explicit UpdateServiceDouble(const QJsonObject& scenario, int channel = 23336, QObject* parent = nullptr);
    ~UpdateServiceDouble() override;

    void setScenario(const QJsonObject& scenario);
    // Sends answers now, whatever was asked (after those still waiting), one at a time in order.
    void send(const QJsonArray& answers);
    QList<QJsonObject> requests() const { return m_requests; }
    QStringList rawRequests() const { return m_rawRequests; }
    bool isConnected() const;

    // The wire form both ends speak: indented JSON, UTF-8, Base64.
    static QString encode(const QJsonObject& message);
    static QJsonObject decode(const QString& text, bool* ok = nullptr);

    // Answers as the service sends them.
    static QJsonObject checkFinish(const QString& appname, const QString& version,
                                   const QJsonObject& referenceDocument);
    static QJsonObject progress(const QString& package, int percent);
    static QJsonObject finished(const QString& package, bool success);
    static QJsonObject installFinish(const QString& package, int result);
    static QJsonObject raw(const QString& text);
    static QJsonObject delay(int ms);

    // A reference document: {"data": {"firewarename": displayName, "reference": [...]}} as the version answer's
    // "reference" text carries it; each list entry {"firewarename", "firewareurl", "version"}.
    static QJsonObject referenceDocument(const QString& displayName, const QJsonArray& references);
    static QJsonObject referenceEntry(const QString& displayName, const QString& url, const QString& version);

signals:
    void requestReceived(const QJsonObject& request);

private:
    void onText(const QString& text);
    void play(const QJsonArray& answers);

    KelIPC* m_pIPC = nullptr;
    QJsonObject m_scenario;
    QList<QJsonObject> m_requests;
    QStringList m_rawRequests;
    QHash<QString, int> m_downloadAttempts;
    QList<QJsonValue> m_queue;
    bool m_playing = false;
};

#endif // TAVIX_UPDATESERVICEDOUBLE_H
