// The look of the update main page: window, background, title bar, the nine frames and the three look
// operations. The behaviour of the page lives in update/kelupdatemainpage.cpp.
#include "update/kelupdatemainpage.h"

#include "ui/framelesswindow.h"
#include "ui/kelcolorscheme.h"
#include "ui/kelscale.h"
#include "ui/kelstylefont.h"

#include <QColor>
#include <QDebug>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

const char* const kImages = ":/versionUpdate/images/";

const char* const kTopFrameColorStyle =
    "QFrame{background-color:%0;border-radius:0px; border-top-left-radius:4px;border-top-right-radius:4px}";
const char* const kTopFrameBannerStyle =
    "QFrame{border-image:url(%0);border-radius:0px; border-top-left-radius:4px;border-top-right-radius:4px}";
const char* const kTitleColorStyle =
    "QLabel{border:0px;background-color:%0;font-family :Microsoft YaHei;font-size: %1px;color: #FFFFFF;}";
const char* const kTitleBannerStyle =
    "QLabel{border:0px;background-color:transparent;font-family :Microsoft YaHei;font-size: %1px;color: %2;}";

QString image(const char* name)
{
    return QLatin1String(kImages) + QLatin1String(name);
}

// Setting a style text parses it again and reads every picture it names again, even when the widget has
// that text already; a text that is in place is left as it is.
void restyle(QWidget* widget, const QString& style)
{
    if (widget->styleSheet() != style)
        widget->setStyleSheet(style);
}

} // namespace

