#ifndef TAVIX_KELOTHERSOFTUPDATINGWIDGET_H
#define TAVIX_KELOTHERSOFTUPDATINGWIDGET_H

#include <QDialog>
#include <QPoint>

class QMouseEvent;

// The modal dialog that tells the user another program is being updated and to try again later.
// It has the size and frame of the updater window, one text and one button; it can be dragged.
class KelOtherSoftUpdatingWidget : public QDialog
{
    Q_OBJECT
public:
    KelOtherSoftUpdatingWidget(double scale, QWidget* parent);

public slots:
    void slotClickedCloseBtn();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void buildWidget();

    double m_dScaleFactor;
    bool m_bDragging = false;
    QPoint m_dragOffset;
};

#endif // TAVIX_KELOTHERSOFTUPDATINGWIDGET_H
