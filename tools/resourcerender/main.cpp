// Renders every embedded picture to PNG so that it can be looked at. Usage: tavix_render_resources <folder>
//
// For each resource under ":/versionUpdate/images/" it writes
//   <name>.png          the picture as embedded (for an animation: all frames side by side)
//   <name>.preview.png  the picture at the size the window shows it, at scale 0.8, 1 and 2 (rows), on the
//                       grounds it can appear on: blue, green, white and a checkerboard (columns)
// Built on request only: cmake --build build --target tavix_render_resources

#include "ui/tavixresources.h"

#include <QDir>
#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QVector>

#include <cstdio>

namespace {

const char* const kPrefix = ":/versionUpdate/images/";

// The size at scale 1 at which the window shows a picture.
QSize shownSize(const QString& name)
{
    static const QHash<QString, QSize> sizes = {
        {"ID_SEARNING_WAIT.gif", {54, 54}}, {"ID_INTALLING_WAIT.gif", {15, 15}}, {"ID_ERROR.png", {12, 12}},
        {"ID_WARNING.png", {84, 84}},       {"ID_FAIL.png", {84, 84}},           {"ID_SUCCESS.png", {72, 72}},
        {"ID_QUESTION.png", {20, 20}},      {"ID_BACK.png", {532, 252}},         {"ID_BACK_GREEN.png", {532, 252}},
    };
    return sizes.value(name, QSize(24, 24)); // the title-bar glyphs
}

QVector<QImage> frames(const QString& path)
{
    QVector<QImage> result;
    QImageReader reader(path);
    QImage image;
    while (reader.read(&image))
        result.append(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    return result;
}

void paintGround(QPainter& p, const QRect& r, int kind)
{
    switch (kind) {
    case 0:
        p.fillRect(r, QColor("#1890FF"));
        break;
    case 1:
        p.fillRect(r, QColor("#00B266"));
        break;
    case 2:
        p.fillRect(r, Qt::white);
        break;
    default:
        for (int y = r.top(); y <= r.bottom(); y += 8)
            for (int x = r.left(); x <= r.right(); x += 8)
                p.fillRect(QRect(x, y, 8, 8).intersected(r),
                           ((x - r.left()) / 8 + (y - r.top()) / 8) % 2 ? QColor("#BBBBBB") : QColor("#EEEEEE"));
    }
}

bool writeSheets(const QString& name, const QString& folder)
{
    const QVector<QImage> all = frames(kPrefix + name);
    if (all.isEmpty()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(name));
        return false;
    }
    const QSize native = all.first().size();
    QImage strip(native.width() * all.size(), native.height(), QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    {
        QPainter p(&strip);
        for (int i = 0; i < all.size(); ++i)
            p.drawImage(i * native.width(), 0, all[i]);
    }

    // The preview shows the first frame of an animation (all frames are in the strip).
    const double scales[] = {0.8, 1.0, 2.0};
    const QSize base = shownSize(name);
    const int pad = 12;
    const int cellW = static_cast<int>(base.width() * 2.0) + 2 * pad;
    const int cellH = static_cast<int>(base.height() * 2.0) + 2 * pad;
    QImage preview(cellW * 4, cellH * 3, QImage::Format_ARGB32_Premultiplied);
    preview.fill(Qt::white);
    {
        QPainter p(&preview);
        for (int row = 0; row < 3; ++row) {
            const QSize size(static_cast<int>(base.width() * scales[row]),
                             static_cast<int>(base.height() * scales[row]));
            // as a label with scaled contents or a movie with a scaled size shows it
            const QImage shown = all.first().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            for (int col = 0; col < 4; ++col) {
                const QRect cell(col * cellW, row * cellH, cellW, cellH);
                paintGround(p, cell, col);
                p.drawImage(cell.center() - QPoint(size.width() / 2, size.height() / 2), shown);
            }
        }
    }
    const QString stem = folder + "/" + name.section('.', 0, 0);
    return strip.save(stem + ".png", "PNG") && preview.save(stem + ".preview.png", "PNG");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavix_render_resources <folder>\n");
        return 2;
    }
    initTavixResources();
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    bool ok = true;
    const QStringList names = QDir(kPrefix).entryList(QDir::Files, QDir::Name);
    for (const QString& name : names)
        ok = writeSheets(name, folder) && ok;
    std::printf("%d pictures rendered to %s\n", int(names.size()), qPrintable(folder));
    return ok && !names.isEmpty() ? 0 : 1;
}