void KelUpdateMainPage::buildWindow()
{
    const double s = m_dScaleFactor;
    auto px = [s](double base) {
        return KelScale::px(base, s);
    };

    // Window.
    FramelessWindow::setUpUpdaterWindow(this, s);
    const int w = width();
    const int h = height();

    // Background: coloured (or banner) upper part, white lower part, soft shadow.
    auto* background = FramelessWindow::addShadowedBackground(
        this, s, QStringLiteral("QFrame{background-color:transparent;border-radius:4px}"));
    background->setObjectName(QStringLiteral("backgroundFrame"));

    m_pTopFrame = new QFrame(background);
    m_pTopFrame->setObjectName(QStringLiteral("topFrame"));
    m_pTopFrame->setFixedSize(background->width(), int(background->height() - 120 * s));
    m_pTopFrame->setStyleSheet(QString::fromLatin1(kTopFrameColorStyle).arg(m_sDefaultColor));

    auto* bottomFrame = new QFrame(background);
    bottomFrame->setObjectName(QStringLiteral("bottomFrame"));
    bottomFrame->setFixedSize(background->width(), px(120));
    bottomFrame->setStyleSheet(QStringLiteral("QFrame{background-color:#FFFFFF;border-radius:0px;"
                                              "border-bottom-left-radius:4px;border-bottom-right-radius:4px}"));

    auto* backgroundLayout = new QVBoxLayout(background);
    backgroundLayout->setContentsMargins(0, 0, 0, 0);
    backgroundLayout->setSpacing(0);
    backgroundLayout->addWidget(m_pTopFrame);
    backgroundLayout->addWidget(bottomFrame);

    // Title bar.
    m_pIconLabel = new QLabel(this);
    m_pIconLabel->setObjectName(QStringLiteral("iconLabel"));
    m_pIconLabel->setFixedSize(px(22), px(22));

    m_pTitleLabel = new QLabel(this);
    m_pTitleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_pTitleLabel->setFixedHeight(px(20));
    m_pTitleLabel->setAlignment(Qt::AlignVCenter);
    m_pTitleLabel->setStyleSheet(QString::fromLatin1(kTitleColorStyle).arg(m_sDefaultColor).arg(16 * s));
    setStyleFontFallback(m_pTitleLabel, 16 * s);

    m_pMinBtn = new QPushButton(this);
    m_pMinBtn->setObjectName(QStringLiteral("minBtn"));
    m_pMinBtn->setFixedSize(px(24), px(24));
    m_pCloseBtn = new QPushButton(this);
    m_pCloseBtn->setObjectName(QStringLiteral("closeBtn"));
    m_pCloseBtn->setFixedSize(px(24), px(24));
    // The glyph pictures are the whole button: no bevel of the platform style behind them.
    m_pMinBtn->setFlat(true);
    m_pCloseBtn->setFlat(true);
    applyGlyphStyles();
    connect(m_pMinBtn, &QPushButton::clicked, this, &KelUpdateMainPage::slotClickedMin);
    connect(m_pCloseBtn, &QPushButton::clicked, this, &KelUpdateMainPage::slotClickedCloseBtn);

    auto* buttonBox = new QHBoxLayout;
    buttonBox->setSpacing(px(2));
    buttonBox->addWidget(m_pMinBtn);
    buttonBox->addWidget(m_pCloseBtn);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(px(10), 0, px(4), 0);
    titleRow->setSpacing(px(4));
    titleRow->addStretch(0);
    titleRow->addWidget(m_pIconLabel);
    titleRow->addWidget(m_pTitleLabel, 1);
    titleRow->addLayout(buttonBox);

    // The stack of frames.
    const int stackWidth = int(w - 8 * s);
    const int stackHeight = int(h - 20 * s - 32 * s);
    m_pStackedWidget = new QStackedWidget(this);
    m_pStackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    m_pStackedWidget->setFixedHeight(stackHeight);
    m_pStackedWidget->setFixedWidth(stackWidth);

    m_sFrameStyle = QStringLiteral("QFrame{background-color:transparent;border:0px solid #dcdcdc;border-radius:2px}");
    // Each frame is made inside the stack it is shown in: moving a styled widget to another parent later
    // would polish its whole subtree a second time.
    auto newFrame = [&](const char* name) {
        auto* frame = new QFrame(m_pStackedWidget);
        frame->setObjectName(QLatin1String(name));
        frame->setFixedHeight(stackHeight);
        frame->setFixedWidth(stackWidth);
        frame->setStyleSheet(m_sFrameStyle);
        return frame;
    };
    auto frameLayout = [&](QFrame* frame) {
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(0, px(20), 0, px(48));
        layout->setSpacing(0);
        return layout;
    };
    auto row = [](QWidget* first, QWidget* second = nullptr) {
        auto* layout = new QHBoxLayout;
        layout->addWidget(first);
        if (second) {
            layout->addWidget(second);
        }
        return layout;
    };
    auto centred = [](QHBoxLayout* layout, Qt::Alignment alignment = Qt::AlignHCenter) {
        layout->setAlignment(alignment);
        return layout;
    };
    auto picture = [&](QWidget* frame, const char* name, int size, const QString& style) {
        auto* label = new QLabel(frame);
        label->setScaledContents(true);
        label->setFixedSize(px(size), px(size));
        label->setPixmap(QPixmap(image(name)));
        label->setAlignment(Qt::AlignVCenter);
        label->setStyleSheet(style);
        return label;
    };
    auto textLabel = [&](QWidget* frame, const QString& text, int height, const QString& style,
                         Qt::Alignment alignment = Qt::AlignVCenter) {
        auto* label = new QLabel(frame);
        label->setAlignment(alignment);
        if (height > 0) {
            label->setFixedHeight(px(height));
        }
        label->setText(text);
        label->setStyleSheet(style);
        return label;
    };
    auto toolButton = [&](QFrame* frame, const QString& text, const QString& style,
                          void (KelUpdateMainPage::*slot)(bool)) {
        auto* button = new QToolButton(frame);
        button->setFixedSize(px(88), px(32));
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setText(text);
        button->setStyleSheet(style);
        connect(button, &QToolButton::clicked, this, slot);
        return button;
    };
    const QString transparent = QStringLiteral("background-color:transparent");

    // downloadingFrame (also the download-failure look).
    m_pDownloadingFrame = newFrame("downloadingFrame");
    {
        m_pDownloadNoticeLabel = textLabel(
            m_pDownloadingFrame, QObject::tr("ID_SOFTWARE_DOWNLOADING"), 30,
            QStringLiteral("QLabel{border:0px;background-color:#ffffff;font-family :Microsoft YaHei;font-size: %1px;"
                           "color: #999999;}")
                .arg(14 * s));
        m_pDownloadNoticeLabel->setObjectName(QStringLiteral("downloadNoticeLabel"));
        setStyleFontFallback(m_pDownloadNoticeLabel, 14 * s);
        m_pPercentLabel = new QLabel(m_pDownloadingFrame);
        m_pPercentLabel->setObjectName(QStringLiteral("percentLabel"));
        m_pPercentLabel->setAlignment(Qt::AlignVCenter);
        m_pPercentLabel->setText(QStringLiteral("0%"));
        m_pPercentLabel->setStyleSheet(QStringLiteral("QLabel{border:0px; background-color:#ffffff;font-family "
                                                      ":Microsoft YaHei;font-size: %1px;color: %2;}")
                                           .arg(18 * s)
                                           .arg(m_sBtnDefaultColor));
        setStyleFontFallback(m_pPercentLabel, 18 * s);
        // 50 wide, or as wide as "100%" where the font at hand is wider.
        m_pPercentLabel->ensurePolished();
        m_pPercentLabel->setFixedSize(
            qMax(px(50), m_pPercentLabel->fontMetrics().horizontalAdvance(QStringLiteral("100%"))), px(17));
        auto* noticeRow = new QHBoxLayout;
        noticeRow->setContentsMargins(px(30), 0, 0, 0);
        noticeRow->setSpacing(px(8));
        noticeRow->addWidget(m_pDownloadNoticeLabel);
        noticeRow->addWidget(m_pPercentLabel);
        noticeRow->addStretch();

        m_pProgressBar = new QProgressBar(m_pDownloadingFrame);
        m_pProgressBar->setObjectName(QStringLiteral("progressBar"));
        m_pProgressBar->setFixedHeight(px(12));
        m_pProgressBar->setFixedWidth(px(476));
        m_pProgressBar->setStyleSheet(m_sProgressStyle);
        m_pProgressBar->setTextVisible(false);
        m_pProgressBar->setRange(0, 100);
        m_pProgressBar->setValue(0);
        auto* progressRow = new QHBoxLayout;
        progressRow->setContentsMargins(0, 0, 0, 0);
        progressRow->addStretch();
        progressRow->addWidget(m_pProgressBar);
        progressRow->addStretch();

        m_pDownloadErrorArea = new QWidget(m_pDownloadingFrame);
        m_pDownloadErrorArea->setObjectName(QStringLiteral("downloadErrorArea"));
        m_pDownloadErrorArea->setFixedSize(stackWidth, px(30));
        QLabel* errorMark = picture(m_pDownloadErrorArea, "ID_ERROR.png", 12, QString());
        QLabel* errorText = textLabel(m_pDownloadErrorArea, QObject::tr("ID_DOWNLOAD_FAIL"), 20,
                                      QStringLiteral("QLabel{border:0px;background-color:#ffffff;font-family "
                                                     ":Microsoft YaHei;font-size: %1px;color: #555555;}")
                                          .arg(12 * s));
        setStyleFontFallback(errorText, 12 * s);
        const QString linkStyle = QStringLiteral("QPushButton{border:0px;background-color:transparent;font-family "
                                                 ":Microsoft YaHei;font-size: %1px;color: %2;}")
                                      .arg(12 * s)
                                      .arg(m_sBtnDefaultColor);
        auto link = [&](const QString& text, void (KelUpdateMainPage::*slot)(bool)) {
            auto* button = new QPushButton(m_pDownloadErrorArea);
            // 50 wide, or as wide as its text where a language's text is longer.
            button->setFixedHeight(px(20));
            button->setStyleSheet(linkStyle);
            setStyleFontFallback(button, 12 * s);
            button->setText(text);
            button->ensurePolished();
            button->setFixedWidth(qMax(px(50), button->sizeHint().width()));
            connect(button, &QPushButton::clicked, this, slot);
            return button;
        };
        QPushButton* retryLink = link(QObject::tr("ID_RETRY_AGAIN"), &KelUpdateMainPage::slotClickedDownloadNow);
        retryLink->setObjectName(QStringLiteral("retryLink"));
        QPushButton* laterLink = link(QObject::tr("ID_DO_NEXTTIME"), &KelUpdateMainPage::slotClickedCloseBtn);
        laterLink->setObjectName(QStringLiteral("laterLink"));
        auto* errorRow = new QHBoxLayout(m_pDownloadErrorArea);
        errorRow->setContentsMargins(px(30), 0, px(30), 0);
        errorRow->setSpacing(px(10));
        errorRow->addWidget(errorMark);
        errorRow->addWidget(errorText);
        errorRow->addWidget(retryLink);
        errorRow->addStretch();
        errorRow->addWidget(laterLink);
        m_pDownloadErrorArea->hide();

        m_pDownloadLayout = frameLayout(m_pDownloadingFrame);
        m_pDownloadLayout->addStretch();
        m_pDownloadLayout->addLayout(noticeRow);
        m_pDownloadLayout->addSpacing(px(10));
        m_pDownloadLayout->addLayout(progressRow);
        m_pDownloadLayout->addWidget(m_pDownloadErrorArea);
    }

    // searchVerFrame.
    m_pSearchVerFrame = newFrame("searchVerFrame");
    {
        m_pSearchMovie = new QMovie(image("ID_SEARNING_WAIT.gif"), QByteArray(), this);
        m_pSearchMovie->setObjectName(QStringLiteral("searchMovie"));
        m_pSearchMovie->setScaledSize(QSize(px(54), px(54)));
        auto* movieLabel = new QLabel(m_pSearchVerFrame);
        movieLabel->setObjectName(QStringLiteral("searchMovieLabel"));
        movieLabel->setScaledContents(true);
        movieLabel->setFixedSize(px(54), px(54));
        movieLabel->setAlignment(Qt::AlignVCenter);
        movieLabel->setStyleSheet(transparent);
        movieLabel->setMovie(m_pSearchMovie);

        QLabel* searching = textLabel(m_pSearchVerFrame, QObject::tr("ID_VERSION_SEARCHING"), 33, m_sBigLabelStyle);
        setStyleFontFallback(searching, 20 * s);
        m_pSearchTipLabel =
            textLabel(m_pSearchVerFrame, QString(), 20, m_sSmallLabelStyle, Qt::AlignHCenter | Qt::AlignVCenter);
        m_pSearchTipLabel->setObjectName(QStringLiteral("searchTipLabel"));
        setStyleFontFallback(m_pSearchTipLabel, 14 * s);
        QToolButton* known = toolButton(m_pSearchVerFrame, QObject::tr("ID_KNOWN"), m_sPrimaryButtonStyle,
                                        &KelUpdateMainPage::slotClickedMin);

        QVBoxLayout* layout = frameLayout(m_pSearchVerFrame);
        layout->addLayout(row(movieLabel));
        layout->addSpacing(px(10));
        layout->addLayout(centred(row(searching)));
        layout->addLayout(centred(row(m_pSearchTipLabel)));
        layout->addStretch();
        layout->addLayout(centred(row(known)));
    }

    // installingFrame.
    m_pInstallingFrame = newFrame("installingFrame");
    {
        const QString textStyle = QStringLiteral("QLabel{border:0px;background-color:transparent;font-family "
                                                 ":Microsoft YaHei;font-size: %1px;color: #999999;}")
                                      .arg(16 * s);
        m_pInstallingMovie = new QMovie(image("ID_INTALLING_WAIT.gif"), QByteArray(), this);
        m_pInstallingMovie->setObjectName(QStringLiteral("installingMovie"));
        m_pInstallingMovie->setScaledSize(QSize(px(15), px(15)));
        auto* spinner = new QLabel(m_pInstallingFrame);
        spinner->setObjectName(QStringLiteral("installingMovieLabel"));
        spinner->setFixedSize(px(15), px(15));
        spinner->setMovie(m_pInstallingMovie);
        m_pInstallingLabel = textLabel(m_pInstallingFrame, QObject::tr("ID_INSTALLING_SOFT"), 28, textStyle);
        setStyleFontFallback(m_pInstallingLabel, 16 * s);
        m_pInstallingLabel->setObjectName(QStringLiteral("installingLabel"));

        auto* spinnerRow = new QHBoxLayout;
        spinnerRow->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        spinnerRow->setContentsMargins(0, 0, 0, 0);
        spinnerRow->setSpacing(px(6));
        spinnerRow->addStretch();
        spinnerRow->addWidget(spinner);
        spinnerRow->addWidget(m_pInstallingLabel);
        spinnerRow->addStretch();

        auto* layout = new QVBoxLayout(m_pInstallingFrame);
        layout->setContentsMargins(0, 0, 0, px(48));
        layout->addStretch();
        layout->addLayout(spinnerRow);
    }

    // installFailedFrame, installSuccessFrame, netErrorFrame, adjustTimeFrame: picture, one line, one button.
    auto resultFrame = [&](const char* name, const char* pictureName, int pictureSize, const char* textKey,
                           int textRowMargin, const char* buttonKey) {
        QFrame* frame = newFrame(name);
        QLabel* pictureLabel = picture(frame, pictureName, pictureSize, m_sBigLabelStyle);
        QLabel* text = textLabel(frame, QObject::tr(textKey), 30, m_sBigLabelStyle);
        setStyleFontFallback(text, 20 * s);
        QToolButton* button =
            toolButton(frame, QObject::tr(buttonKey), m_sPrimaryButtonStyle, &KelUpdateMainPage::slotClickedCloseBtn);
        button->setObjectName(QStringLiteral("resultButton"));

        QHBoxLayout* textRow = centred(row(text), Qt::AlignHCenter | Qt::AlignVCenter);
        textRow->setContentsMargins(0, textRowMargin, 0, textRowMargin);
        QVBoxLayout* layout = frameLayout(frame);
        layout->addLayout(row(pictureLabel));
        layout->addLayout(textRow);
        layout->addStretch();
        layout->addLayout(centred(row(button)));
        return std::make_pair(frame, button);
    };
    auto installFailed =
        resultFrame("installFailedFrame", "ID_FAIL.png", 84, "ID_SOFTWARE_UPDATE_FAIL", px(10), "ID_DO_NEXTTIME");
    m_pInstallFailedFrame = installFailed.first;
    installFailed.second->setProperty("ID", QStringLiteral("ID_INSTALL_NEXT"));
    m_pInstallSuccessFrame =
        resultFrame("installSuccessFrame", "ID_SUCCESS.png", 72, "ID_SOFTWARE_UPDATE_SUCCESS", 10, "ID_FINISHED").first;

    // newestFrame.
    m_pNewestFrame = newFrame("newestFrame");
    {
        QLabel* pictureLabel = picture(m_pNewestFrame, "ID_SUCCESS.png", 72, transparent);
        QLabel* newest = textLabel(m_pNewestFrame, QObject::tr("ID_SOFTWARE_ISNEWEST"), 33, m_sBigLabelStyle);
        setStyleFontFallback(newest, 20 * s);
        m_pNewestTipLabel = textLabel(m_pNewestFrame, QObject::tr("ID_SOFTWARE_ISNEWEST_TIP"), 20, m_sSmallLabelStyle,
                                      Qt::AlignHCenter | Qt::AlignVCenter);
        m_pNewestTipLabel->setObjectName(QStringLiteral("newestTipLabel"));
        setStyleFontFallback(m_pNewestTipLabel, 14 * s);
        QToolButton* known = toolButton(m_pNewestFrame, QObject::tr("ID_KNOWN"), m_sPrimaryButtonStyle,
                                        &KelUpdateMainPage::slotClickedCloseBtn);

        QVBoxLayout* layout = frameLayout(m_pNewestFrame);
        layout->addLayout(row(pictureLabel));
        layout->addSpacing(px(10));
        layout->addLayout(centred(row(newest)));
        layout->addLayout(centred(row(m_pNewestTipLabel)));
        layout->addStretch();
        layout->addLayout(centred(row(known)));
    }

    // findNewFrame.
    m_pFindNewFrame = newFrame("findNewFrame");
    {
        QLabel* pictureLabel = picture(m_pFindNewFrame, "ID_WARNING.png", 84, transparent);
        QLabel* latest = textLabel(m_pFindNewFrame, QObject::tr("ID_SOFTWARE_FINDNEW"), 33, m_sBigLabelStyle);
        setStyleFontFallback(latest, 20 * s);
        m_pNewVersionLabel = textLabel(m_pFindNewFrame, QString(), 0, m_sBigLabelStyle);
        setStyleFontFallback(m_pNewVersionLabel, 20 * s);
        m_pNewVersionLabel->setObjectName(QStringLiteral("newVersionLabel"));
        QLabel* current = textLabel(m_pFindNewFrame, QObject::tr("ID_SOFTWARE_CURRENT"), 20, m_sSmallLabelStyle);
        setStyleFontFallback(current, 14 * s);
        m_pCurVersionLabel = textLabel(m_pFindNewFrame, QString(), 0, m_sSmallLabelStyle);
        setStyleFontFallback(m_pCurVersionLabel, 14 * s);
        m_pCurVersionLabel->setObjectName(QStringLiteral("curVersionLabel"));
        QToolButton* later = toolButton(m_pFindNewFrame, QObject::tr("ID_DO_NEXTTIME"), m_sSecondaryButtonStyle,
                                        &KelUpdateMainPage::slotClickedCloseBtn);
        later->setObjectName(QStringLiteral("laterButton"));
        QToolButton* update = toolButton(m_pFindNewFrame, QObject::tr("ID_UPDATE_NOW"), m_sPrimaryButtonStyle,
                                         &KelUpdateMainPage::slotClickedDownloadNow);
        update->setObjectName(QStringLiteral("updateButton"));
        update->setProperty("ID", QStringLiteral("ID_UPDATE_NOW"));

        QHBoxLayout* latestRow = centred(row(latest, m_pNewVersionLabel), Qt::AlignHCenter | Qt::AlignVCenter);
        latestRow->setSpacing(px(5));
        QHBoxLayout* currentRow = centred(row(current, m_pCurVersionLabel), Qt::AlignHCenter | Qt::AlignVCenter);
        currentRow->setSpacing(px(5));
        QHBoxLayout* buttonRow = centred(row(later, update));
        buttonRow->setSpacing(px(20));

        QVBoxLayout* layout = frameLayout(m_pFindNewFrame);
        layout->addLayout(row(pictureLabel));
        layout->addSpacing(px(10));
        layout->addLayout(latestRow);
        layout->addLayout(currentRow);
        layout->addStretch();
        layout->addLayout(buttonRow);
    }

    m_pNetErrorFrame = resultFrame("netErrorFrame", "ID_FAIL.png", 72, "ID_INTER_NETWORK_ERROR", 10, "ID_KNOWN").first;
    m_pAdjustTimeFrame =
        resultFrame("adjustTimeFrame", "ID_FAIL.png", 72, "ID_ADJUST_SYSTEM_TIME", 10, "ID_KNOWN").first;

    // The first frame a stack receives becomes current and is laid out at once. The page always starts on
    // searchVerFrame, so that frame goes in first and downloadingFrame is put before it: the order stays
    // downloadingFrame, searchVerFrame, ... and the downloading frame is laid out when it is first shown.
    m_pStackedWidget->addWidget(m_pSearchVerFrame);
    m_pStackedWidget->insertWidget(0, m_pDownloadingFrame);
    for (QFrame* frame : {m_pInstallingFrame, m_pInstallFailedFrame, m_pInstallSuccessFrame, m_pNewestFrame,
                          m_pFindNewFrame, m_pNetErrorFrame, m_pAdjustTimeFrame}) {
        m_pStackedWidget->addWidget(frame);
    }

    // Page layout.
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(px(4), px(4), px(4), px(4));
    pageLayout->setSpacing(0);
    pageLayout->addSpacing(px(10));
    pageLayout->addLayout(titleRow);
    pageLayout->addSpacing(px(10));
    pageLayout->addWidget(m_pStackedWidget);
}

