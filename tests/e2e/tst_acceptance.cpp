// Acceptance runs of the real program: each case lays out a fresh world (its own common application-data
// folder, system settings, product, installed update service) and runs a copy of the built program in it
// as a person's product would start it, then checks the exit, the log and what the service received.
#include "acceptanceworld.h"
#include "childprocess.h"

#include <QJsonArray>
#include <QtTest>

namespace {

AcceptancePrograms programs()
{
    return {QStringLiteral(TAVIX_PROGRAM), QStringLiteral(TAVIX_SERVICE_DOUBLE),
            QStringLiteral(TAVIX_WEBSERVER_STANDIN)};
}

// Index of the first message at or after `from` that starts with the text, or -1.
int indexOfLine(const QStringList& messages, const QString& text, int from = 0)
{
    for (int i = qMax(0, from); i < messages.size(); ++i) {
        if (messages.at(i).startsWith(text))
            return i;
    }
    return -1;
}

int countLines(const QStringList& messages, const QString& text)
{
    int count = 0;
    for (const QString& message : messages)
        count += message.startsWith(text) ? 1 : 0;
    return count;
}

// The texts appear in this order (each after the one before it); the first missing one is named.
QString missingInOrder(const QStringList& messages, const QStringList& texts)
{
    int at = 0;
    for (const QString& text : texts) {
        const int found = indexOfLine(messages, text, at);
        if (found < 0)
            return text;
        at = found + 1;
    }
    return QString();
}

QString describe(const QList<AcceptanceProcess>& processes)
{
    QStringList names;
    for (const AcceptanceProcess& process : processes)
        names << QStringLiteral("%1 %2").arg(process.pid).arg(process.executable);
    return names.join(QStringLiteral(", "));
}

const int runLimitMs = 40000;

} // namespace

class TestAcceptance : public QObject
{
    Q_OBJECT

private slots:
    void secondStartForwardsAndEnds();
};

// A second start with the same appname hands its message to the running instance and ends with 0 without
// reading any configuration; the running instance stays up.
void TestAcceptance::secondStartForwardsAndEnds()
{
    AcceptanceWorld world(programs());
    QVERIFY2(world.isValid(), qPrintable(world.error()));
    QVERIFY(world.installService(QJsonObject(), QStringLiteral("1.0")));
    QVERIFY(world.shipServerVersion(QStringLiteral("1.0")));

    AcceptanceLaunch launch;
    launch.autoupdate = true;
    launch.language = QStringLiteral("en_US");
    auto first = world.start(world.launchMessage(launch));
    QTRY_VERIFY_WITH_TIMEOUT(world.logMessages().contains(QStringLiteral("main ScenarioApp.exec()")), 20000);

    const AcceptanceRun second = world.run(world.launchMessage(launch), runLimitMs);
    QVERIFY2(second.endedWithZero(), second.standardError.constData());
    QVERIFY(first->isRunning());
    const QStringList messages = world.logMessages();
    QCOMPARE(countLines(messages, QStringLiteral("main ScenarioApp.exec()")), 1);
    QCOMPARE(countLines(messages, QStringLiteral("ApplicationConfig QJsonObject(")), 1);

    first->killNow();
    world.stopProcesses();
}

QTEST_GUILESS_MAIN(TestAcceptance)
#include "tst_acceptance.moc"
