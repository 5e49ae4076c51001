/*
 * Paints the shadow from a cached image and uses an event filter to notice when that image is out
 * of date. The constructor hooks the window and the background's widget tree. A relevant event
 * empties m_shadow and asks for a repaint, and the next paintEvent() gets a new image through
 * shadow() and computeShadow(). A null m_shadow is the only sign that the image must be computed,
 * so several changes before one paint cost a single computation.
 */
#include "ui/shadowbackdrop.h"

#include <QChildEvent>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

ShadowBackdrop::ShadowBackdrop(QWidget* window, QWidget* background) : QWidget(window), m_pBackground(background)
{
    setObjectName(QStringLiteral("shadowBackdrop"));
    // The backdrop spans the whole window, so mouse events have to pass through it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window->rect());
    lower();
    watch(window);
    watch(background);
}

// Hooks an object and, below the background, its widgets at every depth. For the window it stops
// after the first step: only the window's size matters, and its children include this backdrop
// itself.
void ShadowBackdrop::watch(QObject* object)
{
    object->installEventFilter(this);
    if (object == parent())
        return;
    for (QObject* child : object->children()) {
        if (child->isWidgetType())
            watch(child);
    }
}

bool ShadowBackdrop::eventFilter(QObject* watched, QEvent* event)
{
    // The new geometry leads to resizeEvent(), which drops the old image. The filter returns false
    // throughout, so the watched widgets still get their events.
    if (watched == parent()) {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
    switch (event->type()) {
    case QEvent::ChildAdded:
        // The child may still be under construction here, so nothing beyond isWidgetType() is
        // asked of it.
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType())
            watch(child);
        invalidate();
        break;
    case QEvent::ChildRemoved:
    case QEvent::StyleChange:
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
        invalidate();
        break;
    default:
        break;
    }
    return false;
}

void ShadowBackdrop::invalidate()
{
    // The cache is also empty while computeShadow() runs, so events caused by rendering the
    // background cannot request another repaint from here.
    if (m_shadow.isNull())
        return;
    m_shadow = QImage();
    update();
}

void ShadowBackdrop::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No update() is needed, as Qt repaints a resized widget.
    m_shadow = QImage();
}

QImage ShadowBackdrop::shadow()
{
    if (m_shadow.isNull())
        m_shadow = computeShadow();
    return m_shadow;
}

void ShadowBackdrop::paintEvent(QPaintEvent* event)
{
    const QImage picture = shadow();
    if (picture.isNull())
        return;
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawImage(0, 0, picture);
}

QImage ShadowBackdrop::computeShadow() const
{
    if (!m_pBackground || width() <= 0 || height() <= 0)
        return QImage();
    // The background's outline: its picture's alpha in black.
    QImage outline(m_pBackground->size(), QImage::Format_ARGB32_Premultiplied);
    outline.fill(Qt::transparent);
    // Without DrawWindowBackground, pixels the background does not paint keep alpha 0 and stay out
    // of the outline.
    m_pBackground->render(&outline, QPoint(), QRegion(), QWidget::DrawChildren);
    for (int y = 0; y < outline.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(outline.scanLine(y));
        for (int x = 0; x < outline.width(); ++x)
            line[x] = qRgba(0, 0, 0, qAlpha(line[x]));
    }

    // Qt's own drop shadow of that outline, drawn offscreen: the shadow with the black outline over it.
    QGraphicsScene scene(QRectF(QPointF(0, 0), QSizeF(size())));
    // The scene owns the item and the item owns its effect, so both go when the scene leaves
    // scope.
    auto* item = scene.addPixmap(QPixmap::fromImage(outline));
    // geometry() is relative to the background's parent, so this position is right as long as the
    // background is a direct child of the window.
    item->setPos(m_pBackground->geometry().topLeft());
    auto* effect = new QGraphicsDropShadowEffect;
    effect->setColor(shadowColor());
    effect->setBlurRadius(blurRadius());
    effect->setOffset(shadowOffset());
    item->setGraphicsEffect(effect);
    QImage drawn(size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        // Source and target have the same size, so the scene is drawn 1:1 and its pixels line up
        // with the window's.
        scene.render(&painter, QRectF(drawn.rect()), scene.sceneRect());
    }

    // Take the black outline out again: where the background covers a pixel with alpha a, the effect shows
    // a × black + (1 − a) × shadow; the background is drawn over what is left here with the same alpha, so
    // this keeps the shadow itself, and nothing where the background is opaque.
    const QPoint at = m_pBackground->geometry().topLeft();
    for (int y = 0; y < drawn.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(drawn.scanLine(y));
        const int oy = y - at.y();
        const QRgb* source =
            oy >= 0 && oy < outline.height() ? reinterpret_cast<const QRgb*>(outline.constScanLine(oy)) : nullptr;
        for (int x = 0; x < drawn.width(); ++x) {
            const int ox = x - at.x();
            const int a = source && ox >= 0 && ox < outline.width() ? qAlpha(source[ox]) : 0;
            if (a == 0)
                continue;
            // Handled apart because rest would be 0 and part() divides by it.
            if (a == 255) {
                line[x] = 0;
                continue;
            }
            // With a = 55, rest is 200. A drawn alpha of 155 gives (100 × 255 + 100) / 200 = 128,
            // and a drawn red of 80 gives 102.
            const int rest = 255 - a;
            auto part = [rest](int value) {
                return qBound(0, (value * 255 + rest / 2) / rest, 255);
            };
            const int alpha = part(qMax(0, qAlpha(line[x]) - a));
            // Premultiplied colours may not exceed their alpha, which separate rounding could
            // cause, hence qMin.
            line[x] = qRgba(qMin(part(qRed(line[x])), alpha), qMin(part(qGreen(line[x])), alpha),
                            qMin(part(qBlue(line[x])), alpha), alpha);
        }
    }
    return drawn;
}