void KelUpdateMainPage::applyGlyphStyles()
{
    const bool light = m_sColorType == QLatin1String("2");
    restyle(m_pMinBtn, light ? m_sMinBtnLightStyle : m_sMinBtnDarkStyle);
    // A disabled close button keeps its grey glyph until it is enabled again.
    if (!m_pCloseBtn->isEnabled()) {
        restyle(m_pCloseBtn, m_sCloseBtnDisabledStyle);
    } else {
        restyle(m_pCloseBtn, light ? m_sCloseBtnLightStyle : m_sCloseBtnDarkStyle);
    }
}

void KelUpdateMainPage::applyTitleStyles()
{
    if (m_bTitleBanner) {
        restyle(m_pTitleLabel, QString::fromLatin1(kTitleBannerStyle).arg(16 * m_dScaleFactor).arg(m_sDefaultColor));
        restyle(m_pTopFrame, QString::fromLatin1(kTopFrameBannerStyle).arg(m_sBackPicAddr));
    } else {
        restyle(m_pTitleLabel, QString::fromLatin1(kTitleColorStyle).arg(m_sDefaultColor).arg(16 * m_dScaleFactor));
        restyle(m_pTopFrame, QString::fromLatin1(kTopFrameColorStyle).arg(m_sDefaultColor));
    }
}

