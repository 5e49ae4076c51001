/*
 * Turns the launch's colour properties into a set of colours and finished style sheet texts. The
 * constructor fills in blue and the two label texts; the button, progress and glyph texts stay
 * empty until applyColorScheme() runs. That call settles the colours first, then formats the
 * templates with them and with sizes taken from the scale factor. The static factories do both
 * steps in one.
 */
#include "ui/kelcolorscheme.h"

#include "ui/kelscale.h"

#include <QCoreApplication>
#include <QVariant>

namespace {

// %1 is filled from a double and may be fractional: at scale 1.25 the big label gets 25px and the
// small one 17.5px.
const char* const kBigLabelTemplate = "QLabel{border:0px;background-color:transparent;font-family :Microsoft YaHei;"
                                      "font-size: %1px;color: #FFFFFF;}";
const char* const kSmallLabelTemplate = "QLabel{border:0px;background-color:transparent;font-family :Microsoft YaHei;"
                                        "font-size: %1px;color: #D0E8FF;}";

// %1 is the radius, %2 the font size, %3 the hover border and text colour, %4 the pressed
// background. QString::arg() fills the lowest number left, wherever it occurs, so the arg() calls
// in applyColorScheme() must keep this order.
const char* const kSecondaryButtonTemplate =
    "QToolButton{background-color:#FFFFFF;border: 1px solid #d9d9d9;border-radius: %1px;font-family: Microsoft "
    "YaHei;font-size: %2px;color:#666666;}"
    "QToolButton:hover{background-color:#FFFFFF;border: 1px solid %3;border-radius: %1px;font-family: Microsoft "
    "YaHei;font-size: %2px;color:%3;}"
    "QToolButton:pressed{background-color:%4;font-family: Microsoft YaHei;font-size: %2px;color:#FFFFFF;}";

// Takes one colour more than the secondary template: %3 is the resting background, %4 the hover
// and %5 the pressed one.
const char* const kPrimaryButtonTemplate =
    "QToolButton{background-color:%3;border: 0px ;border-radius: %1px;font-family: Microsoft YaHei;font-size: "
    "%2px;color:#FFFFFF;}"
    "QToolButton:hover{background-color:%4;border: 0px;border-radius: %1px;font-family: Microsoft YaHei;font-size: "
    "%2px;color:#FFFFFF;}"
    "QToolButton:pressed{background-color:%5;font-family: Microsoft YaHei;font-size: %2px;color:#FFFFFF;}";

// In the chunk the later background, %2, overrides the grey before it and so colours the filled
// part.
const char* const kProgressTemplate = "QProgressBar{border-radius:%1px;background-color:#e4e4e4;}QProgressBar::chunk \n"
                                      "\t\t { \n"
                                      "\tbackground-color: #e4e4e4;\n"
                                      "    border-radius: %1px;\n"
                                      "\tbackground:%2;\t\n"
                                      "}";
const char* const kProgressFailColor = "#F1453B";

// The selector holds an object name, so the style works only on a QPushButton named "minBtn"; the
// close template below needs "closeBtn" in the same way.
const char* const kMinButtonTemplate =
    "QPushButton#minBtn{    background-color: transparent;    image: url(%1);}"
    "QPushButton#minBtn:hover{    background: transparent;    image: url(%2) ;}"
    "QPushButton#minBtn:pressed{    background-color:transparent;    image: url(%3) ;}";
const char* const kCloseButtonTemplate =
    "QPushButton#closeBtn{    background-color: transparent;    image: url(%1);}"
    "QPushButton#closeBtn:hover{    background: transparent;    image: url(%2) ;}"
    "QPushButton#closeBtn:pressed{    background-color:transparent;    image: url(%3) ;}";

const char* const kMin = ":/versionUpdate/images/ID_MIN.png";
const char* const kMinHover = ":/versionUpdate/images/ID_MIN_HOVER.png";
const char* const kMinPress = ":/versionUpdate/images/ID_MIN_PRESS.png";
const char* const kMinDark = ":/versionUpdate/images/ID_MIN_DARK.png";
const char* const kMinDarkHover = ":/versionUpdate/images/ID_MIN_DARK_HOVER.png";
const char* const kMinDarkPress = ":/versionUpdate/images/ID_MIN_DARK_PRESS.png";
const char* const kClose = ":/versionUpdate/images/ID_CLOSE.png";
const char* const kCloseHover = ":/versionUpdate/images/ID_CLOSE_HOVER.png";
const char* const kClosePress = ":/versionUpdate/images/ID_CLOSE_PRESS.png";
const char* const kCloseDark = ":/versionUpdate/images/ID_CLOSE_DARK.png";
const char* const kCloseDisabled = ":/versionUpdate/images/ID_CLOSE_ENABLE.png";

// The blue set: the page's starting colours and the fallback for an unknown scheme.
const char* const kBlueColorType = "1";
const char* const kBlueDefault = "#1890FF";
const char* const kBlueButton = "#1890FF";
const char* const kBlueHover = "#2F9BFF";
const char* const kBluePressed = "#2089E9";

const char* const kGreenDefault = "#00B266";
const char* const kGreenButton = "#00B266";
// Hover and pressed are the same green, so a primary button keeps its colour when it is pressed
// under the mouse.
const char* const kGreenHover = "#009F5B";
const char* const kGreenPressed = "#009F5B";

// templ must hold %1, %2 and %3 for the normal, hover and pressed pictures.
QString glyphStyle(const char* templ, const char* normal, const char* hover, const char* pressed)
{
    return QString::fromLatin1(templ).arg(QLatin1String(normal)).arg(QLatin1String(hover)).arg(QLatin1String(pressed));
}

// Gives an empty string both when no application object exists and when the property was not set;
// callers cannot tell the two apart.
QString applicationString(const char* name)
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app ? app->property(name).toString() : QString();
}

} // namespace

