// Draws the updater's pictures: the title-bar glyphs, the pictograms, the two banners and the frames of the
// two animations. Usage: tavix_imagegen <image folder> <frame folder>
//
// Every picture is drawn as vectors on a square (or banner) canvas with anti-aliasing; strokes are given in
// pixels of the final picture so that the families match: the 48 px glyphs use 3 px strokes (1.5 px on a
// 24 px button), the 168 px pictograms 12 px strokes (6 px at the 84 px they are shown at).

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include <cstdio>

namespace {

QString g_imageDir;
QString g_frameDir;
bool g_ok = true;

QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void save(const QImage& image, const QString& path)
{
    if (!image.convertToFormat(QImage::Format_ARGB32).save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        g_ok = false;
    }
}

void saveImage(const QImage& image, const QString& name)
{
    save(image, g_imageDir + "/" + name);
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(alpha);
    return c;
}

QPen roundPen(const QColor& c, double width)
{
    QPen pen(c, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// ---- title-bar glyphs (48 x 48) -------------------------------------------------------------------------

const int kGlyph = 48;
const double kGlyphStroke = 3.0;
const double kGlyphHalf = 8.0; // half the span of the minus bar and of each cross arm

// A glyph is drawn in its opaque colour and then takes its opacity as a whole, so that strokes that
// cross (the two arms of a cross) do not darken where they overlap.
void applyOpacity(QImage& image, double opacity)
{
    if (opacity >= 1.0)
        return;
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.fillRect(image.rect(), withAlpha(Qt::black, opacity));
}

QImage minusGlyph(const QColor& c)
{
    QImage image = canvas(kGlyph, kGlyph);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(roundPen(withAlpha(c, 1.0), kGlyphStroke));
        const double mid = kGlyph / 2.0;
        p.drawLine(QPointF(mid - kGlyphHalf, mid), QPointF(mid + kGlyphHalf, mid));
    }
    applyOpacity(image, c.alphaF());
    return image;
}

QImage crossGlyph(const QColor& c, const QColor& square = QColor())
{
    QImage image = canvas(kGlyph, kGlyph);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        if (square.isValid())
            p.fillRect(image.rect(), square);
        p.setPen(roundPen(withAlpha(c, 1.0), kGlyphStroke));
        const double mid = kGlyph / 2.0;
        const double d = kGlyphHalf * 0.92; // the diagonal arms look as long as the minus bar
        p.drawLine(QPointF(mid - d, mid - d), QPointF(mid + d, mid + d));
        p.drawLine(QPointF(mid - d, mid + d), QPointF(mid + d, mid - d));
    }
    applyOpacity(image, c.alphaF());
    return image;
}

void drawGlyphs()
{
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    saveImage(minusGlyph(white), "ID_MIN.png");
    saveImage(minusGlyph(withAlpha(white, 0.80)), "ID_MIN_HOVER.png");
    saveImage(minusGlyph(withAlpha(white, 0.60)), "ID_MIN_PRESS.png");
    saveImage(minusGlyph(withAlpha(black, 0.40)), "ID_MIN_DARK.png");
    saveImage(minusGlyph(withAlpha(black, 0.36)), "ID_MIN_DARK_HOVER.png");
    saveImage(minusGlyph(withAlpha(black, 0.45)), "ID_MIN_DARK_PRESS.png");
    saveImage(crossGlyph(white), "ID_CLOSE.png");
    saveImage(crossGlyph(white, QColor("#E67768")), "ID_CLOSE_HOVER.png");
    saveImage(crossGlyph(white, QColor("#E67768")), "ID_CLOSE_PRESS.png");
    saveImage(crossGlyph(withAlpha(black, 0.40)), "ID_CLOSE_DARK.png");
    saveImage(crossGlyph(QColor("#CCCCCC")), "ID_CLOSE_ENABLE.png");
}

// ---- pictograms ---------------------------------------------------------------------------------------

// A white disc with a soft halo; the sign is cut out of the disc so the colour behind the picture shows
// through it, whatever the colour scheme.
enum class Sign
{
    Warning,
    Fail,
    Success
};

QImage pictogram(Sign sign)
{
    const int size = 168;
    const double c = size / 2.0;
    const double stroke = 12.0;
    QImage image = canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    // halo: a faint outer ring and a brighter inner one
    p.setBrush(withAlpha(Qt::white, 0.14));
    p.drawEllipse(QPointF(c, c), 82, 82);
    p.setBrush(withAlpha(Qt::white, 0.22));
    p.drawEllipse(QPointF(c, c), 72, 72);
    // the disc
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(c, c), 60, 60);

    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(roundPen(Qt::black, stroke));
    p.setBrush(Qt::NoBrush);
    switch (sign) {
    case Sign::Warning:
        p.drawLine(QPointF(c, c - 30), QPointF(c, c + 8));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(c, c + 28), stroke * 0.62, stroke * 0.62);
        break;
    case Sign::Fail: {
        const double d = 22;
        p.drawLine(QPointF(c - d, c - d), QPointF(c + d, c + d));
        p.drawLine(QPointF(c - d, c + d), QPointF(c + d, c - d));
        break;
    }
    case Sign::Success: {
        QPainterPath tick;
        tick.moveTo(c - 28, c + 1);
        tick.lineTo(c - 8, c + 21);
        tick.lineTo(c + 29, c - 18);
        p.drawPath(tick);
        break;
    }
    }
    return image;
}