void KelUpdateMainPage::setTitleBanner(bool banner)
{
    if (banner == m_bTitleBanner) {
        return;
    }
    m_bTitleBanner = banner;
    applyGlyphStyles();
    m_pIconLabel->setVisible(!banner);
    m_pTitleLabel->setVisible(!banner);
    applyTitleStyles();
}

void KelUpdateMainPage::setCloseEnabled(bool enabled)
{
    m_pCloseBtn->setEnabled(enabled);
    applyGlyphStyles();
    if (enabled) {
        applyTitleStyles();
    } else {
        restyle(m_pCloseBtn, m_sCloseBtnDisabledStyle);
    }
}

void KelUpdateMainPage::setSearchNetFromWide(bool fromWide)
{
    qDebug() << "KelUpdateMainPage setSearchNetFromWide" << fromWide;
    if (fromWide) {
        m_pSearchTipLabel->setText(QString());
        setCloseEnabled(true);
    } else {
        m_pSearchTipLabel->setText(QObject::tr("ID_SEARCHING_VERSION_10SEC"));
        setCloseEnabled(false);
    }
}

void KelUpdateMainPage::fillDefaultColorScheme()
{
    adoptColorScheme(KelColorScheme(m_dScaleFactor));
}

void KelUpdateMainPage::applyColorScheme()
{
    adoptColorScheme(KelColorScheme::fromApplication(m_dScaleFactor));
}

