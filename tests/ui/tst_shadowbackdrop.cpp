// The shadow of the frameless windows: the same picture Qt's drop-shadow effect on the background gave
// (colour #DADADA, blur 8, offset 0), now painted below the background, and kept in step with it.
#include "ui/framelesswindow.h"
#include "ui/shadowbackdrop.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>

namespace {

// The largest difference of one colour or alpha channel between the two pictures.
int largestDifference(const QImage& first, const QImage& second)
{
    // With premultiplied colours a fully transparent pixel is all zero, so invisible colour
    // differences do not count and faint pixels weigh little.
    const QImage a = first.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = second.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Channel values differ by 255 at most, so 256 for unequal sizes exceeds every tolerance. It
    // also keeps the loop from reading outside the smaller picture.
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)),
                                qAbs(qBlue(p) - qBlue(q)), qAbs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

// A window with a background frame, filled as the update window's (coloured top, white bottom) or plain.
struct Window
{
    // Owns the frames below through Qt's parent and child tree; the raw pointers are only for
    // access and become invalid with the widget.
    QWidget widget;
    QFrame* background = nullptr;
    QFrame* top = nullptr;

    // Builds the same window in two ways: with Qt's own effect as the reference, or through the
    // function under test. Everything after that branch is shared, so a difference between two
    // grabs comes from the shadow or the background setup.
    Window(double scale, const QString& backgroundStyle, const QString& topStyle, bool withEffect)
    {
        // Keeps the area around the background transparent, so that the shadow's alpha survives in
        // the grabbed picture.
        widget.setAttribute(Qt::WA_TranslucentBackground);
        widget.setFixedSize(int(540 * scale), int(380 * scale));
        if (withEffect) {
            background = new QFrame(&widget);
            // Sizes are truncated to whole pixels. At scale 0.8 the window is 432 by 304, the
            // margin 3.2 becomes 3, and the background becomes 425 by 297.
            background->setGeometry(int(4 * scale), int(4 * scale), int(widget.width() - 8 * scale),
                                    int(widget.height() - 8 * scale));
            background->setStyleSheet(backgroundStyle);
            auto* shadow = new QGraphicsDropShadowEffect(background);
            shadow->setOffset(0, 0);
            shadow->setColor(QColor(QStringLiteral("#DADADA")));
            // The radius is not multiplied by the scale, so the reference shadow is equally wide
            // at 0.8 and at 2.0.
            shadow->setBlurRadius(8);
            background->setGraphicsEffect(shadow);
        } else {
            background = FramelessWindow::addShadowedBackground(&widget, scale, backgroundStyle);
        }
        // An empty style leaves the background as a single plain box without the two parts.
        if (!topStyle.isEmpty()) {
            top = new QFrame(background);
            // The parts together fill the background's height: at scale 1.0 it is 372, split into
            // 252 and 120.
            top->setFixedSize(background->width(), int(background->height() - 120 * scale));
            top->setStyleSheet(topStyle);
            auto* bottom = new QFrame(background);
            bottom->setFixedSize(background->width(), int(120 * scale));
            bottom->setStyleSheet(QStringLiteral("QFrame{background-color:#FFFFFF;border-radius:0px;"
                                                 "border-bottom-left-radius:4px;border-bottom-right-radius:4px}"));
            auto* layout = new QVBoxLayout(background);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            layout->addWidget(top);
            layout->addWidget(bottom);
        }
    }
};

// The background paints nothing itself here, so the outline that casts the shadow comes from the
// two parts lying on it.
const char* const kPageBackground = "QFrame{background-color:transparent;border-radius:4px}";
const char* const kBlueTop =
    "QFrame{background-color:#1890FF;border-radius:0px; border-top-left-radius:4px;border-top-right-radius:4px}";
// A banner without a picture: the top part is transparent and the shadow follows the white part only.
const char* const kEmptyBannerTop =
    "QFrame{border-image:url();border-radius:0px; border-top-left-radius:4px;border-top-right-radius:4px}";

} // namespace

class TestShadowBackdrop : public QObject
{
    Q_OBJECT

private slots:
    void sameLookAsTheEffect_data();
    void sameLookAsTheEffect();
    void followsAStyleChange();
    void staysBelowAndLetsTheMouseThrough();
};

