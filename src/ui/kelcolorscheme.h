#ifndef TAVIX_KELCOLORSCHEME_H
#define TAVIX_KELCOLORSCHEME_H

#include <QString>

// The colour set of the updater's windows and the style texts made from it.
//
// A scheme starts as the blue set with the two label styles built for its scale factor; applyColorScheme()
// then reads the launch's colour properties (style, colorType, defaultColor, btnDefaultColor,
// btnHoverColor, backPicAddr), replaces the colours by the chosen scheme and builds the button, progress
// and title-bar glyph styles. The update page, the stop-download confirmation and the other-software dialog
// all take their colours and style texts from here.
class KelColorScheme
{
public:
    // The application properties a scheme is made from (all read as strings; missing means empty).
    struct Properties
    {
        QString style;
        QString colorType;
        QString defaultColor;
        QString btnDefaultColor;
        QString btnHoverColor;
        QString backPicAddr;

        // Reads the properties of the same names from the application object.
        static Properties fromApplication();
    };

    // The blue set, colour type "1", and the two label styles at the given scale factor.
    explicit KelColorScheme(double scaleFactor = 1.0);

    // A scheme at the given scale with applyColorScheme(properties) already applied.
    static KelColorScheme fromProperties(const Properties& properties, double scaleFactor);
    // The same from the application properties.
    static KelColorScheme fromApplication(double scaleFactor);

    // Chooses the colours by properties.style ("2" green, "1" blue, "3" custom, compared exactly; any other
    // value keeps the colours held so far) and builds every style text but the two label styles.
    void applyColorScheme(const Properties& properties);
    void applyColorScheme();

    double scaleFactor() const { return m_dScaleFactor; }

    const QString& colorType() const { return m_sColorType; }
    // Only colour type "2" selects the white title-bar glyphs.
    bool lightGlyphs() const { return m_sColorType == QLatin1String("2"); }
    const QString& defaultColor() const { return m_sDefaultColor; }
    const QString& btnDefaultColor() const { return m_sBtnDefaultColor; }
    const QString& btnHoverColor() const { return m_sBtnHoverColor; }
    const QString& btnPressedColor() const { return m_sBtnPressedColor; }
    const QString& backPicAddr() const { return m_sBackPicAddr; }

    const QString& bigLabelStyle() const { return m_sBigLabelStyle; }
    const QString& smallLabelStyle() const { return m_sSmallLabelStyle; }
    const QString& primaryButtonStyle() const { return m_sPrimaryButtonStyle; }
    const QString& secondaryButtonStyle() const { return m_sSecondaryButtonStyle; }
    const QString& progressStyle() const { return m_sProgressStyle; }
    const QString& progressFailStyle() const { return m_sProgressFailStyle; }
    const QString& minBtnLightStyle() const { return m_sMinBtnLightStyle; }
    const QString& closeBtnLightStyle() const { return m_sCloseBtnLightStyle; }
    const QString& minBtnDarkStyle() const { return m_sMinBtnDarkStyle; }
    const QString& closeBtnDarkStyle() const { return m_sCloseBtnDarkStyle; }
    const QString& closeBtnDisabledStyle() const { return m_sCloseBtnDisabledStyle; }

    // The glyph styles the title bar's two buttons take by the colour type (white or dark glyphs). They set no
    // border, so a QPushButton that takes them should be flat (setFlat(true)); otherwise the platform style
    // draws its own bevel behind the transparent background (a dark square with the Fusion style).
    const QString& minBtnStyle() const { return lightGlyphs() ? m_sMinBtnLightStyle : m_sMinBtnDarkStyle; }
    const QString& closeBtnStyle() const { return lightGlyphs() ? m_sCloseBtnLightStyle : m_sCloseBtnDarkStyle; }

private:
    double m_dScaleFactor;
    QString m_sColorType;
    QString m_sDefaultColor;
    QString m_sBtnDefaultColor;
    QString m_sBtnHoverColor;
    QString m_sBtnPressedColor;
    QString m_sBackPicAddr;
    QString m_sBigLabelStyle;
    QString m_sSmallLabelStyle;
    QString m_sPrimaryButtonStyle;
    QString m_sSecondaryButtonStyle;
    QString m_sProgressStyle;
    QString m_sProgressFailStyle;
    QString m_sMinBtnLightStyle;
    QString m_sCloseBtnLightStyle;
    QString m_sMinBtnDarkStyle;
    QString m_sCloseBtnDarkStyle;
    QString m_sCloseBtnDisabledStyle;
};

#endif // TAVIX_KELCOLORSCHEME_H
