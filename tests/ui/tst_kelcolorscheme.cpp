/*
 * Checks KelColorScheme, which turns a few string properties and a scale factor into colours and
 * Qt style-sheet texts. The input is built with props() or set as dynamic properties on the
 * application object, and the results are compared with texts that the helper functions at the top
 * write out independently of the class. Table-driven tests take their rows from the slot of the
 * same name ending in _data, and a row is run and reported on its own. The application object is
 * the one piece of state that outlives a test, so applicationProperties() clears it before and
 * after use.
 */
#include "ui/kelcolorscheme.h"

#include <QCoreApplication>
#include <QtTest>

using Properties = KelColorScheme::Properties;
// Lets a QVariant hold a Properties value, which addColumn<Properties>() and QFETCH need. The
// macro specialises a Qt template, so it has to stand at global scope, outside the namespace
// below, and ahead of the first use.
Q_DECLARE_METATYPE(KelColorScheme::Properties)

namespace {

// Arguments left out become null strings, so props("3") is a custom scheme with no colours at all.
// The six parameters share one type, so a swapped pair still compiles; keep to the order style,
// colorType, default, button, hover, picture.
Properties props(const QString& style, const QString& colorType = QString(), const QString& defaultColor = QString(),
                 const QString& btnDefault = QString(), const QString& btnHover = QString(),
                 const QString& backPic = QString())
{
    Properties p;
    p.style = style;
    p.colorType = colorType;
    p.defaultColor = defaultColor;
    p.btnDefaultColor = btnDefault;
    p.btnHoverColor = btnHover;
    p.backPicAddr = backPic;
    return p;
}

// The expected texts, written out in full so that a changed byte anywhere in a template shows.
QString primary(const QString& r, const QString& f, const QString& c, const QString& h, const QString& p)
{
    // r and f are ready-made number texts; c, h and p are the colours at rest, hovered and
    // pressed. The pressed rule has neither border nor radius, unlike the other two. Even the
    // space in "0px ;" counts in the comparison.
    return "QToolButton{background-color:" + c + ";border: 0px ;border-radius: " + r +
           "px;font-family: Microsoft YaHei;font-size: " + f +
           "px;color:#FFFFFF;}QToolButton:hover{background-color:" + h + ";border: 0px;border-radius: " + r +
           "px;font-family: Microsoft YaHei;font-size: " + f +
           "px;color:#FFFFFF;}QToolButton:pressed{background-color:" + p +
           ";font-family: Microsoft YaHei;font-size: " + f + "px;color:#FFFFFF;}";
}

QString secondary(const QString& r, const QString& f, const QString& h, const QString& p)
{
    // h goes into the hover rule twice, for the border and for the text, while the background
    // stays white; p fills the background only when pressed. An empty h therefore leaves "border:
    // 1px solid ;", which customSchemeWithoutColours() looks for.
    return "QToolButton{background-color:#FFFFFF;border: 1px solid #d9d9d9;border-radius: " + r +
           "px;font-family: Microsoft YaHei;font-size: " + f +
           "px;color:#666666;}QToolButton:hover{background-color:#FFFFFF;border: 1px solid " + h +
           ";border-radius: " + r + "px;font-family: Microsoft YaHei;font-size: " + f + "px;color:" + h +
           ";}QToolButton:pressed{background-color:" + p + ";font-family: Microsoft YaHei;font-size: " + f +
           "px;color:#FFFFFF;}";
}

QString progress(const QString& r, const QString& c)
{
    // Tabs, line feeds and the spaces around them belong to the expected text, so tidying them
    // makes the progress comparisons fail. The radius appears twice, for the bar and for its
    // chunk; c colours the chunk alone.
    return "QProgressBar{border-radius:" + r + "px;background-color:#e4e4e4;}QProgressBar::chunk \n\t\t { \n" +
           "\tbackground-color: #e4e4e4;\n    border-radius: " + r + "px;\n\tbackground:" + c + ";\t\n}";
}

QString bigLabel(const QString& f)
{
    // The space before the colon in "font-family :" is part of the expected text. f may hold a
    // fraction such as 11.2, whereas the tool button texts get whole numbers.
    return "QLabel{border:0px;background-color:transparent;font-family :Microsoft YaHei;font-size: " + f +
           "px;color: #FFFFFF;}";
}

QString smallLabel(const QString& f)
{
    // Differs from bigLabel() in the text colour alone; the smaller size comes from the f that the
    // caller passes.
    return "QLabel{border:0px;background-color:transparent;font-family :Microsoft YaHei;font-size: " + f +
           "px;color: #D0E8FF;}";
}

// name goes into the selector as an object name, so "QPushButton#minBtn" reaches only a button
// with that objectName. n, h and p are the picture files for the normal, hovered and pressed
// state. The hover and pressed rules have a space before the last semicolon, the normal rule has
// none.
QString glyph(const QString& name, const QString& n, const QString& h, const QString& p)
{
    const QString pre = ":/versionUpdate/images/";
    return "QPushButton#" + name + "{    background-color: transparent;    image: url(" + pre + n + ");}QPushButton#" +
           name + ":hover{    background: transparent;    image: url(" + pre + h + ") ;}QPushButton#" + name +
           ":pressed{    background-color:transparent;    image: url(" + pre + p + ") ;}";
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared
// here. As the class lives in a .cpp file, its meta-object code comes from the .moc included on
// the last line.
class TestKelColorScheme : public QObject
{
    Q_OBJECT

private slots:
    void schemeTable_data();
    void schemeTable();
    void styleTexts_data();
    void styleTexts();
    void customSchemeWithoutColours();
    void glyphStyles();
    void applicationProperties();
};

void TestKelColorScheme::schemeTable_data()
{
    // A row has to supply its values in the order and with the types of these columns, or the run
    // aborts. Plain string literals are accepted for QString columns.
    QTest::addColumn<Properties>("properties");
    QTest::addColumn<QString>("colorType");
    QTest::addColumn<QString>("defaultColor");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("hover");
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<bool>("light");

    const QString blue = "#1890FF", blueHover = "#2F9BFF", bluePressed = "#2089E9";
    const QString green = "#00B266", greenHover = "#009F5B";

    // Blue has a pressed colour of its own, while the green rows expect the hover colour again
    // when pressed.
    QTest::newRow("1 blue") << props("1") << "1" << blue << blue << blueHover << bluePressed << false;
    QTest::newRow("2 green, dark glyphs") << props("2") << "1" << green << green << greenHover << greenHover << false;
    // colorType "2" and three colours are passed in, yet "1" and the green set are expected:
    // values handed in count only with style "3".
    QTest::newRow("2 ignores custom colours") << props("2", "2", "#111111", "#222222", "#333333") << "1" << green
                                              << green << greenHover << greenHover << false;
    // An empty or unknown style ends in blue, and so do " 2", "02" and "3 ". The style is thus
    // matched as exact text, neither trimmed nor read as a number.
    QTest::newRow("empty style") << props("") << "1" << blue << blue << blueHover << bluePressed << false;
    QTest::newRow("unknown 4") << props("4", "2", "#111111") << "1" << blue << blue << blueHover << bluePressed
                               << false;
    QTest::newRow("leading space") << props(" 2") << "1" << blue << blue << blueHover << bluePressed << false;
    QTest::newRow("leading zero") << props("02") << "1" << blue << blue << blueHover << bluePressed << false;
    QTest::newRow("trailing space 3") << props("3 ", "2", "#111111", "#222222", "#333333") << "1" << blue << blue
                                      << blueHover << bluePressed << false;
    // Style "3" passes the three colours through and takes the pressed colour from the hover
    // colour, here #333333. Together with colorType "2" it selects the light glyphs.
    QTest::newRow("3 custom, white glyphs") << props("3", "2", "#111111", "#222222", "#333333") << "2"
                                            << "#111111"
                                            << "#222222"
                                            << "#333333"
                                            << "#333333" << true;
    // From here on only colorType changes: missing, "1" and "02" keep the dark glyphs, so this is
    // an exact match as well. The value itself is returned as it was given.
    QTest::newRow("3 custom, colorType missing") << props("3", "", "#111111", "#222222", "#333333") << ""
                                                 << "#111111"
                                                 << "#222222"
                                                 << "#333333"
                                                 << "#333333" << false;
    QTest::newRow("3 custom, colorType 1") << props("3", "1", "#111111", "#222222", "#333333") << "1"
                                           << "#111111"
                                           << "#222222"
                                           << "#333333"
                                           << "#333333" << false;
    QTest::newRow("3 custom, colorType 02") << props("3", "02", "#111111", "#222222", "#333333") << "02"
                                            << "#111111"
                                            << "#222222"
                                            << "#333333"
                                            << "#333333" << false;
    // With nothing given the results are empty rather than blue. A null QString compares equal to
    // "", so the row accepts either.
    QTest::newRow("3 custom, nothing given") << props("3") << ""
                                             << ""
                                             << ""
                                             << ""
                                             << "" << false;
}

void TestKelColorScheme::schemeTable()
{
    QFETCH(Properties, properties);
    QFETCH(QString, colorType);
    QFETCH(QString, defaultColor);
    QFETCH(QString, button);
    QFETCH(QString, hover);
    QFETCH(QString, pressed);
    QFETCH(bool, light);

    // QFETCH made a local copy, so the picture can be set here for each row without widening the
    // table.
    properties.backPicAddr = "C:/pictures/banner.png";
    const KelColorScheme scheme = KelColorScheme::fromProperties(properties, 1.0);
    QCOMPARE(scheme.colorType(), colorType);
    QCOMPARE(scheme.defaultColor(), defaultColor);
    QCOMPARE(scheme.btnDefaultColor(), button);
    QCOMPARE(scheme.btnHoverColor(), hover);
    QCOMPARE(scheme.btnPressedColor(), pressed);
    QCOMPARE(scheme.lightGlyphs(), light);
    // Ties the selected glyph style to the light flag; the texts behind it are checked in
    // glyphStyles().
    QCOMPARE(scheme.minBtnStyle(), light ? scheme.minBtnLightStyle() : scheme.minBtnDarkStyle());
    QCOMPARE(scheme.closeBtnStyle(), light ? scheme.closeBtnLightStyle() : scheme.closeBtnDarkStyle());
    // The picture comes along with every scheme.
    QCOMPARE(scheme.backPicAddr(), QString("C:/pictures/banner.png"));
    // The colours reach the style texts unchanged.
    QCOMPARE(scheme.primaryButtonStyle(), primary("4", "14", button, hover, pressed));
    QCOMPARE(scheme.secondaryButtonStyle(), secondary("4", "14", hover, pressed));
    // The chunk takes the button colour, not defaultColor: in the row "3 custom, white glyphs"
    // that is #222222 instead of #111111.
    QCOMPARE(scheme.progressStyle(), progress("6", button));
}

void TestKelColorScheme::styleTexts_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("radius");     // tool buttons: truncated integer
    QTest::addColumn<QString>("buttonFont"); // tool buttons: truncated integer
    QTest::addColumn<QString>("bigFont");    // labels: floating-point text
    QTest::addColumn<QString>("smallFont");
    QTest::addColumn<QString>("progressRadius");

    // Tool buttons cut the scaled size to an integer: 4 * 0.8 = 3.2 gives 3 and 14 * 0.8 = 11.2
    // gives 11. Labels and progress bars keep the fraction, so the same 14 is 11.2 in the small
    // label and 6 becomes 4.8.
    QTest::newRow("0.8") << 0.8 << "3"
                         << "11"
                         << "16"
                         << "11.2"
                         << "4.8";
    QTest::newRow("1") << 1.0 << "4"
                       << "14"
                       << "20"
                       << "14"
                       << "6";
    QTest::newRow("2") << 2.0 << "8"
                       << "28"
                       << "40"
                       << "28"
                       << "12";
    // Tells truncation from rounding: 14 * 1.25 = 17.5 has to give 17 for the buttons, where
    // rounding would give 18.
    QTest::newRow("1.25") << 1.25 << "5"
                          << "17"
                          << "25"
                          << "17.5"
                          << "7.5";
}

void TestKelColorScheme::styleTexts()
{
    QFETCH(double, scale);
    QFETCH(QString, radius);
    QFETCH(QString, buttonFont);
    QFETCH(QString, bigFont);
    QFETCH(QString, smallFont);
    QFETCH(QString, progressRadius);

    // The label styles exist from construction on, before any scheme is applied.
    KelColorScheme scheme(scale);
    QCOMPARE(scheme.scaleFactor(), scale);
    QCOMPARE(scheme.bigLabelStyle(), bigLabel(bigFont));
    QCOMPARE(scheme.smallLabelStyle(), smallLabel(smallFont));
    QCOMPARE(scheme.colorType(), QString("1"));
    QCOMPARE(scheme.defaultColor(), QString("#1890FF"));

    // Switching to green must change the colours, while the label texts depend on the scale only
    // and stay as the constructor made them.
    scheme.applyColorScheme(props("2"));
    QCOMPARE(scheme.bigLabelStyle(), bigLabel(bigFont));
    QCOMPARE(scheme.smallLabelStyle(), smallLabel(smallFont));
    QCOMPARE(scheme.primaryButtonStyle(), primary(radius, buttonFont, "#00B266", "#009F5B", "#009F5B"));
    QCOMPARE(scheme.secondaryButtonStyle(), secondary(radius, buttonFont, "#009F5B", "#009F5B"));
    QCOMPARE(scheme.progressStyle(), progress(progressRadius, "#00B266"));
    // The failure bar stays red under the green scheme; it shares just the scaled radius with the
    // normal bar.
    QCOMPARE(scheme.progressFailStyle(), progress(progressRadius, "#F1453B"));
}

void TestKelColorScheme::customSchemeWithoutColours()
{
    // No default is put in for a missing colour: the places stay empty.
    const KelColorScheme scheme = KelColorScheme::fromProperties(props("3", "2", "#101010", "#202020"), 0.8);
    // Only the hover colour was left out, but the pressed colour is copied from it, so both come
    // out empty.
    QCOMPARE(scheme.btnHoverColor(), QString());
    QCOMPARE(scheme.btnPressedColor(), QString());
    QCOMPARE(scheme.primaryButtonStyle(), primary("3", "11", "#202020", "", ""));
    QCOMPARE(scheme.secondaryButtonStyle(), secondary("3", "11", "", ""));
    QVERIFY(scheme.secondaryButtonStyle().contains("border: 1px solid ;"));
    QVERIFY(scheme.primaryButtonStyle().contains("QToolButton:pressed{background-color:;"));
    QCOMPARE(scheme.progressStyle(), progress("4.8", "#202020"));
    QCOMPARE(scheme.backPicAddr(), QString());
}

void TestKelColorScheme::glyphStyles()
{
    // The glyph styles do not depend on the scheme or the scale.
    const KelColorScheme scheme = KelColorScheme::fromProperties(props("3", "2", "#101010"), 2.0);
    QCOMPARE(scheme.minBtnLightStyle(), glyph("minBtn", "ID_MIN.png", "ID_MIN_HOVER.png", "ID_MIN_PRESS.png"));
    QCOMPARE(scheme.closeBtnLightStyle(),
             glyph("closeBtn", "ID_CLOSE.png", "ID_CLOSE_HOVER.png", "ID_CLOSE_PRESS.png"));
    QCOMPARE(scheme.minBtnDarkStyle(),
             glyph("minBtn", "ID_MIN_DARK.png", "ID_MIN_DARK_HOVER.png", "ID_MIN_DARK_PRESS.png"));
    // The dark close button has its own picture only at rest; hovered and pressed it uses the same
    // pictures as the light one.
    QCOMPARE(scheme.closeBtnDarkStyle(),
             glyph("closeBtn", "ID_CLOSE_DARK.png", "ID_CLOSE_HOVER.png", "ID_CLOSE_PRESS.png"));
    // One picture serves all three states, so the disabled look does not react to the pointer.
    QCOMPARE(scheme.closeBtnDisabledStyle(),
             glyph("closeBtn", "ID_CLOSE_ENABLE.png", "ID_CLOSE_ENABLE.png", "ID_CLOSE_ENABLE.png"));
    // The two schemes differ in both style and scale, "1" at 0.8 against "3" at 2.0, and must
    // still give the same text.
    QCOMPARE(KelColorScheme::fromProperties(props("1"), 0.8).closeBtnDarkStyle(), scheme.closeBtnDarkStyle());
}

void TestKelColorScheme::applicationProperties()
{
    QCoreApplication* app = QCoreApplication::instance();
    // Setting an invalid QVariant removes a dynamic property. A property set further down has to
    // be listed here too, otherwise the closing loop leaves it on the application object.
    const char* names[] = {"style", "colorType", "defaultColor", "btnDefaultColor", "btnHoverColor", "backPicAddr"};

    // Nothing set: the blue set with dark glyphs and no picture.
    for (const char* name : names)
        app->setProperty(name, QVariant());
    KelColorScheme blue = KelColorScheme::fromApplication(1.0);
    QCOMPARE(blue.defaultColor(), QString("#1890FF"));
    QCOMPARE(blue.btnPressedColor(), QString("#2089E9"));
    QCOMPARE(blue.backPicAddr(), QString());
    QVERIFY(!blue.lightGlyphs());

    app->setProperty("style", "3");
    app->setProperty("colorType", "2");
    app->setProperty("defaultColor", "#ABCDEF");
    app->setProperty("btnDefaultColor", "#123456");
    app->setProperty("btnHoverColor", "#654321");
    app->setProperty("backPicAddr", "/pics/back.png");
    KelColorScheme custom(0.8);
    // Without an argument the properties are read from the application object during this call, so
    // they have to be set beforehand. fromApplication() above reaches the same source in a single
    // step.
    custom.applyColorScheme();
    QCOMPARE(custom.colorType(), QString("2"));
    QCOMPARE(custom.defaultColor(), QString("#ABCDEF"));
    QCOMPARE(custom.btnDefaultColor(), QString("#123456"));
    QCOMPARE(custom.btnHoverColor(), QString("#654321"));
    QCOMPARE(custom.btnPressedColor(), QString("#654321"));
    QCOMPARE(custom.backPicAddr(), QString("/pics/back.png"));
    QCOMPARE(custom.primaryButtonStyle(), primary("3", "11", "#123456", "#654321", "#654321"));

    for (const char* name : names)
        app->setProperty(name, QVariant());
}

// Creates a QCoreApplication without a GUI: enough for string work, and it supplies the instance
// that applicationProperties() asks for.
QTEST_GUILESS_MAIN(TestKelColorScheme)
#include "tst_kelcolorscheme.moc"