// A filled round badge with a white sign, for small notices on white ground.
QImage errorMark()
{
    const int size = 28;
    const double c = size / 2.0;
    QImage image = canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#FF5F66"));
    p.drawEllipse(QPointF(c, c), 13.5, 13.5);
    p.setPen(roundPen(Qt::white, 2.6));
    const double d = 4.6;
    p.drawLine(QPointF(c - d, c - d), QPointF(c + d, c + d));
    p.drawLine(QPointF(c - d, c + d), QPointF(c + d, c - d));
    return image;
}

QImage questionMark()
{
    const int size = 44;
    const double c = size / 2.0;
    QImage image = canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#FAAD14"));
    p.drawEllipse(QPointF(c, c), 21.5, 21.5);

    const double stroke = 4.2;
    p.setPen(roundPen(Qt::white, stroke));
    p.setBrush(Qt::NoBrush);
    QPainterPath hook;
    // the bow of the question mark: an arc from the left over the top, then down into the stem
    const QRectF bow(c - 7.5, c - 14.0, 15.0, 14.0);
    hook.arcMoveTo(bow, 160);
    hook.arcTo(bow, 160, -230);
    hook.quadTo(QPointF(c, c + 1.0), QPointF(c, c + 4.5));
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(c, c + 11.5), stroke * 0.62, stroke * 0.62);
    return image;
}

void drawPictograms()
{
    saveImage(pictogram(Sign::Warning), "ID_WARNING.png");
    saveImage(pictogram(Sign::Fail), "ID_FAIL.png");
    saveImage(pictogram(Sign::Success), "ID_SUCCESS.png");
    saveImage(errorMark(), "ID_ERROR.png");
    saveImage(questionMark(), "ID_QUESTION.png");
}

// ---- banners (1080 x 520) -----------------------------------------------------------------------------

// A calm gradient with soft light shapes towards the edges and gentle waves at the bottom, so that the
// white texts and pictograms in the middle stay readable.
QImage banner(const QColor& light, const QColor& base, const QColor& deep)
{
    const int w = 1080, h = 520;
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient ground(0, 0, w, h);
    ground.setColorAt(0.0, light);
    ground.setColorAt(0.55, base);
    ground.setColorAt(1.0, deep);
    p.fillRect(image.rect(), ground);

    p.setPen(Qt::NoPen);
    auto glow = [&](QPointF centre, double radius, double alpha) {
        QRadialGradient g(centre, radius);
        g.setColorAt(0.0, withAlpha(Qt::white, alpha));
        g.setColorAt(1.0, withAlpha(Qt::white, 0.0));
        p.setBrush(g);
        p.drawEllipse(centre, radius, radius);
    };
    glow(QPointF(120, 40), 360, 0.22);
    glow(QPointF(980, 120), 300, 0.14);

    // rings in the corners
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(Qt::white, 0.10), 2.0));
    for (int i = 0; i < 3; ++i) {
        const double r = 110 + i * 46;
        p.drawEllipse(QPointF(1010, 30), r, r);
    }
    p.setPen(QPen(withAlpha(Qt::white, 0.08), 2.0));
    for (int i = 0; i < 2; ++i) {
        const double r = 70 + i * 40;
        p.drawEllipse(QPointF(40, 460), r, r);
    }

    // a dotted field on the left and the right
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(Qt::white, 0.16));
    for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 6; ++col) {
            p.drawEllipse(QPointF(64 + col * 22, 150 + row * 22), 2.2, 2.2);
            p.drawEllipse(QPointF(w - 64 - col * 22, 300 + row * 22), 2.2, 2.2);
        }
    }

    // waves along the bottom
    auto wave = [&](double baseY, double amplitude, double phase, double alpha) {
        QPainterPath path;
        path.moveTo(0, h);
        for (int x = 0; x <= w; x += 6)
            path.lineTo(x, baseY + amplitude * std::sin(x / double(w) * 2 * M_PI * 1.2 + phase));
        path.lineTo(w, h);
        path.closeSubpath();
        p.setBrush(withAlpha(Qt::white, alpha));
        p.drawPath(path);
    };
    wave(430, 22, 0.0, 0.07);
    wave(455, 18, 1.9, 0.08);
    wave(480, 14, 3.6, 0.10);

    // small rising arrows, the update motif, near the upper right
    p.setPen(roundPen(withAlpha(Qt::white, 0.22), 5.0));
    auto arrow = [&](QPointF tip, double size) {
        p.drawLine(tip, tip + QPointF(0, size * 2.2));
        p.drawLine(tip, tip + QPointF(-size * 0.8, size * 0.8));
        p.drawLine(tip, tip + QPointF(size * 0.8, size * 0.8));
    };
    arrow(QPointF(900, 210), 18);
    p.setPen(roundPen(withAlpha(Qt::white, 0.14), 4.0));
    arrow(QPointF(950, 250), 12);
    arrow(QPointF(160, 330), 12);
    return image;
}

