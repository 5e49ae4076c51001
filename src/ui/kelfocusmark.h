#ifndef TAVIX_KELFOCUSMARK_H
#define TAVIX_KELFOCUSMARK_H

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QWidget>

// The keyboard focus mark of a frameless window: a ring in the colour scheme's colour around the button that
// has the keyboard focus, drawn a little outside it so that it shows on filled and white buttons alike. It
// follows the focus among the buttons inside `area` and hides when the focus is anywhere else.
class KelFocusMark : public QWidget
{
    Q_OBJECT
public:
    KelFocusMark(QWidget* window, QWidget* area, const QColor& color);

    QColor color() const { return m_color; }
    // The button the mark is drawn around, or null.
    QAbstractButton* target() const { return m_target; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QWidget* focused);
    void place();

    QWidget* m_pArea;
    QColor m_color;
    QPointer<QAbstractButton> m_target;
};

#endif // TAVIX_KELFOCUSMARK_H
