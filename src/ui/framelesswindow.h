#ifndef TAVIX_FRAMELESSWINDOW_H
#define TAVIX_FRAMELESSWINDOW_H

class QFrame;
class QString;
class QWidget;

// What the updater's frameless windows share.
namespace FramelessWindow {

// The updater window's own set-up, shared by the update page and the other-software dialog: title
// "ID_VERSION_UPDATA", application modal, frameless and on top, translucent, a fixed 540 × 380 × scale, centred.
void setUpUpdaterWindow(QWidget* window, double scale);

// Moves the window to the centre of the first screen (the window's size must be fixed already).
void centreOnFirstScreen(QWidget* window);

// The window's background: a frame inset by 4 × scale on every side, with the given style and a soft
// #DADADA shadow of blur radius 8, offset 0, around it (a ShadowBackdrop below it, the window's bottom child).
QFrame* addShadowedBackground(QWidget* window, double scale, const QString& style);

} // namespace FramelessWindow

#endif // TAVIX_FRAMELESSWINDOW_H