void KelUpdateMainPage::adoptColorScheme(const KelColorScheme& scheme)
{
    m_sColorType = scheme.colorType();
    m_sDefaultColor = scheme.defaultColor();
    m_sBtnDefaultColor = scheme.btnDefaultColor();
    m_sBtnHoverColor = scheme.btnHoverColor();
    m_sBtnPressedColor = scheme.btnPressedColor();
    m_sBackPicAddr = scheme.backPicAddr();
    m_sBigLabelStyle = scheme.bigLabelStyle();
    m_sSmallLabelStyle = scheme.smallLabelStyle();
    m_sPrimaryButtonStyle = scheme.primaryButtonStyle();
    m_sSecondaryButtonStyle = scheme.secondaryButtonStyle();
    m_sProgressStyle = scheme.progressStyle();
    m_sProgressFailStyle = scheme.progressFailStyle();
    m_sMinBtnLightStyle = scheme.minBtnLightStyle();
    m_sCloseBtnLightStyle = scheme.closeBtnLightStyle();
    m_sMinBtnDarkStyle = scheme.minBtnDarkStyle();
    m_sCloseBtnDarkStyle = scheme.closeBtnDarkStyle();
    m_sCloseBtnDisabledStyle = scheme.closeBtnDisabledStyle();
}
