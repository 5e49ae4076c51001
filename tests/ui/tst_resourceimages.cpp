/*
 * Checks the pictures built into the program's resources. The init step makes the resources
 * available, one test compares the directory listing with a fixed list of names, and the
 * table-driven tests then open the pictures by name. One of them decodes frame by frame for
 * format, size, motion and centring, while the others sample single pixels or colour sums of a
 * loaded picture. The small helpers above the test class work on straight, non-premultiplied
 * alpha, so a half-transparent white pixel still reads as white.
 */
#include "ui/tavixresources.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QtTest>

#include <cmath>

namespace {

// The trailing slash matters: file names are appended directly, and the same string also serves as
// the directory to list.
const QString kPrefix = ":/versionUpdate/images/";

// The conversion gives every caller the same pixel layout with colour and alpha kept apart,
// whatever format the file was stored in. A name that cannot be loaded yields a null image, with
// width and height 0.
QImage load(const QString& name)
{
    return QImage(kPrefix + name).convertToFormat(QImage::Format_ARGB32);
}

// Alpha-weighted centre of the picture's ink.
QPointF inkCentre(const QImage& image)
{
    // Running totals of the alpha, and of x and y weighted by alpha. Faint edge pixels therefore
    // pull the centre less than solid ones.
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const double a = qAlpha(image.pixel(x, y));
            sum += a;
            // The half moves the sample from a pixel's left edge to its middle. A solid row of 48
            // pixels then averages exactly 24, which is 48 / 2, instead of 23.5.
            sx += a * (x + 0.5);
            sy += a * (y + 0.5);
        }
    }
    // Without any ink there is nothing to divide by. The point (-1, -1) lies outside the picture,
    // so a centring check on it fails instead of passing by chance.
    return sum > 0 ? QPointF(sx / sum, sy / sum) : QPointF(-1, -1);
}

// Returns 0 both for a fully transparent picture and for a null one, whose loops do not run.
int maxAlpha(const QImage& image)
{
    int best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = qMax(best, qAlpha(image.pixel(x, y)));
    return best;
}

// The colour of the fully covered pixels (all of them must agree).
QRgb solidColour(const QImage& image, bool* uniform)
{
    QRgb colour = 0;
    bool seen = false;
    *uniform = true;
    // The strongest alpha found counts as full coverage, not 255, because some glyphs are drawn
    // translucent throughout. With a top alpha of 102, softer edge pixels of alpha 60 are skipped
    // and only those at 102 are compared.
    const int top = maxAlpha(image);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            if (qAlpha(px) != top)
                continue;
            if (!seen) {
                // The alpha byte is masked off so that only the colour is compared. The first
                // fully covered pixel sets the reference, and a later one that differs clears the
                // flag without changing the returned colour.
                colour = px & 0xFFFFFF;
                seen = true;
            } else if ((px & 0xFFFFFF) != colour) {
                *uniform = false;
            }
        }
    }
    return colour;
}

} // namespace

// Qt Test calls a slot ending in _data first to fill the table, then runs the slot of the same
// base name once per row. Column names and types there must match the QFETCH lines.
class TestResourceImages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyImageListed();
    void images_data();
    void images();
    void glyphs_data();
    void glyphs();
    void pictograms_data();
    void pictograms();
    void banners();
};

void TestResourceImages::initTestCase()
{
    // Runs once before the other slots, which all read paths under the resource prefix.
    initTavixResources();
}

void TestResourceImages::everyImageListed()
{
    const QStringList expected = {
        "ID_BACK.png",           "ID_BACK_GREEN.png",     "ID_CLOSE.png",       "ID_CLOSE_DARK.png",
        "ID_CLOSE_ENABLE.png",   "ID_CLOSE_HOVER.png",    "ID_CLOSE_PRESS.png", "ID_ERROR.png",
        "ID_FAIL.png",           "ID_INTALLING_WAIT.gif", "ID_MIN.png",         "ID_MIN_DARK.png",
        "ID_MIN_DARK_HOVER.png", "ID_MIN_DARK_PRESS.png", "ID_MIN_HOVER.png",   "ID_MIN_PRESS.png",
        "ID_QUESTION.png",       "ID_SEARNING_WAIT.gif",  "ID_SUCCESS.png",     "ID_WARNING.png",
    };
    // The whole lists are compared, so an extra file fails as surely as a missing one. The
    // expected names must stay in sorted order, where a dot comes before an underscore: ID_MIN.png
    // precedes ID_MIN_DARK.png.
    QCOMPARE(QDir(kPrefix).entryList(QDir::Files, QDir::Name), expected);
}

