/*
 * Builds and runs a frameless dialog that shows a warning, a message and one button to dismiss it.
 * The constructor does all the building: buildWidget() fixes the window size, lays a two-coloured
 * background in it and puts a title line and a transparent content frame on top. The button closes
 * the dialog, and the mouse handlers let the user drag it, sharing the drag flag and offset set on
 * a left press.
 */
#include "ui/kelothersoftupdatingwidget.h"

#include "ui/framelesswindow.h"
#include "ui/kelcolorscheme.h"
#include "ui/kelscale.h"
#include "ui/kelstylefont.h"
#include "ui/kelsystemfont.h"

#include <QApplication>
#include <QColor>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

KelOtherSoftUpdatingWidget::KelOtherSoftUpdatingWidget(double scale, QWidget* parent)
    : QDialog(parent), m_dScaleFactor(scale)
{
    KelSystemFont::restore();
    buildWidget();
}

void KelOtherSoftUpdatingWidget::buildWidget()
{
    const double s = m_dScaleFactor;
    auto px = [s](double base) {
        return KelScale::px(base, s);
    };

    // Colours: the same set as the update page, from the launch's colour properties.
    const KelColorScheme scheme = KelColorScheme::fromApplication(s);
    const QString buttonStyle = scheme.primaryButtonStyle();
    const QString textStyle = QStringLiteral("QLabel{border:0px;background-color:transparent;font-family "
                                             ":微软雅黑;font-size: %1px;color: #FFFFFF;}")
                                  .arg(20 * s);

    // Must come before width() and height() are read: it fixes the size that the measurements
    // below are taken from.
    FramelessWindow::setUpUpdaterWindow(this, s);
    const int w = width();
    const int h = height();

    // Background, as the updater window's.
    auto* background = FramelessWindow::addShadowedBackground(
        this, s, QStringLiteral("QFrame{background-color:transparent;border-radius:4px}"));
    background->setObjectName(QStringLiteral("backgroundFrame"));

    auto* topFrame = new QFrame(background);
    topFrame->setObjectName(QStringLiteral("topFrame"));
    // The upper band takes what the 120-high lower one leaves: at scale 1 the background is 372
    // high, so this band gets 252.
    topFrame->setFixedSize(background->width(), int(background->height() - 120 * s));
    topFrame->setStyleSheet(QStringLiteral("QFrame{background-color:%0;border-radius:0px; "
                                           "border-top-left-radius:4px;border-top-right-radius:4px}")
                                .arg(scheme.defaultColor()));
    auto* bottomFrame = new QFrame(background);
    bottomFrame->setObjectName(QStringLiteral("bottomFrame"));
    bottomFrame->setFixedSize(background->width(), px(120));
    bottomFrame->setStyleSheet(QStringLiteral("QFrame{background-color:#FFFFFF;border-radius:0px;"
                                              "border-bottom-left-radius:4px;border-bottom-right-radius:4px}"));
    // Without margins or spacing the two bands meet and fill the background exactly, which lets
    // their rounded outer corners form its outline.
    auto* backgroundLayout = new QVBoxLayout(background);
    backgroundLayout->setContentsMargins(0, 0, 0, 0);
    backgroundLayout->setSpacing(0);
    backgroundLayout->addWidget(topFrame);
    backgroundLayout->addWidget(bottomFrame);

    // Title line: project name and the window title, no icon, no buttons.
    auto* titleLabel = new QLabel(this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setFixedHeight(px(20));
    titleLabel->setAlignment(Qt::AlignVCenter);
    titleLabel->setStyleSheet(QStringLiteral("QLabel{border:0px;background-color:transparent;font-family "
                                             ":微软雅黑;font-size: %1px;color: #ffffff;}")
                                  .arg(14 * s));
    setStyleFontFallback(titleLabel, 14 * s);
    // If "projectName" is not set the text simply starts with the underscore.
    titleLabel->setText(qApp->property("projectName").toString() + QStringLiteral("_") +
                        QObject::tr("ID_VERSION_UPDATA"));
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(px(16), 0, px(4), 0);
    // The stretch of 1 lets the label take the whole width of the row.
    titleRow->addWidget(titleLabel, 1);

    // Content: warning picture, the text, the button.
    auto* contentFrame = new QFrame(this);
    contentFrame->setObjectName(QStringLiteral("contentFrame"));
    // At scale 1 this gives 328 × 532 (height × width). With the 4 margins, the two gaps of 10 and
    // the title's 20, the dialog layout needs 376 of the window's 380.
    contentFrame->setFixedHeight(int(h - 20 * s - 32 * s));
    contentFrame->setFixedWidth(int(w - 8 * s));
    // Transparent, because this frame lies over the background and both colour bands must show
    // through it.
    contentFrame->setStyleSheet(
        QStringLiteral("QFrame{background-color:transparent;border:0px solid #dcdcdc;border-radius:2px}"));

    auto* warning = new QLabel(contentFrame);
    // The picture is stretched to the label's fixed 72 × 72, scaled, whatever its own size.
    warning->setScaledContents(true);
    warning->setFixedSize(px(72), px(72));
    warning->setPixmap(QPixmap(QStringLiteral(":/versionUpdate/images/ID_WARNING.png")));
    warning->setAlignment(Qt::AlignVCenter);
    warning->setStyleSheet(QStringLiteral("background-color:transparent"));
    auto* pictureRow = new QHBoxLayout;
    pictureRow->addWidget(warning);

    auto* message = new QLabel(contentFrame);
    message->setObjectName(QStringLiteral("messageLabel"));
    message->setAlignment(Qt::AlignVCenter);
    message->setFixedHeight(px(33));
    message->setText(QObject::tr("ID_INSTALLING_TRY"));
    // Screen readers name the dialog by its title and read the message as its description.
    setAccessibleName(QObject::tr("ID_VERSION_UPDATA"));
    // Reads the label's text, so it has to follow setText() above.
    setAccessibleDescription(message->text());
    message->setStyleSheet(textStyle);
    setStyleFontFallback(message, 20 * s);
    auto* messageRow = new QHBoxLayout;
    messageRow->setAlignment(Qt::AlignHCenter);
    messageRow->addWidget(message);

    auto* known = new QToolButton(contentFrame);
    known->setObjectName(QStringLiteral("knownButton"));
    known->setText(QObject::tr("ID_KNOWN"));
    known->setFixedSize(px(88), px(32));
    known->setToolButtonStyle(Qt::ToolButtonTextOnly);
    known->setStyleSheet(buttonStyle);
    connect(known, &QToolButton::clicked, this, &KelOtherSoftUpdatingWidget::slotClickedCloseBtn);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setAlignment(Qt::AlignHCenter);
    buttonRow->addWidget(known);

    auto* contentLayout = new QVBoxLayout(contentFrame);
    // The bottom margin of 48 sets the button's distance from the frame's lower edge, which places
    // it on the white band, while the picture and the white message text stay on the coloured one.
    contentLayout->setContentsMargins(0, px(20), 0, px(48));
    contentLayout->setSpacing(0);
    contentLayout->addLayout(pictureRow);
    contentLayout->addSpacing(px(10));
    contentLayout->addLayout(messageRow);
    // The stretch takes up the spare height, 113 at scale 1, and so pushes the button down to the
    // bottom margin.
    contentLayout->addStretch();
    contentLayout->addLayout(buttonRow);

    auto* dialogLayout = new QVBoxLayout(this);
    dialogLayout->setContentsMargins(px(4), px(4), px(4), px(4));
    dialogLayout->setSpacing(0);
    dialogLayout->addSpacing(px(10));
    dialogLayout->addLayout(titleRow);
    dialogLayout->addSpacing(px(10));
    dialogLayout->addWidget(contentFrame);
}

void KelOtherSoftUpdatingWidget::slotClickedCloseBtn()
{
    // For a visible QDialog close() goes through reject(), so an exec() call returns Rejected.
    close();
}

// A frameless window has no title bar to drag, so the dialog moves itself. Labels and plain frames
// pass their presses up to it; the button keeps its own, so a press there starts no drag.
void KelOtherSoftUpdatingWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_bDragging = true;
        // The offset is the cursor's place within the window: a press at (700, 400) with the
        // window at (690, 350) stores (10, 50).
        m_dragOffset = event->globalPos() - pos();
        event->accept();
    }
}

void KelOtherSoftUpdatingWidget::mouseMoveEvent(QMouseEvent* event)
{
    // The flag alone is not enough: a move with no button held must not drag the window, even if a
    // release never arrived here.
    if (m_bDragging && event->buttons() != Qt::NoButton) {
        // Taking the stored offset off keeps the same point under the cursor: with (10, 50)
        // stored, a cursor at (710, 420) puts the window at (700, 370).
        move(event->globalPos() - m_dragOffset);
        event->accept();
    }
}

void KelOtherSoftUpdatingWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // The button is not looked at, so releasing any of them ends the drag.
    Q_UNUSED(event)
    m_bDragging = false;
}
