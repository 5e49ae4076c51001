// The look of the update main page: window, background, title bar, the nine frames and the three look
// operations. The behaviour of the page lives in update/kelupdatemainpage.cpp.
#include "update/kelupdatemainpage.h"

#include "ui/framelesswindow.h"
#include "ui/kelcolorscheme.h"
#include "ui/kelfocusmark.h"
#include "ui/kelscale.h"
#include "ui/kelstylefont.h"
#include "ui/kelsystemfont.h"

#include <QAccessible>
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
// border-image stretches the picture over the whole frame, where background-image would show it at
// its own size.
const char* const kTopFrameBannerStyle =
    "QFrame{border-image:url(%0);border-radius:0px; border-top-left-radius:4px;border-top-right-radius:4px}";
// arg() fills the lowest-numbered marker that is left, so the order of the calls must follow the
// numbers: here the colour goes in first and the size second, in the banner text below the size
// first and the colour second.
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

// Makes the objects the page's behaviour needs, with no font, style or layout work, so that a run
// without a window is spared it. buildLook() relies on the parents, sizes and pointers set here
// and can only run afterwards; setVisible() checks the stack pointer for that reason.
void KelUpdateMainPage::buildWindow()
{
    const double s = m_dScaleFactor;
    auto px = [s](double base) {
        return KelScale::px(base, s);
    };

    // What the run's states read and write exists from here on, shown or not: the window's set-up, the
    // title bar's widgets, the stack of frames and the widgets the behaviour writes into. Their styles,
    // fonts, pictures, movies' labels and layouts come with the look, when the window is first shown.
    FramelessWindow::setUpUpdaterWindow(this, s);

    m_pIconLabel = new QLabel(this);
    m_pIconLabel->setObjectName(QStringLiteral("iconLabel"));
    m_pIconLabel->setFixedSize(px(22), px(22));

    m_pTitleLabel = new QLabel(this);
    m_pTitleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_pTitleLabel->setFixedHeight(px(20));
    m_pTitleLabel->setAlignment(Qt::AlignVCenter);

    m_pMinBtn = new QPushButton(this);
    m_pMinBtn->setObjectName(QStringLiteral("minBtn"));
    m_pMinBtn->setFixedSize(px(24), px(24));
    m_pCloseBtn = new QPushButton(this);
    m_pCloseBtn->setObjectName(QStringLiteral("closeBtn"));
    m_pCloseBtn->setFixedSize(px(24), px(24));
    // The glyph pictures are the whole button: no bevel of the platform style behind them.
    m_pMinBtn->setFlat(true);
    m_pCloseBtn->setFlat(true);
    connect(m_pMinBtn, &QPushButton::clicked, this, &KelUpdateMainPage::slotClickedMin);
    connect(m_pCloseBtn, &QPushButton::clicked, this, &KelUpdateMainPage::slotClickedCloseBtn);

    // What the page layout of buildLook() leaves for the stack. At scale 1 the width loses the two
    // side margins of 4; the height loses 52: margins of 4 above and below, two spacings of 10 and
    // the title row, which is as high as its 24 pixel buttons. A change to those sizes needs one
    // here too.
    const int stackWidth = int(width() - 8 * s);
    const int stackHeight = int(height() - 20 * s - 32 * s);
    m_pStackedWidget = new QStackedWidget(this);
    m_pStackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    m_pStackedWidget->setFixedHeight(stackHeight);
    m_pStackedWidget->setFixedWidth(stackWidth);

    m_sFrameStyle = QStringLiteral("QFrame{background-color:transparent;border:0px solid #dcdcdc;border-radius:2px}");
    // Each frame is made inside the stack it is shown in: moving a widget to another parent later would
    // polish its whole subtree a second time.
    auto newFrame = [&](const char* name) {
        auto* frame = new QFrame(m_pStackedWidget);
        frame->setObjectName(QLatin1String(name));
        frame->setFixedHeight(stackHeight);
        frame->setFixedWidth(stackWidth);
        return frame;
    };
    auto label = [](QWidget* parent, const char* name, const QString& text = QString()) {
        auto* widget = new QLabel(parent);
        widget->setObjectName(QLatin1String(name));
        widget->setText(text);
        return widget;
    };

    m_pDownloadingFrame = newFrame("downloadingFrame");
    m_pDownloadNoticeLabel = label(m_pDownloadingFrame, "downloadNoticeLabel", QObject::tr("ID_SOFTWARE_DOWNLOADING"));
    m_pPercentLabel = label(m_pDownloadingFrame, "percentLabel", QStringLiteral("0%"));
    m_pProgressBar = new QProgressBar(m_pDownloadingFrame);
    m_pProgressBar->setObjectName(QStringLiteral("progressBar"));
    m_pProgressBar->setTextVisible(false);
    m_pProgressBar->setRange(0, 100);
    m_pProgressBar->setValue(0);
    m_pDownloadErrorArea = new QWidget(m_pDownloadingFrame);
    m_pDownloadErrorArea->setObjectName(QStringLiteral("downloadErrorArea"));
    m_pDownloadErrorArea->setFixedSize(stackWidth, px(30));
    // The hidden flag of this row is the page's record of a failed download: applyDownloadLook(),
    // mainButton() and mainText() all read it. They ask isHidden() because it tells the row's own
    // state even while the window or the frame is not on screen, when isVisible() would be false
    // in both cases.
    m_pDownloadErrorArea->hide();

    m_pSearchVerFrame = newFrame("searchVerFrame");
    m_pSearchTipLabel = label(m_pSearchVerFrame, "searchTipLabel");
    // The movies read nothing until they are started; only a shown frame starts its movie.
    m_pSearchMovie = new QMovie(image("ID_SEARNING_WAIT.gif"), QByteArray(), this);
    m_pSearchMovie->setObjectName(QStringLiteral("searchMovie"));
    m_pSearchMovie->setScaledSize(QSize(px(54), px(54)));

    m_pInstallingFrame = newFrame("installingFrame");
    m_pInstallingLabel = label(m_pInstallingFrame, "installingLabel", QObject::tr("ID_INSTALLING_SOFT"));
    m_pInstallingMovie = new QMovie(image("ID_INTALLING_WAIT.gif"), QByteArray(), this);
    m_pInstallingMovie->setObjectName(QStringLiteral("installingMovie"));
    m_pInstallingMovie->setScaledSize(QSize(px(15), px(15)));

    m_pInstallFailedFrame = newFrame("installFailedFrame");
    m_pInstallSuccessFrame = newFrame("installSuccessFrame");
    m_pNewestFrame = newFrame("newestFrame");
    m_pNewestTipLabel = label(m_pNewestFrame, "newestTipLabel", QObject::tr("ID_SOFTWARE_ISNEWEST_TIP"));
    m_pFindNewFrame = newFrame("findNewFrame");
    m_pNewVersionLabel = label(m_pFindNewFrame, "newVersionLabel");
    m_pCurVersionLabel = label(m_pFindNewFrame, "curVersionLabel");
    m_pNetErrorFrame = newFrame("netErrorFrame");
    m_pAdjustTimeFrame = newFrame("adjustTimeFrame");

    // The first frame a stack receives becomes current and is shown at once. The page always starts on
    // searchVerFrame, so that frame goes in first and downloadingFrame is put before it: the order stays
    // downloadingFrame, searchVerFrame, ...
    m_pStackedWidget->addWidget(m_pSearchVerFrame);
    m_pStackedWidget->insertWidget(0, m_pDownloadingFrame);
    // After the loop the stack holds downloadingFrame at index 0, searchVerFrame at 1 and these at
    // 2 to 8 in the order of the list.
    for (QFrame* frame : {m_pInstallingFrame, m_pInstallFailedFrame, m_pInstallSuccessFrame, m_pNewestFrame,
                          m_pFindNewFrame, m_pNetErrorFrame, m_pAdjustTimeFrame}) {
        m_pStackedWidget->addWidget(frame);
    }
}

