#ifndef TAVIX_KELSTOPDOWNLOADWIDGET_H
#define TAVIX_KELSTOPDOWNLOADWIDGET_H

#include <QString>
#include <QWidget>

class QFrame;
class QKeyEvent;

// The small frameless box that asks whether a running main-package download should be stopped.
// It only reports the answer: stopDownload() when the user confirms, stopCancel() when the user declines.
class KelStopDownloadWidget : public QWidget
{
    Q_OBJECT
public:
    KelStopDownloadWidget(QString okStyle, QString cancelStyle, double scale, QWidget* parent);

signals:
    void stopDownload();
    void stopCancel();

public slots:
    void slotClickedOK(bool flag);
    void slotClickedCancel(bool flag);

protected:
    // Escape is Cancel; Enter presses the focused button (Space does so by itself).
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildWidget();

    QString m_sOkButtonStyle;
    QString m_sCancelButtonStyle;
    double m_dScaleFactor;
    QFrame* m_pContentFrame = nullptr;
};

#endif // TAVIX_KELSTOPDOWNLOADWIDGET_H