void TestResourceImages::images_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("animated");
    // False for the pictures whose ink need not balance around the middle, such as the spinner and
    // the banners.
    QTest::addColumn<bool>("centred");

    QTest::newRow("search animation") << "ID_SEARNING_WAIT.gif" << QSize(122, 122) << true << true;
    QTest::newRow("spinner") << "ID_INTALLING_WAIT.gif" << QSize(30, 30) << true << false;
    QTest::newRow("error") << "ID_ERROR.png" << QSize(28, 28) << false << true;
    QTest::newRow("warning") << "ID_WARNING.png" << QSize(168, 168) << false << true;
    QTest::newRow("fail") << "ID_FAIL.png" << QSize(168, 168) << false << true;
    QTest::newRow("success") << "ID_SUCCESS.png" << QSize(168, 168) << false << true;
    QTest::newRow("question") << "ID_QUESTION.png" << QSize(44, 44) << false << true;
    QTest::newRow("green banner") << "ID_BACK_GREEN.png" << QSize(1080, 520) << false << false;
    QTest::newRow("blue banner") << "ID_BACK.png" << QSize(1080, 520) << false << false;
    for (const char* glyph :
         {"ID_MIN", "ID_MIN_HOVER", "ID_MIN_PRESS", "ID_MIN_DARK", "ID_MIN_DARK_HOVER", "ID_MIN_DARK_PRESS", "ID_CLOSE",
          "ID_CLOSE_HOVER", "ID_CLOSE_PRESS", "ID_CLOSE_DARK", "ID_CLOSE_ENABLE"})
        QTest::addRow("%s", glyph) << QString(glyph) + ".png" << QSize(48, 48) << false << true;
}

void TestResourceImages::images()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(bool, animated);
    QFETCH(bool, centred);

    // A reader is used rather than a plain load because it exposes the format and gives the frames
    // one at a time.
    QImageReader reader(kPrefix + name);
    QVERIFY2(reader.canRead(), qPrintable(reader.errorString()));
    QCOMPARE(reader.format(), name.endsWith(".gif") ? QByteArray("gif") : QByteArray("png"));
    QCOMPARE(reader.supportsAnimation(), animated);
    int frames = 0;
    int changes = 0;
    QImage frame;
    QImage previous;
    // Reading ends when no further frame can be decoded. A still picture passes through once, an
    // animation once per frame.
    while (reader.read(&frame)) {
        // The first frame has no predecessor and is not counted, so 8 frames can give at most 7
        // changes.
        if (!previous.isNull() && frame != previous)
            ++changes;
        previous = frame;
        QCOMPARE(frame.size(), size);
        const QImage argb = frame.convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(maxAlpha(argb) > 0, "empty frame");
        if (centred && !animated) {
            const QPointF c = inkCentre(argb);
            // The ink centre must lie less than one pixel from the geometric centre on each axis.
            // For a width of 168 that means strictly between 83 and 85.
            QVERIFY2(std::abs(c.x() - size.width() / 2.0) < 1.0 && std::abs(c.y() - size.height() / 2.0) < 1.0,
                     qPrintable(QString("ink centre %1,%2").arg(c.x()).arg(c.y())));
        }
        ++frames;
    }
    // If the very first read fails, none of the checks inside the loop has run; this line turns
    // that into a failure.
    QVERIFY(frames >= 1);
    if (animated) {
        QVERIFY2(frames >= 8, qPrintable(QString::number(frames)));
        QCOMPARE(changes, frames - 1); // every frame moves on
    } else
        QCOMPARE(frames, 1);
}

void TestResourceImages::glyphs_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("colour");
    // Fraction of full alpha expected at the glyph's centre.
    QTest::addColumn<double>("opacity");
    // Colour of the filled square behind the glyph, or empty when the glyph stands on a
    // transparent ground.
    QTest::addColumn<QString>("square");

    QTest::newRow("min") << "ID_MIN.png"
                         << "#ffffff" << 1.0 << "";
    QTest::newRow("min hover") << "ID_MIN_HOVER.png"
                               << "#ffffff" << 0.80 << "";
    QTest::newRow("min press") << "ID_MIN_PRESS.png"
                               << "#ffffff" << 0.60 << "";
    QTest::newRow("min dark") << "ID_MIN_DARK.png"
                              << "#000000" << 0.40 << "";
    QTest::newRow("min dark hover") << "ID_MIN_DARK_HOVER.png"
                                    << "#000000" << 0.36 << "";
    QTest::newRow("min dark press") << "ID_MIN_DARK_PRESS.png"
                                    << "#000000" << 0.45 << "";
    QTest::newRow("close") << "ID_CLOSE.png"
                           << "#ffffff" << 1.0 << "";
    QTest::newRow("close dark") << "ID_CLOSE_DARK.png"
                                << "#000000" << 0.40 << "";
    QTest::newRow("close disabled") << "ID_CLOSE_ENABLE.png"
                                    << "#cccccc" << 1.0 << "";
    QTest::newRow("close hover") << "ID_CLOSE_HOVER.png"
                                 << "#ffffff" << 1.0 << "#e67768";
    QTest::newRow("close press") << "ID_CLOSE_PRESS.png"
                                 << "#ffffff" << 1.0 << "#e67768";
}

