/*
 * Builds a small application-modal question box at the display scale and turns the user's answer
 * into one of two signals. The constructor puts the system font in place and then lays out the
 * whole box in one go; after that only clicks and key presses matter. A click on either button, or
 * Escape, reaches one of the two slots, and these do nothing but emit: the box stays open until
 * the receiver closes it. Closing also deletes the object, so a pointer kept elsewhere must not be
 * used afterwards.
 */
#include "ui/kelstopdownloadwidget.h"

#include "ui/framelesswindow.h"
#include "ui/kelscale.h"
#include "ui/kelstylefont.h"
#include "ui/kelsystemfont.h"

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char* const kTextStyle =
    "QLabel{border:0px;background-color:#ffffff;font-family :微软雅黑;font-size: %1px;color: #333333;}";

} // namespace

KelStopDownloadWidget::KelStopDownloadWidget(QString okStyle, QString cancelStyle, double scale, QWidget* parent)
    : QWidget(parent), m_sOkButtonStyle(okStyle), m_sCancelButtonStyle(cancelStyle), m_dScaleFactor(scale)
{
    KelSystemFont::restore();
    buildWidget();
}

void KelStopDownloadWidget::buildWidget()
{
    const double s = m_dScaleFactor;
    auto px = [s](double base) {
        return KelScale::px(base, s);
    };

    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    // Screen readers name the box by its question.
    setAccessibleName(QObject::tr("ID_TIPS_NOTE"));

    // Must stay ahead of the reads of width() and height() below. At scale 1.25 it gives 400 by
    // 187, as 187.5 is cut.
    setFixedSize(px(320), px(150));
    const int w = width();
    const int h = height();
    FramelessWindow::centreOnFirstScreen(this);

    FramelessWindow::addShadowedBackground(this, s,
                                           QStringLiteral("QFrame{background-color:#ffffff;border-radius:2px}"));

    m_pContentFrame = new QFrame(this);
    // Less by 8 × scale, the sum of the margins of 4 that boxLayout keeps on both sides: at scale
    // 1.25, 187 - 10 gives 177 beside two margins of 5.
    m_pContentFrame->setFixedHeight(int(h - 8 * s));
    m_pContentFrame->setFixedWidth(int(w - 8 * s));
    m_pContentFrame->setStyleSheet(
        QStringLiteral("QFrame{background-color:#ffffff;border:0px solid #dcdcdc;border-radius:2px}"));

    // The font name in the style text is not Latin-1, so the bytes have to be decoded as UTF-8.
    const QString textStyle = QString::fromUtf8(kTextStyle).arg(14 * s);

    auto* questionLabel = new QLabel(m_pContentFrame);
    questionLabel->setScaledContents(true);
    questionLabel->setFixedSize(px(20), px(20));
    questionLabel->setPixmap(QPixmap(QStringLiteral(":/versionUpdate/images/ID_QUESTION.png")));
    questionLabel->setAlignment(Qt::AlignTop);
    questionLabel->setStyleSheet(textStyle);

    auto* messageLabel = new QLabel(m_pContentFrame);
    messageLabel->setWordWrap(true);
    messageLabel->setObjectName(QStringLiteral("messageLabel"));
    messageLabel->setAlignment(Qt::AlignTop);
    // At least one line high, and as many lines as the text needs at the row's width: the fonts named in the
    // style text are not on every machine, and a wider fallback would cut a one-line label. The box keeps its
    // size; the stretch above the buttons gives the room.
    messageLabel->setMinimumHeight(px(22));
    messageLabel->setText(QObject::tr("ID_TIPS_NOTE"));
    messageLabel->setStyleSheet(textStyle);
    setStyleFontFallback(messageLabel, 14 * s);

    auto* messageRow = new QHBoxLayout;
    messageRow->setContentsMargins(px(20), 0, 0, 0);
    messageRow->setSpacing(px(8));
    messageRow->addWidget(questionLabel);
    messageRow->addWidget(messageLabel);

    auto makeButton = [&](const QString& text, const QString& style) {
        auto* button = new QToolButton(m_pContentFrame);
        button->setText(text);
        button->setFixedSize(px(100), px(32));
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setStyleSheet(style);
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    // Made before the cancel button, so Tab goes from OK to Cancel.
    QToolButton* okButton = makeButton(QObject::tr("ID_TIPS_OK"), m_sOkButtonStyle);
    okButton->setObjectName(QStringLiteral("okButton"));
    connect(okButton, &QToolButton::clicked, this, &KelStopDownloadWidget::slotClickedOK);
    QToolButton* cancelButton = makeButton(QObject::tr("ID_TIPS_CANCEL"), m_sCancelButtonStyle);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(cancelButton, &QToolButton::clicked, this, &KelStopDownloadWidget::slotClickedCancel);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(px(76), 0, px(24), 0);
    buttonRow->setSpacing(px(20));
    buttonRow->addWidget(okButton);
    buttonRow->addWidget(cancelButton);

    auto* contentLayout = new QVBoxLayout(m_pContentFrame);
    contentLayout->setContentsMargins(0, px(36), 0, px(24));
    contentLayout->addLayout(messageRow);
    contentLayout->addStretch();
    contentLayout->addLayout(buttonRow);

    auto* boxLayout = new QVBoxLayout(this);
    boxLayout->setContentsMargins(px(4), px(4), px(4), px(4));
    boxLayout->setSpacing(0);
    boxLayout->addWidget(m_pContentFrame);
}

void KelStopDownloadWidget::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        slotClickedCancel(false);
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter does not mean OK by default: with no button in focus the cast gives null, nothing
        // is emitted and the key is still accepted.
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget())) {
            if (isAncestorOf(button))
                button->click();
        }
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void KelStopDownloadWidget::slotClickedOK(bool flag)
{
    Q_UNUSED(flag)
    emit stopDownload();
}

// Reached by the cancel button and, with a fixed false, by Escape; both count as the same answer.
void KelStopDownloadWidget::slotClickedCancel(bool flag)
{
    Q_UNUSED(flag)
    emit stopCancel();
}
