#include "fuzzsupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QList>

#include <cstdlib>

namespace FuzzSupport {

void silenceQt()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

void ensureApplication(bool gui)
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = nullptr;
    if (gui) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = new QApplication(argc, argv);
    } else {
        application = new QCoreApplication(argc, argv);
    }
    // Ended before LeakSanitizer's check at exit (registered earlier, so it runs later), which would otherwise
    // count what the platform plug-in and the font configuration keep for the application's lifetime.
    std::atexit([] { delete application; });
}

QList<int> cutPoints(uint32_t seed, int size)
{
    QList<int> cuts;
    if (size < 2)
        return cuts;
    // A small linear congruential sequence: the same seed gives the same cuts.
    uint32_t state = seed | 1u;
    int at = 0;
    while (true) {
        state = state * 1664525u + 1013904223u;
        at += 1 + static_cast<int>((state >> 16) % 9u);
        if (at >= size)
            break;
        cuts << at;
    }
    return cuts;
}

} // namespace FuzzSupport
