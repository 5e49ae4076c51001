#include "framelesswindow.h"

#include "ui/kelscale.h"

#include <QColor>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QScreen>

namespace FramelessWindow {

void centreOnFirstScreen(QWidget* window)
{
    if (QScreen* screen = QGuiApplication::screens().value(0)) {
        const QRect area = screen->geometry();
        window->move((area.width() - window->width()) / 2, (area.height() - window->height()) / 2);
    }
}

QFrame* addShadowedBackground(QWidget* window, double scale, const QString& style)
{
    auto* background = new QFrame(window);
    background->setGeometry(KelScale::px(4, scale), KelScale::px(4, scale), int(window->width() - 8 * scale),
                            int(window->height() - 8 * scale));
    background->setStyleSheet(style);
    auto* shadow = new QGraphicsDropShadowEffect(background);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(QStringLiteral("#DADADA")));
    shadow->setBlurRadius(8);
    background->setGraphicsEffect(shadow);
    return background;
}

} // namespace FramelessWindow
