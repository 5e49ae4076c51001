/*
 * Draws a ring around the focused button by moving an overlay widget. The application's
 * focusChanged signal picks the target through follow(), an event filter on that button reports
 * its moves, resizes and visibility, and both lead to place(), which shows or hides the ring.
 */
#include "kelfocusmark.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace {

// Gap between the button and the ring, and the ring's width.
const int kGap = 2;
const int kWidth = 2;

} // namespace

KelFocusMark::KelFocusMark(QWidget* window, QWidget* area, const QColor& color)
    : QWidget(window), m_pArea(area), m_color(color)
{
    setObjectName(QStringLiteral("focusMark"));
    // The overlay covers the button, so clicks have to pass through it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
}

void KelFocusMark::follow(QWidget* focused)
{
    auto* button = qobject_cast<QAbstractButton*>(focused);
    // A button outside the area counts as no target, which hides the ring.
    if (button && !m_pArea->isAncestorOf(button))
        button = nullptr;
    if (m_target == button)
        return;
    // The old button's filter goes first, so that only the current target is watched.
    if (m_target)
        m_target->removeEventFilter(this);
    m_target = button;
    if (m_target)
        m_target->installEventFilter(this);
    place();
}

void KelFocusMark::place()
{
    if (!m_target || !m_target->isVisible() || !m_target->hasFocus()) {
        hide();
        return;
    }
    // The margin is 4: an 88 × 32 button at (10, 10) gets a 96 × 40 overlay at (6, 6).
    const int margin = kGap + kWidth;
    const QPoint topLeft = m_target->mapTo(parentWidget(), QPoint(0, 0));
    setGeometry(QRect(topLeft, m_target->size()).adjusted(-margin, -margin, margin, margin));
    raise();
    show();
    update();
}

bool KelFocusMark::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            place();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void KelFocusMark::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, kWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so half its width is taken off to keep it inside the
    // widget.
    const qreal half = kWidth / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 4, 4);
}
