// instancehelper <key> [<message file>]
// Running instance: prints "primary", then "message <Base64 of the UTF-8 text>" for every message received;
// ends when its standard input closes. Otherwise: forwards the file's UTF-8 contents (empty without a file)
// with a 5000 ms limit, prints "sent 1" or "sent 0" and ends with 0.
#include "app/kelscenariosingleapp.h"

#include <QFile>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {
void say(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2)
        return 2;
    const QString key = QString::fromLocal8Bit(argv[1]);
    const QString file = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    KelScenarioSingleApp app(argc, argv, key);
    if (app.isRunning()) {
        QString message;
        QFile in(file);
        if (!file.isEmpty() && in.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = in.readAll();
            message = QString::fromUtf8(bytes.constData(), bytes.size());
        }
        say(app.sendMessage(message, 5000) ? "sent 1" : "sent 0");
        return 0;
    }
    QObject::connect(&app, &SingleInstanceApplication::messageReceived, &app,
                     [](const QString& message) { say("message " + message.toUtf8().toBase64()); });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    say("primary");
    return app.exec();
}
