/*
 * Gives frameless windows their flags, fixed size, position and shadowed background; the size has
 * to be set first, since centring and the background both compute from it.
 */
#include "framelesswindow.h"

#include "ui/kelscale.h"
#include "ui/shadowbackdrop.h"

#include <QColor>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace FramelessWindow {

void setUpUpdaterWindow(QWidget* window, double scale)
{
    window->setWindowTitle(QObject::tr("ID_VERSION_UPDATA"));
    window->setWindowModality(Qt::ApplicationModal);
    window->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                           Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setFixedSize(KelScale::px(540, scale), KelScale::px(380, scale));
    centreOnFirstScreen(window);
}

void centreOnFirstScreen(QWidget* window)
{
    // value(0) gives null when there is no screen, and the window then stays where it is.
    if (QScreen* screen = QGuiApplication::screens().value(0)) {
        const QRect area = screen->geometry();
        // On a 1920 × 1080 screen a 540 × 380 window goes to (690, 350).
        window->move((area.width() - window->width()) / 2, (area.height() - window->height()) / 2);
    }
}

QFrame* addShadowedBackground(QWidget* window, double scale, const QString& style)
{
    auto* background = new QFrame(window);
    // The 8 takes off both 4-pixel insets: at scale 1 a 540 × 380 window gets a 532 × 372
    // background.
    background->setGeometry(KelScale::px(4, scale), KelScale::px(4, scale), int(window->width() - 8 * scale),
                            int(window->height() - 8 * scale));
    background->setStyleSheet(style);
    // The shadow lies below the background, on a widget of its own (see ShadowBackdrop).
    new ShadowBackdrop(window, background);
    return background;
}

} // namespace FramelessWindow