void TestResourceImages::glyphs()
{
    QFETCH(QString, name);
    QFETCH(QString, colour);
    QFETCH(double, opacity);
    QFETCH(QString, square);

    const QImage image = load(name);
    const QRgb centre = image.pixel(24, 24); // the middle of the bar and the crossing of the cross
    QCOMPARE(QColor(qRed(centre), qGreen(centre), qBlue(centre)).name(), colour);
    // Alpha is a whole number while the product often is not, hence the tolerance of one. An
    // opacity of 0.36 gives 91.8, so 91 and 92 pass and 93 does not.
    QVERIFY2(std::abs(qAlpha(centre) - opacity * 255) <= 1.0, qPrintable(QString::number(qAlpha(centre))));
    // Without a square, the centre must be as opaque as anything in the picture, and all pixels of
    // that alpha must share the glyph's colour.
    if (square.isEmpty()) {
        QCOMPARE(maxAlpha(image), qAlpha(centre));
        bool uniform = false;
        QCOMPARE(QColor(solidColour(image, &uniform)).name(), colour);
        QVERIFY(uniform);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    } else {
        // The four extreme corners of the 48 by 48 picture plus a point above the cross. All must
        // be opaque, so a square with rounded corners would fail.
        for (const QPoint corner : {QPoint(0, 0), QPoint(47, 0), QPoint(0, 47), QPoint(47, 47), QPoint(24, 6)}) {
            const QRgb px = image.pixel(corner);
            QCOMPARE(qAlpha(px), 255);
            QCOMPARE(QColor(px).name(), square);
        }
    }
}

void TestResourceImages::pictograms_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QPoint>("sample"); // a pixel of the pictogram's own colour

    // Offsets are taken from the middle of the 168 pixel picture: 84 - 40 = 44 samples a point 40
    // pixels left of the centre.
    QTest::newRow("warning") << "ID_WARNING.png"
                             << "#ffffff" << QPoint(84 - 40, 84);
    QTest::newRow("fail") << "ID_FAIL.png"
                          << "#ffffff" << QPoint(84, 84 - 40);
    QTest::newRow("success") << "ID_SUCCESS.png"
                             << "#ffffff" << QPoint(84, 84 - 40);
    QTest::newRow("error") << "ID_ERROR.png"
                           << "#ff5f66" << QPoint(14, 3);
    QTest::newRow("question") << "ID_QUESTION.png"
                              << "#faad14" << QPoint(4, 22);
}

void TestResourceImages::pictograms()
{
    QFETCH(QString, name);
    QFETCH(QString, colour);
    QFETCH(QPoint, sample);

    const QImage image = load(name);
    const QRgb px = image.pixel(sample);
    QCOMPARE(qAlpha(px), 255);
    QCOMPARE(QColor(px).name(), colour);
    // round pictures: the corners are clear
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0);
}

void TestResourceImages::banners()
{
    // Average colour: the green banner is green, the blue one blue, and both are fully opaque.
    auto average = [](const QImage& image, bool* opaque) {
        // These stay plain sums. Both sides of the later comparisons would be divided by the same
        // pixel count, so the ratios are those of the averages.
        double r = 0, g = 0, b = 0;
        *opaque = true;
        // Every fourth pixel in both directions is enough for a colour balance: 1080 by 520 gives
        // 270 * 130 = 35100 samples.
        for (int y = 0; y < image.height(); y += 4) {
            for (int x = 0; x < image.width(); x += 4) {
                const QRgb px = image.pixel(x, y);
                *opaque = *opaque && qAlpha(px) == 255;
                r += qRed(px);
                g += qGreen(px);
                b += qBlue(px);
            }
        }
        return QVector<double>{r, g, b};
    };
    bool opaque = false;
    const QVector<double> green = average(load("ID_BACK_GREEN.png"), &opaque);
    QVERIFY(opaque);
    // Indices 0, 1 and 2 are red, green and blue. A picture that failed to load leaves all sums at
    // 0 and the opaque flag true, and is caught here because 0 > 0 is false.
    QVERIFY(green[1] > green[0] * 1.5 && green[1] > green[2] * 1.3);
    const QVector<double> blue = average(load("ID_BACK.png"), &opaque);
    QVERIFY(opaque);
    QVERIFY(blue[2] > blue[0] * 1.5 && blue[2] > blue[1] * 1.2);
}

// A core application is enough because the tests use QImage and never QPixmap or a widget.
QTEST_GUILESS_MAIN(TestResourceImages)
#include "tst_resourceimages.moc"