// Takes a snapshot: later changes to the application's properties reach a scheme only through
// another applyColorScheme() call.
KelColorScheme::Properties KelColorScheme::Properties::fromApplication()
{
    Properties p;
    p.style = applicationString("style");
    p.colorType = applicationString("colorType");
    p.defaultColor = applicationString("defaultColor");
    p.btnDefaultColor = applicationString("btnDefaultColor");
    p.btnHoverColor = applicationString("btnHoverColor");
    p.backPicAddr = applicationString("backPicAddr");
    return p;
}

KelColorScheme::KelColorScheme(double scaleFactor)
    : m_dScaleFactor(scaleFactor)
    , m_sColorType(QLatin1String(kBlueColorType))
    , m_sDefaultColor(QLatin1String(kBlueDefault))
    , m_sBtnDefaultColor(QLatin1String(kBlueButton))
    , m_sBtnHoverColor(QLatin1String(kBlueHover))
    , m_sBtnPressedColor(QLatin1String(kBluePressed))
    , m_sBigLabelStyle(QString::fromLatin1(kBigLabelTemplate).arg(20 * scaleFactor))
    , m_sSmallLabelStyle(QString::fromLatin1(kSmallLabelTemplate).arg(14 * scaleFactor))
{}

KelColorScheme KelColorScheme::fromProperties(const Properties& properties, double scaleFactor)
{
    // Starting from a fresh blue object means that a style other than "1", "2" or "3" ends up blue
    // here.
    KelColorScheme scheme(scaleFactor);
    scheme.applyColorScheme(properties);
    return scheme;
}

KelColorScheme KelColorScheme::fromApplication(double scaleFactor)
{
    return fromProperties(Properties::fromApplication(), scaleFactor);
}

void KelColorScheme::applyColorScheme()
{
    applyColorScheme(Properties::fromApplication());
}