void TestShadowBackdrop::sameLookAsTheEffect_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("backgroundStyle");
    QTest::addColumn<QString>("topStyle");
    // Three scales with three looks each give nine rows; 0.8 also covers sizes that do not come
    // out as whole pixels.
    for (double scale : {0.8, 1.0, 2.0}) {
        QTest::addRow("update window, scale %g", scale) << scale << kPageBackground << kBlueTop;
        QTest::addRow("empty banner, scale %g", scale) << scale << kPageBackground << kEmptyBannerTop;
        QTest::addRow("white box, scale %g", scale)
            << scale << "QFrame{background-color:#ffffff;border-radius:2px}" << QString();
    }
}

void TestShadowBackdrop::sameLookAsTheEffect()
{
    QFETCH(double, scale);
    QFETCH(QString, backgroundStyle);
    QFETCH(QString, topStyle);
    Window withEffect(scale, backgroundStyle, topStyle, true);
    Window withBackdrop(scale, backgroundStyle, topStyle, false);
    withEffect.widget.show();
    withBackdrop.widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&withBackdrop.widget));
    const QImage expected = withEffect.widget.grab().toImage();
    const QImage drawn = withBackdrop.widget.grab().toImage();
    // The shadow is really there: a pixel just outside the background is neither empty nor opaque.
    const QPoint outside =
        withBackdrop.background->geometry().bottomLeft() + QPoint(withBackdrop.background->width() / 2, 2);
    // QRect's bottom is the last row inside the rectangle, so adding 2 lands on the second row
    // below it. A background ending at row 375 is sampled at row 377. Without this check, two
    // pictures that both lack a shadow would compare as equal.
    QVERIFY(qAlpha(drawn.pixel(outside)) > 0);
    QVERIFY(qAlpha(drawn.pixel(outside)) < 255);
    // Each channel may be off by up to 2 of 255, which leaves room for rounding but not for a
    // shifted or differently coloured shadow.
    QVERIFY2(largestDifference(expected, drawn) <= 2, qPrintable(QString::number(largestDifference(expected, drawn))));
}

void TestShadowBackdrop::followsAStyleChange()
{
    Window window(1.0, kPageBackground, kBlueTop, false);
    window.widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
    auto* backdrop = window.widget.findChild<ShadowBackdrop*>();
    QVERIFY(backdrop);
    // Taken before the style changes, to prove afterwards that the shadow was drawn anew.
    const QImage before = backdrop->shadow();
    window.top->setStyleSheet(kEmptyBannerTop);
    // Lets the pending events of the style change run before the shadow is read again.
    QApplication::processEvents();
    const QImage after = backdrop->shadow();
    QVERIFY(before != after);

    // The reference has the new style from the start. Matching it shows that nothing of the
    // earlier shadow is left, which the inequality above alone would not tell.
    Window reference(1.0, kPageBackground, kEmptyBannerTop, true);
    reference.widget.show();
    QVERIFY(largestDifference(reference.widget.grab().toImage(), window.widget.grab().toImage()) <= 2);
}

void TestShadowBackdrop::staysBelowAndLetsTheMouseThrough()
{
    QWidget window;
    window.resize(200, 100);
    auto* background = FramelessWindow::addShadowedBackground(&window, 1.0, kPageBackground);
    // Created after the background, so it must end up above it; the order of creation matters for
    // the checks below.
    auto* above = new QFrame(&window);
    above->setGeometry(20, 20, 40, 40);
    auto* backdrop = window.findChild<ShadowBackdrop*>();
    QVERIFY(backdrop);
    // Qt stacks sibling widgets in the order of the children list, the first one lowest. Index 0
    // therefore means the backdrop lies under everything else in the window.
    QCOMPARE(window.children().indexOf(backdrop), 0);
    QVERIFY(window.children().indexOf(background) < window.children().indexOf(above));
    QVERIFY(backdrop->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(backdrop->focusPolicy(), Qt::NoFocus);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.resize(300, 150);
    // Retries while events are processed, since the backdrop may follow the window's new size only
    // after the resize has been delivered.
    QTRY_COMPARE(backdrop->geometry(), QRect(0, 0, 300, 150));
    // The point lies right of the other frame, which ends at x 59, and inside the backdrop as
    // well. Finding the background shows that the backdrop does not catch the mouse.
    QCOMPARE(window.childAt(100, 8), background);
}

// Widgets are created and shown, so a full QApplication is needed.
QTEST_MAIN(TestShadowBackdrop)
#include "tst_shadowbackdrop.moc"