void drawBanners()
{
    saveImage(banner(QColor("#4DC489"), QColor("#00B266"), QColor("#00945A")), "ID_BACK_GREEN.png");
    saveImage(banner(QColor("#52ACFF"), QColor("#1890FF"), QColor("#0D6FD6")), "ID_BACK.png");
}

// ---- animation frames ---------------------------------------------------------------------------------

// GIF keeps one bit of transparency. A frame shown on a known ground is blended onto that ground where it
// has any cover (so its anti-aliased edges stay smooth); a frame for any ground keeps its colour where it is
// at least half covered.
QImage binaryAlpha(const QImage& frame, const QColor& ground)
{
    QImage in = frame.convertToFormat(QImage::Format_ARGB32);
    QImage out(in.size(), QImage::Format_ARGB32);
    for (int y = 0; y < in.height(); ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(in.constScanLine(y));
        QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < in.width(); ++x) {
            const int a = qAlpha(src[x]);
            if (ground.isValid()) {
                if (a == 0) {
                    dst[x] = qRgba(0, 0, 0, 0);
                } else {
                    auto mix = [&](int s, int g) {
                        return (s * a + g * (255 - a) + 127) / 255;
                    };
                    dst[x] = qRgb(mix(qRed(src[x]), ground.red()), mix(qGreen(src[x]), ground.green()),
                                  mix(qBlue(src[x]), ground.blue()));
                }
            } else {
                dst[x] = a >= 128 ? qRgb(qRed(src[x]), qGreen(src[x]), qBlue(src[x])) : qRgba(0, 0, 0, 0);
            }
        }
    }
    return out;
}

void saveFrame(const QImage& frame, const QString& name, int index)
{
    save(frame, QString("%1/%2_%3.png").arg(g_frameDir, name).arg(index, 2, 10, QChar('0')));
}

// The search animation: a magnifying glass that circles slowly while a trail of dots runs around it.
// White, for the coloured upper part of the window.
void drawSearchFrames()
{
    const int size = 122;
    const int frames = 24;
    const double c = size / 2.0;
    for (int f = 0; f < frames; ++f) {
        const double t = f / double(frames);
        QImage image = canvas(size, size);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);

        // trail of dots on the outer orbit, head first, shrinking towards the tail
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        const int dots = 8;
        const double orbit = 50;
        for (int i = 0; i < dots; ++i) {
            const double angle = 2 * M_PI * t - i * (2 * M_PI / 12.0) - M_PI / 2;
            const double r = 5.6 - i * 0.45;
            p.drawEllipse(QPointF(c + orbit * std::cos(angle), c + orbit * std::sin(angle)), r, r);
        }

        // the glass moves on a small circle, keeping its direction
        const double a = 2 * M_PI * t;
        const QPointF lens(c - 5 + 7 * std::cos(a), c - 5 + 7 * std::sin(a));
        p.setBrush(Qt::NoBrush);
        p.setPen(roundPen(Qt::white, 7.5));
        p.drawEllipse(lens, 18.0, 18.0);
        const QPointF dir(std::cos(M_PI / 4), std::sin(M_PI / 4));
        p.setPen(roundPen(Qt::white, 9.5));
        p.drawLine(lens + dir * 24.5, lens + dir * 35.0);
        // a glint inside the lens
        p.setPen(roundPen(Qt::white, 3.5));
        QRectF glint(lens.x() - 10.5, lens.y() - 10.5, 21, 21);
        p.drawArc(glint, 100 * 16, 70 * 16);
        p.end();
        saveFrame(binaryAlpha(image, QColor()), "ID_SEARNING_WAIT", f);
    }
}

// The spinner: a grey arc that turns on a light track. Drawn on the white lower part of the window.
void drawSpinnerFrames()
{
    const int size = 30;
    const int frames = 12;
    const double c = size / 2.0;
    for (int f = 0; f < frames; ++f) {
        QImage image = canvas(size, size);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const double stroke = 3.6;
        const double r = 11.0;
        const QRectF ring(c - r, c - r, 2 * r, 2 * r);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor("#E6E6E6"), stroke));
        p.drawEllipse(ring);
        p.setPen(roundPen(QColor("#808080"), stroke));
        const int start = 90 * 16 - f * (360 * 16 / frames);
        p.drawArc(ring, start, -120 * 16);
        p.end();
        saveFrame(binaryAlpha(image, Qt::white), "ID_INTALLING_WAIT", f);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: tavix_imagegen <image folder> <frame folder>\n");
        return 2;
    }
    g_imageDir = QString::fromLocal8Bit(argv[1]);
    g_frameDir = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(g_imageDir);
    QDir().mkpath(g_frameDir);

    drawGlyphs();
    drawPictograms();
    drawBanners();
    drawSearchFrames();
    drawSpinnerFrames();
    return g_ok ? 0 : 1;
}