// May be called again on the same object: the texts are rebuilt from their templates, but an
// unknown style keeps the colours of the call before.
void KelColorScheme::applyColorScheme(const Properties& properties)
{
    if (properties.style == QLatin1String("2")) {
        // Green takes colour type "1" too, and with it the dark glyphs; properties.colorType
        // counts only for the custom scheme.
        m_sColorType = QLatin1String(kBlueColorType);
        m_sDefaultColor = QLatin1String(kGreenDefault);
        m_sBtnDefaultColor = QLatin1String(kGreenButton);
        m_sBtnHoverColor = QLatin1String(kGreenHover);
        m_sBtnPressedColor = QLatin1String(kGreenPressed);
    } else if (properties.style == QLatin1String("1")) {
        m_sColorType = QLatin1String(kBlueColorType);
        m_sDefaultColor = QLatin1String(kBlueDefault);
        m_sBtnDefaultColor = QLatin1String(kBlueButton);
        m_sBtnHoverColor = QLatin1String(kBlueHover);
        m_sBtnPressedColor = QLatin1String(kBluePressed);
    } else if (properties.style == QLatin1String("3")) {
        // The custom scheme has no pressed colour of its own and no defaults for missing colours.
        m_sColorType = properties.colorType;
        m_sDefaultColor = properties.defaultColor;
        m_sBtnDefaultColor = properties.btnDefaultColor;
        m_sBtnHoverColor = properties.btnHoverColor;
        m_sBtnPressedColor = properties.btnHoverColor;
    }
    // Set outside the branches, so it follows the properties even when the style is unknown; a
    // missing property clears it.
    m_sBackPicAddr = properties.backPicAddr;

    // The texts are built after the colours are chosen because arg() copies the values in; a
    // colour set later would not reach them. Radius and font size are whole pixels here, unlike
    // the label sizes.
    const int radius = KelScale::px(4, m_dScaleFactor);
    const int fontSize = KelScale::px(14, m_dScaleFactor);
    m_sSecondaryButtonStyle = QString::fromLatin1(kSecondaryButtonTemplate)
                                  .arg(radius)
                                  .arg(fontSize)
                                  .arg(m_sBtnHoverColor)
                                  .arg(m_sBtnPressedColor);
    m_sPrimaryButtonStyle = QString::fromLatin1(kPrimaryButtonTemplate)
                                .arg(radius)
                                .arg(fontSize)
                                .arg(m_sBtnDefaultColor)
                                .arg(m_sBtnHoverColor)
                                .arg(m_sBtnPressedColor);

    // Stays a double, so scale 1.25 gives a radius of 7.5px.
    const double progressRadius = 6 * m_dScaleFactor;
    m_sProgressStyle = QString::fromLatin1(kProgressTemplate).arg(progressRadius).arg(m_sBtnDefaultColor);
    m_sProgressFailStyle =
        QString::fromLatin1(kProgressTemplate).arg(progressRadius).arg(QLatin1String(kProgressFailColor));

    // Both glyph sets are built whatever the colour type; minBtnStyle() and closeBtnStyle() choose
    // between them when asked.
    m_sMinBtnLightStyle = glyphStyle(kMinButtonTemplate, kMin, kMinHover, kMinPress);
    m_sCloseBtnLightStyle = glyphStyle(kCloseButtonTemplate, kClose, kCloseHover, kClosePress);
    m_sMinBtnDarkStyle = glyphStyle(kMinButtonTemplate, kMinDark, kMinDarkHover, kMinDarkPress);
    // The dark close button has its own resting picture but shares the hover and pressed ones with
    // the light style.
    m_sCloseBtnDarkStyle = glyphStyle(kCloseButtonTemplate, kCloseDark, kCloseHover, kClosePress);
    // One picture serves all three states, so the disabled button shows no reaction to the mouse.
    m_sCloseBtnDisabledStyle = glyphStyle(kCloseButtonTemplate, kCloseDisabled, kCloseDisabled, kCloseDisabled);
}
