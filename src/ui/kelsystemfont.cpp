#include "kelsystemfont.h"

#include "platform/platform.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QWidget>

namespace {

bool g_deferred = false;

} // namespace

namespace KelSystemFont {

void defer()
{
    // A font made from a family name only looks nothing up until it is drawn or measured. Only the general
    // application font is replaced; fonts the platform gives particular widget classes stay.
    QGuiApplication::setFont(QFont(QStringLiteral("Sans Serif")));
    g_deferred = true;
}

void restore()
{
    if (!g_deferred)
        return;
    g_deferred = false;
    // What the application font would have been from the start (the platform theme's, else the font
    // configuration's default); the widgets made meanwhile take it as on any change of the application font.
    QGuiApplication::setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    for (QWidget* window : QApplication::topLevelWidgets()) {
        QEvent change(QEvent::ApplicationFontChange);
        QCoreApplication::sendEvent(window, &change);
    }
}

void releaseUnread()
{
    if (g_deferred)
        Platform::releaseUnreadFontConfiguration();
}

} // namespace KelSystemFont
