#ifndef TAVIX_SHADOWBACKDROP_H
#define TAVIX_SHADOWBACKDROP_H

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QWidget>

// The soft shadow around a frameless window's background, painted by a widget of its own that lies below
// the background and covers the whole window. A graphics effect on the background would repaint the
// background's whole picture over the widgets above it on every partial update (focus, hover, a text),
// and without a compositor those parts stay erased on screen. The shadow is the drop shadow of the
// background's own outline (its picture's alpha, so rounded corners and a transparent part are followed),
// computed once and again only when the background or one of its children changes style, size or visibility.
class ShadowBackdrop : public QWidget
{
    Q_OBJECT
public:
    ShadowBackdrop(QWidget* window, QWidget* background);

    static QColor shadowColor() { return QColor(0xDA, 0xDA, 0xDA); }
    static qreal blurRadius() { return 8; }
    static QPointF shadowOffset() { return QPointF(0, 0); }

    QWidget* background() const { return m_pBackground; }
    // The shadow as it is painted (window size, premultiplied ARGB); computed when needed.
    QImage shadow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void watch(QObject* object);
    void invalidate();
    QImage computeShadow() const;

    QPointer<QWidget> m_pBackground;
    QImage m_shadow;
};

#endif // TAVIX_SHADOWBACKDROP_H