// Dresses the widgets of buildWindow() and adds those that are only looked at. It reads the style
// texts and colours stored by adoptColorScheme(), so a scheme has to be in place before the first
// show. It does not check whether it has run already; setVisible() does, and a second run would
// make the background, the rows and the buttons again.
void KelUpdateMainPage::buildLook()
{
    KelSystemFont::restore();
    // Set at the start, not at the end: applyTitleStyles(), applyGlyphStyles() and
    // applyDownloadLook() are called further down and would do nothing while the flag is false.
    m_bLookBuilt = true;
    const double s = m_dScaleFactor;
    auto px = [s](double base) {
        return KelScale::px(base, s);
    };

    // Background: coloured (or banner) upper part, white lower part, soft shadow; beneath everything else.
    auto* background = FramelessWindow::addShadowedBackground(
        this, s, QStringLiteral("QFrame{background-color:transparent;border-radius:4px}"));
    background->setObjectName(QStringLiteral("backgroundFrame"));
    // Made after the title bar and the stack, yet beneath them; its shadow beneath it.
    background->lower();
    // lower() sends a widget beneath all its siblings, so the shadow has to go second to end up
    // under the background. It is looked up by name among the direct children, and without one the
    // step is skipped.
    if (auto* shadow = findChild<QWidget*>(QStringLiteral("shadowBackdrop"), Qt::FindDirectChildrenOnly))
        shadow->lower();

    m_pTopFrame = new QFrame(background);
    m_pTopFrame->setObjectName(QStringLiteral("topFrame"));
    // Truncated after the subtraction, so that this frame and the strip below never add up to more
    // than the background. With 120 × 1.33 = 159.6 the strip gets 159 and this frame the full
    // height less 160.
    m_pTopFrame->setFixedSize(background->width(), int(background->height() - 120 * s));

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

    // Keyboard and screen readers: the window and the glyph buttons carry names in the current language; Tab
    // goes through the current frame's buttons only (Escape stands for the close button).
    setAccessibleName(QObject::tr("ID_VERSION_UPDATA"));
    m_pMinBtn->setAccessibleName(QObject::tr("ID_MINIMIZE"));
    m_pCloseBtn->setAccessibleName(QObject::tr("ID_CLOSE"));
    m_pMinBtn->setFocusPolicy(Qt::NoFocus);
    m_pCloseBtn->setFocusPolicy(Qt::NoFocus);
    m_pProgressBar->setAccessibleName(m_pDownloadNoticeLabel->text());

    // Title bar: its styles follow the banner and close states reached so far.
    applyTitleStyles();
    setStyleFontFallback(m_pTitleLabel, 16 * s);
    applyGlyphStyles();
    const QPixmap icon(m_sIconPath);
    // A path that gives no picture leaves the label blank, but its fixed size still holds the
    // place beside the title. A picture that is not square is squeezed into the square.
    if (!icon.isNull()) {
        const int iconSize = int(22 * s);
        m_pIconLabel->setPixmap(icon.scaled(iconSize, iconSize, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }

    auto* buttonBox = new QHBoxLayout;
    buttonBox->setSpacing(px(2));
    buttonBox->addWidget(m_pMinBtn);
    buttonBox->addWidget(m_pCloseBtn);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(px(10), 0, px(4), 0);
    titleRow->setSpacing(px(4));
    titleRow->addStretch(0);
    titleRow->addWidget(m_pIconLabel);
    // The only item of the row with a stretch factor above zero: it takes the spare width and so
    // keeps the two buttons at the right edge.
    titleRow->addWidget(m_pTitleLabel, 1);
    titleRow->addLayout(buttonBox);

    // The frames' contents.
    auto frameLayout = [&](QFrame* frame) {
        frame->setStyleSheet(m_sFrameStyle);
        auto* layout = new QVBoxLayout(frame);
        // applyDownloadLook() sets the same 20 above and 48 below again for the normal look of
        // downloadingFrame; the two places have to agree.
        layout->setContentsMargins(0, px(20), 0, px(48));
        layout->setSpacing(0);
        return layout;
    };
    auto row = [](QWidget* first, QWidget* second = nullptr) {
        // Made without a parent; the addLayout() call that takes the row into a frame's layout
        // also takes ownership of it.
        auto* layout = new QHBoxLayout;
        layout->addWidget(first);
        if (second) {
            layout->addWidget(second);
        }
        return layout;
    };
    auto centred = [](QHBoxLayout* layout, Qt::Alignment alignment = Qt::AlignHCenter) {
        // An aligned row keeps its own width and sits in the middle instead of being stretched
        // over the frame. Rows with just a fixed-size picture go without: a layout centres a
        // widget that is smaller than its cell by itself.
        layout->setAlignment(alignment);
        return layout;
    };
    auto picture = [&](QWidget* frame, const char* name, int size, const QString& style) {
        auto* label = new QLabel(frame);
        // The picture is scaled to the label, so its own resolution does not decide the size on
        // screen. The size parameter is a base value and is scaled here.
        label->setScaledContents(true);
        label->setFixedSize(px(size), px(size));
        label->setPixmap(QPixmap(image(name)));
        label->setAlignment(Qt::AlignVCenter);
        label->setStyleSheet(style);
        return label;
    };
    // A text label: either one of the page's own (already made, its text set) or a new one with the text.
    auto styleText = [&](QLabel* label, int height, const QString& style, double fontSize,
                         Qt::Alignment alignment = Qt::AlignVCenter) {
        label->setAlignment(alignment);
        // Height 0 sets no fixed height: the version labels take what their font needs, and the
        // percent label gets its size from a call of its own.
        if (height > 0) {
            label->setFixedHeight(px(height));
        }
        label->setStyleSheet(style);
        // The font size comes in unscaled while the style text already carries the scaled one. For
        // 14 at scale 1.25 the text says 17.5px and the fallback gives 17; passing a scaled number
        // here would scale it twice.
        setStyleFontFallback(label, fontSize * s);
        return label;
    };
    auto textLabel = [&](QWidget* frame, const QString& text, int height, const QString& style, double fontSize,
                         Qt::Alignment alignment = Qt::AlignVCenter) {
        auto* label = new QLabel(frame);
        label->setText(text);
        return styleText(label, height, style, fontSize, alignment);
    };
    auto toolButton = [&](QFrame* frame, const QString& text, const QString& style,
                          void (KelUpdateMainPage::*slot)(bool)) {
        // QToolButton takes the focus by Tab only, as its default, so a click leaves no focus
        // behind. The links of the failure row are QPushButtons and have to ask for that policy.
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
    {
        styleText(m_pDownloadNoticeLabel, 30,
                  QStringLiteral("QLabel{border:0px;background-color:#ffffff;font-family :Microsoft YaHei;font-size: "
                                 "%1px;color: #999999;}")
                      .arg(14 * s),
                  14);
        styleText(m_pPercentLabel, 0,
                  QStringLiteral("QLabel{border:0px; background-color:#ffffff;font-family :Microsoft YaHei;font-size: "
                                 "%1px;color: %2;}")
                      .arg(18 * s)
                      .arg(m_sBtnDefaultColor),
                  18);
        // 50 wide, or as wide as "100%" where the font at hand is wider.
        m_pPercentLabel->ensurePolished();
        // The polishing above puts the font of the style text in force; before it, the metrics
        // would be those of another font. Measuring the longest text once keeps the label from
        // being cut or changing width as the number grows: if "100%" needs 54 pixels at scale 1,
        // the label is 54 wide instead of 50.
        m_pPercentLabel->setFixedSize(
            qMax(px(50), m_pPercentLabel->fontMetrics().horizontalAdvance(QStringLiteral("100%"))), px(17));
        auto* noticeRow = new QHBoxLayout;
        noticeRow->setContentsMargins(px(30), 0, 0, 0);
        noticeRow->setSpacing(px(8));
        noticeRow->addWidget(m_pDownloadNoticeLabel);
        noticeRow->addWidget(m_pPercentLabel);
        // The stretch takes the rest of the row, so the percentage stays right beside the notice.
        noticeRow->addStretch();

        m_pProgressBar->setFixedHeight(px(12));
        m_pProgressBar->setFixedWidth(px(476));
        auto* progressRow = new QHBoxLayout;
        progressRow->setContentsMargins(0, 0, 0, 0);
        progressRow->addStretch();
        progressRow->addWidget(m_pProgressBar);
        progressRow->addStretch();

        QLabel* errorMark = picture(m_pDownloadErrorArea, "ID_ERROR.png", 12, QString());
        QLabel* errorText = textLabel(m_pDownloadErrorArea, QObject::tr("ID_DOWNLOAD_FAIL"), 20,
                                      QStringLiteral("QLabel{border:0px;background-color:#ffffff;font-family "
                                                     ":Microsoft YaHei;font-size: %1px;color: #555555;}")
                                          .arg(12 * s),
                                      12);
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
            // sizeHint() depends on text, style and font, so all three have to be in place before
            // the width is read. At scale 1 a hint of 64 gives a width of 64, a hint of 38 gives
            // 50.
            button->ensurePolished();
            button->setFixedWidth(qMax(px(50), button->sizeHint().width()));
            // Reached by Tab, like the frames' other buttons; a click does not leave a focus mark.
            button->setFocusPolicy(Qt::TabFocus);
            connect(button, &QPushButton::clicked, this, slot);
            return button;
        };
        // Retry uses the same slot as the update button of findNewFrame, and the link after it the
        // same slot as the title bar's close button, so a change to either slot also acts here.
        QPushButton* retryLink = link(QObject::tr("ID_RETRY_AGAIN"), &KelUpdateMainPage::slotClickedDownloadNow);
        retryLink->setObjectName(QStringLiteral("retryLink"));
        // Kept, together with the failure text, because mainButton() and mainText() hand them out
        // while the failure row is showing.
        m_pRetryLink = retryLink;
        m_pDownloadFailText = errorText;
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

        // Only a text is entered for this frame. Its button exists just while the failure row is
        // showing, so mainButton() decides that case by itself.
        m_mainTexts.insert(m_pDownloadingFrame, m_pDownloadNoticeLabel);
        m_pDownloadLayout = frameLayout(m_pDownloadingFrame);
        m_pDownloadLayout->addStretch();
        m_pDownloadLayout->addLayout(noticeRow);
        m_pDownloadLayout->addSpacing(px(10));
        m_pDownloadLayout->addLayout(progressRow);
        m_pDownloadLayout->addWidget(m_pDownloadErrorArea);
        // The normal or the failure look, whichever the run has reached.
        applyDownloadLook();
    }

    // searchVerFrame.
    {
        auto* movieLabel = new QLabel(m_pSearchVerFrame);
        movieLabel->setObjectName(QStringLiteral("searchMovieLabel"));
        movieLabel->setScaledContents(true);
        movieLabel->setFixedSize(px(54), px(54));
        movieLabel->setAlignment(Qt::AlignVCenter);
        movieLabel->setStyleSheet(transparent);
        // Attaching the movie does not start it; updateMovies() does, once the window is on screen
        // with this frame current.
        movieLabel->setMovie(m_pSearchMovie);

        QLabel* searching = textLabel(m_pSearchVerFrame, QObject::tr("ID_VERSION_SEARCHING"), 33, m_sBigLabelStyle, 20);
        styleText(m_pSearchTipLabel, 20, m_sSmallLabelStyle, 14, Qt::AlignHCenter | Qt::AlignVCenter);
        // Bound to the slot of the title bar's minimise button, while the button with the same
        // text on newestFrame is bound to the close button's slot.
        QToolButton* known = toolButton(m_pSearchVerFrame, QObject::tr("ID_KNOWN"), m_sPrimaryButtonStyle,
                                        &KelUpdateMainPage::slotClickedMin);
        m_mainButtons.insert(m_pSearchVerFrame, known);
        m_mainTexts.insert(m_pSearchVerFrame, searching);

        QVBoxLayout* layout = frameLayout(m_pSearchVerFrame);
        layout->addLayout(row(movieLabel));
        layout->addSpacing(px(10));
        layout->addLayout(centred(row(searching)));
        layout->addLayout(centred(row(m_pSearchTipLabel)));
        layout->addStretch();
        layout->addLayout(centred(row(known)));
    }

    // installingFrame.
    {
        // Set by hand because this frame does not go through frameLayout(): it has no top margin,
        // and its one row is pushed to the bottom by a stretch.
        m_pInstallingFrame->setStyleSheet(m_sFrameStyle);
        const QString textStyle = QStringLiteral("QLabel{border:0px;background-color:transparent;font-family "
                                                 ":Microsoft YaHei;font-size: %1px;color: #999999;}")
                                      .arg(16 * s);
        auto* spinner = new QLabel(m_pInstallingFrame);
        spinner->setObjectName(QStringLiteral("installingMovieLabel"));
        spinner->setFixedSize(px(15), px(15));
        spinner->setMovie(m_pInstallingMovie);
        styleText(m_pInstallingLabel, 28, textStyle, 16);
        // This frame has a text but no button, so mainButton() gives null while it is current.
        m_mainTexts.insert(m_pInstallingFrame, m_pInstallingLabel);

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
    auto resultFrame = [&](QFrame* frame, const char* pictureName, int pictureSize, const char* textKey,
                           int textRowMargin, const char* buttonKey) {
        QLabel* pictureLabel = picture(frame, pictureName, pictureSize, m_sBigLabelStyle);
        // The keys reach tr() as variables, which lupdate cannot collect from this call; a new key
        // has to get into the translations another way.
        QLabel* text = textLabel(frame, QObject::tr(textKey), 30, m_sBigLabelStyle, 20);
        // Whatever its text says, the button of a result frame leads to the close button's slot.
        QToolButton* button =
            toolButton(frame, QObject::tr(buttonKey), m_sPrimaryButtonStyle, &KelUpdateMainPage::slotClickedCloseBtn);
        button->setObjectName(QStringLiteral("resultButton"));
        m_mainButtons.insert(frame, button);
        m_mainTexts.insert(frame, text);

        QHBoxLayout* textRow = centred(row(text), Qt::AlignHCenter | Qt::AlignVCenter);
        textRow->setContentsMargins(0, textRowMargin, 0, textRowMargin);
        QVBoxLayout* layout = frameLayout(frame);
        layout->addLayout(row(pictureLabel));
        layout->addLayout(textRow);
        layout->addStretch();
        layout->addLayout(centred(row(button)));
        return button;
    };
    // The button is returned so that it can be given this property, which, unlike its text, stays
    // the same in every language.
    resultFrame(m_pInstallFailedFrame, "ID_FAIL.png", 84, "ID_SOFTWARE_UPDATE_FAIL", px(10), "ID_DO_NEXTTIME")
        ->setProperty("ID", QStringLiteral("ID_INSTALL_NEXT"));
    resultFrame(m_pInstallSuccessFrame, "ID_SUCCESS.png", 72, "ID_SOFTWARE_UPDATE_SUCCESS", 10, "ID_FINISHED");

    // newestFrame.
    {
        QLabel* pictureLabel = picture(m_pNewestFrame, "ID_SUCCESS.png", 72, transparent);
        QLabel* newest = textLabel(m_pNewestFrame, QObject::tr("ID_SOFTWARE_ISNEWEST"), 33, m_sBigLabelStyle, 20);
        styleText(m_pNewestTipLabel, 20, m_sSmallLabelStyle, 14, Qt::AlignHCenter | Qt::AlignVCenter);
        QToolButton* known = toolButton(m_pNewestFrame, QObject::tr("ID_KNOWN"), m_sPrimaryButtonStyle,
                                        &KelUpdateMainPage::slotClickedCloseBtn);
        m_mainButtons.insert(m_pNewestFrame, known);
        m_mainTexts.insert(m_pNewestFrame, newest);

        QVBoxLayout* layout = frameLayout(m_pNewestFrame);
        layout->addLayout(row(pictureLabel));
        layout->addSpacing(px(10));
        layout->addLayout(centred(row(newest)));
        layout->addLayout(centred(row(m_pNewestTipLabel)));
        layout->addStretch();
        layout->addLayout(centred(row(known)));
    }

    // findNewFrame.
    {
        QLabel* pictureLabel = picture(m_pFindNewFrame, "ID_WARNING.png", 84, transparent);
        QLabel* latest = textLabel(m_pFindNewFrame, QObject::tr("ID_SOFTWARE_FINDNEW"), 33, m_sBigLabelStyle, 20);
        // The two version labels were made in buildWindow() and may have been given their text
        // before the first show; styling them leaves the text alone.
        styleText(m_pNewVersionLabel, 0, m_sBigLabelStyle, 20);
        QLabel* current = textLabel(m_pFindNewFrame, QObject::tr("ID_SOFTWARE_CURRENT"), 20, m_sSmallLabelStyle, 14);
        styleText(m_pCurVersionLabel, 0, m_sSmallLabelStyle, 14);
        // Made before the update button so that Tab visits the two in the order in which they
        // stand in the row.
        QToolButton* later = toolButton(m_pFindNewFrame, QObject::tr("ID_DO_NEXTTIME"), m_sSecondaryButtonStyle,
                                        &KelUpdateMainPage::slotClickedCloseBtn);
        later->setObjectName(QStringLiteral("laterButton"));
        QToolButton* update = toolButton(m_pFindNewFrame, QObject::tr("ID_UPDATE_NOW"), m_sPrimaryButtonStyle,
                                         &KelUpdateMainPage::slotClickedDownloadNow);
        update->setObjectName(QStringLiteral("updateButton"));
        update->setProperty("ID", QStringLiteral("ID_UPDATE_NOW"));
        // Of the two buttons here the update button is the main one, the one Enter stands for.
        m_mainButtons.insert(m_pFindNewFrame, update);
        m_mainTexts.insert(m_pFindNewFrame, latest);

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

    resultFrame(m_pNetErrorFrame, "ID_FAIL.png", 72, "ID_INTER_NETWORK_ERROR", 10, "ID_KNOWN");
    resultFrame(m_pAdjustTimeFrame, "ID_FAIL.png", 72, "ID_ADJUST_SYSTEM_TIME", 10, "ID_KNOWN");

    // Page layout.
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(px(4), px(4), px(4), px(4));
    pageLayout->setSpacing(0);
    pageLayout->addSpacing(px(10));
    pageLayout->addLayout(titleRow);
    pageLayout->addSpacing(px(10));
    pageLayout->addWidget(m_pStackedWidget);

    // The focus mark takes the scheme's button colour (the title bar's where a custom scheme gives none).
    QColor markColor(m_sBtnDefaultColor);
    // A text that QColor cannot parse gives an invalid colour, so the choice falls through from
    // the button colour to the title colour and last to a fixed blue, which is sure to parse.
    if (!markColor.isValid())
        markColor = QColor(m_sDefaultColor);
    if (!markColor.isValid())
        markColor = QColor(QStringLiteral("#1890FF"));
    m_pFocusMark = new KelFocusMark(this, m_pStackedWidget, markColor);
}

// Looks up the button that stands for the current frame. downloadingFrame is handled first because
// its answer changes with the failure row: the retry link when the row is there, null while the
// download runs. A frame without an entry, or a call before buildLook() has filled the map, gives
// null, so callers have to check.
QAbstractButton* KelUpdateMainPage::mainButton() const
{
    QWidget* const frame = m_pStackedWidget ? m_pStackedWidget->currentWidget() : nullptr;
    if (frame == m_pDownloadingFrame)
        return m_pDownloadErrorArea->isHidden() ? nullptr : m_pRetryLink;
    return m_mainButtons.value(frame);
}

// The same lookup for the text that tells the frame's news. On a failed download it is the failure
// message and not the notice above the bar, although both are on the frame.
QLabel* KelUpdateMainPage::mainText() const
{
    QWidget* const frame = m_pStackedWidget ? m_pStackedWidget->currentWidget() : nullptr;
    if (frame == m_pDownloadingFrame && !m_pDownloadErrorArea->isHidden())
        return m_pDownloadFailText;
    return m_mainTexts.value(frame);
}

// Settles focus and announcement for the state just reached. It reads the current frame and the
// failure row through mainText(), so it has to be called after these have changed; earlier it
// would announce the old state.
void KelUpdateMainPage::enterState()
{
    if (!m_bLookBuilt)
        return;
    // The window itself keeps the focus, no button: Enter then means the new frame's main button, and the
    // window system's activation does not hand the focus to the first button either.
    QWidget* const focused = focusWidget();
    // Moves the focus only when nothing has it or a child does, such as a button of the frame just
    // left. When the window itself has the focus nothing happens.
    if (!focused || (focused != this && isAncestorOf(focused)))
        setFocus(Qt::OtherFocusReason);
    // The focus is settled for a hidden window too, so that it is right once the window appears;
    // the announcement is only made for a window that is showing.
    if (!isVisible())
        return;
    if (QLabel* text = mainText()) {
        // An alert lets a screen reader speak the text although the focus is on the window and not
        // on the label.
        QAccessibleEvent announcement(text, QAccessible::Alert);
        QAccessible::updateAccessibility(&announcement);
    }
}

void KelUpdateMainPage::applyDownloadLook()
{
    // The failure look goes with the failure row: the fail-coloured bar and the row's room at the bottom.
    const bool failed = !m_pDownloadErrorArea->isHidden();
    // Before the look exists the row's hidden flag alone keeps the state; buildLook() calls this
    // method once the layout is there and catches up.
    if (m_bLookBuilt) {
        restyle(m_pProgressBar, failed ? m_sProgressFailStyle : m_sProgressStyle);
        // At scale 1 the failure row is 30 high and the bottom margin drops by the same 30, from
        // 48 to 18. The notice and the bar therefore stay where they are when the row appears or
        // goes.
        m_pDownloadLayout->setContentsMargins(0, int(20 * m_dScaleFactor), 0, int((failed ? 18 : 48) * m_dScaleFactor));
    }
}

// Compares the state each movie should have with the one it has, so it can be called after every
// change, as often as needed. A movie that was stopped begins again at its first picture.
void KelUpdateMainPage::updateMovies()
{
    // A movie runs only while its frame can be seen: the look is built, the window is shown and not
    // minimised, and the frame is the current one.
    const bool seen = m_bLookBuilt && isVisible() && !isMinimized();
    QWidget* const current = m_pStackedWidget ? m_pStackedWidget->currentWidget() : nullptr;
    for (auto movie :
         {std::make_pair(m_pSearchMovie, m_pSearchVerFrame), std::make_pair(m_pInstallingMovie, m_pInstallingFrame)}) {
        if (!movie.first)
            continue;
        const bool run = seen && current == movie.second;
        if (run && movie.first->state() != QMovie::Running)
            movie.first->start();
        else if (!run && movie.first->state() != QMovie::NotRunning)
            movie.first->stop();
    }
}

// show() and hide() both pass through here, which makes it the one place to build the look on
// demand. The look comes before the base call, so the window never appears undressed; the movies
// come after it, because updateMovies() asks isVisible().
void KelUpdateMainPage::setVisible(bool visible)
{
    if (visible && !m_bLookBuilt && m_pStackedWidget)
        buildLook();
    QWidget::setVisible(visible);
    updateMovies();
}

// Minimising and restoring change the window state without a call of setVisible(), so the movies
// need this second trigger to pause and go on.
void KelUpdateMainPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        updateMovies();
}

void KelUpdateMainPage::applyGlyphStyles()
{
    // Until the look is built, setTitleBanner() and setCloseEnabled() only change state;
    // buildLook() calls this method and applyTitleStyles() to turn that state into styles.
    if (!m_bLookBuilt)
        return;
    // Only the exact text "2" picks the light styles; every other value gets the dark ones.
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
    if (!m_bLookBuilt)
        return;
    // The scheme's default colour has two uses: with a banner it colours the title text and the
    // picture fills the top frame; without one it fills the title and the top frame, and the text
    // is white.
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
    // Has to change before applyTitleStyles() is called, which chooses between banner and colour
    // by it.
    m_bTitleBanner = banner;
    applyGlyphStyles();
    // An explicit hide of a child outlasts the showing of its window, so a banner chosen before
    // the first show still keeps the icon and title away.
    m_pIconLabel->setVisible(!banner);
    m_pTitleLabel->setVisible(!banner);
    applyTitleStyles();
}

// Acts on the title bar's button alone: the other buttons and links bound to the same slot stay
// usable. The button's state changes first because applyGlyphStyles() reads it back.
void KelUpdateMainPage::setCloseEnabled(bool enabled)
{
    m_pCloseBtn->setEnabled(enabled);
    // A disabled close button takes the grey glyph.
    applyGlyphStyles();
    if (enabled) {
        // Cheap when nothing has changed, since restyle() skips a text that is already in place.
        applyTitleStyles();
    }
}

// Sets the search tip and the close button together: true clears the tip and enables the button,
// false shows the tip and disables it. Nothing here ends the disabled state by itself; it takes
// another call with true or setCloseEnabled(true).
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

// Takes the scheme as its constructor makes it from the scale alone, where applyColorScheme() asks
// for the application's own. Both end in adoptColorScheme(), so the later call replaces all values
// of the earlier one.
void KelUpdateMainPage::fillDefaultColorScheme()
{
    adoptColorScheme(KelColorScheme(m_dScaleFactor));
}

void KelUpdateMainPage::applyColorScheme()
{
    adoptColorScheme(KelColorScheme::fromApplication(m_dScaleFactor));
}

// Copies the scheme's values into the page and restyles nothing. buildLook() reads them once for
// the frames' labels and buttons, so a scheme adopted after the first show does not reach those
// from here. The title bar, the glyph buttons and the progress bar pick up new values at the next
// call of their apply methods.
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
