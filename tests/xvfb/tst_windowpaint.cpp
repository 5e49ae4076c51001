// The windows on a real X server without a compositor: after every change the picture on the screen must be
// the picture a fresh render of the same state gives. The test starts its own Xvfb.
#include "ui/kelcolorscheme.h"
#include "ui/kelothersoftupdatingwidget.h"
#include "ui/kelstopdownloadwidget.h"
#include "ui/tavixresources.h"
#include "update/kelupdatedata.h"
#include "update/kelupdatemainpage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QMovie>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Where the pictures of a failed comparison are left.
QString failureFolder()
{
    const QString folder = QDir::temp().filePath(QStringLiteral("tavix-windowpaint"));
    QDir().mkpath(folder);
    return folder;
}

// Lets every pending paint reach the X server and come back.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QTest::qWait(20);
    }
}

// Pixels where the window on screen differs from a fresh render (alpha is not compared: without a compositor
// the screen keeps the colour values only).
int differingPixels(const QImage& screen, const QImage& render, QImage* marks)
{
    if (screen.size() != render.size())
        return screen.width() * screen.height();
    const QImage a = screen.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = render.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    *marks = QImage(a.size(), QImage::Format_RGB32);
    marks->fill(Qt::white);
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const bool same = qAbs(qRed(pa[x]) - qRed(pb[x])) <= 2 && qAbs(qGreen(pa[x]) - qGreen(pb[x])) <= 2 &&
                              qAbs(qBlue(pa[x]) - qBlue(pb[x])) <= 2;
            if (!same) {
                ++count;
                marks->setPixel(x, y, qRgb(255, 0, 0));
            }
        }
    }
    return count;
}

// Compares the window as the X server shows it with a fresh render of it; leaves the three pictures in the
// failure folder when they differ.
bool drawnWhole(QWidget* window, const QString& step)
{
    settle();
    const QImage screen = window->screen()->grabWindow(window->winId()).toImage();
    const QImage render = window->grab().toImage();
    QImage marks;
    const int differing = differingPixels(screen, render, &marks);
    if (differing == 0)
        return true;
    QString name = step;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    const QString base = QDir(failureFolder()).filePath(name);
    screen.save(base + QStringLiteral("-screen.png"));
    render.save(base + QStringLiteral("-render.png"));
    marks.save(base + QStringLiteral("-differs.png"));
    qWarning().noquote() << step << ":" << differing << "pixels differ; pictures in" << base + "-*.png";
    return false;
}

void hoverOver(QWidget* widget)
{
    QCursor::setPos(widget->mapToGlobal(widget->rect().center()));
    QTRY_VERIFY_WITH_TIMEOUT(widget->underMouse(), 2000);
}

void moveAway()
{
    QCursor::setPos(QPoint(1, 1));
    settle();
}

QList<QAbstractButton*> visibleButtons(QWidget* window)
{
    QList<QAbstractButton*> buttons;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->isEnabled())
            buttons << button;
    }
    return buttons;
}

} // namespace

class TestWindowPaint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void page_data();
    void page();
    void stopConfirmation();
    void otherSoftwareDialog();

private:
    // Checks the window as it is, after Tab presses and while the pointer is over each of its buttons.
    void checkInteractions(QWidget* window, const QString& state);
};

void TestWindowPaint::initTestCase()
{
    initTavixResources();
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    qApp->setProperty("autoupdate", true);
    qApp->setProperty("projectName", QStringLiteral("Tavix Classroom"));
    qApp->setProperty("buildversion", QStringLiteral("2.0.3"));
}

void TestWindowPaint::checkInteractions(QWidget* window, const QString& state)
{
    moveAway();
    QVERIFY2(drawnWhole(window, state), qPrintable(state));
    for (int i = 1; i <= 3; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
        const QString step = QStringLiteral("%1, Tab %2").arg(state).arg(i);
        QVERIFY2(drawnWhole(window, step), qPrintable(step));
    }
    for (QAbstractButton* button : visibleButtons(window)) {
        hoverOver(button);
        const QString step =
            QStringLiteral("%1, pointer over %2 \"%3\"").arg(state, button->objectName(), button->text());
        QVERIFY2(drawnWhole(window, step), qPrintable(step));
    }
    moveAway();
    QVERIFY2(drawnWhole(window, state + ", pointer gone"), qPrintable(state));
}

void TestWindowPaint::page_data()
{
    QTest::addColumn<QString>("state");
    for (const char* state : {"searchVerFrame", "searchVerFrame-local", "findNewFrame", "downloadingFrame",
                              "downloadFailedFrame", "installingFrame", "installFailedFrame", "installSuccessFrame",
                              "newestFrame", "netErrorFrame", "adjustTimeFrame"}) {
        QTest::newRow(state) << QString::fromLatin1(state);
    }
}

void TestWindowPaint::page()
{
    QFETCH(QString, state);
    KelUpdateMainPage page(1.0);
    page.setParam(QJsonObject());
    if (auto* data = page.findChild<KelUpdateData*>()) {
        const QJsonObject file{{QStringLiteral("firewareurl"), QStringLiteral("http://example.invalid/demo.zip")},
                               {QStringLiteral("firewarename"), QStringLiteral("Demo")},
                               {QStringLiteral("version"), QStringLiteral("2.1.0")},
                               {QStringLiteral("reference"), QJsonArray()}};
        data->setInternetVersionInfo(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("data"), file}});
    }
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.activateWindow();
    QTRY_VERIFY(page.isActiveWindow());

    // Each state is reached from the searching frame, as in a run; every change on the way is checked too.
    QVERIFY2(drawnWhole(&page, QStringLiteral("first picture")), "first picture");
    const QMap<QString, std::function<void()>> reach = {
        {"searchVerFrame",
         [&] {
             page.showSearchVerFrame();
         }},
        {"searchVerFrame-local",
         [&] {
             page.setSearchNetFromWide(false);
         }},
        {"findNewFrame",
         [&] {
             page.showFindNewFrame();
         }},
        {"downloadingFrame",
         [&] {
             page.showDowndingFrame(true);
         }},
        {"downloadFailedFrame",
         [&] {
             page.showDownloadFailedFrame();
         }},
        {"installingFrame",
         [&] {
             page.showInstallingFrame(true);
         }},
        {"installFailedFrame",
         [&] {
             page.showInstallFailedFrame();
         }},
        {"installSuccessFrame",
         [&] {
             page.showInstallSucessFrame();
         }},
        {"newestFrame",
         [&] {
             page.showNewestFrame(true);
         }},
        {"netErrorFrame",
         [&] {
             page.showNetErrorFrame();
         }},
        {"adjustTimeFrame",
         [&] {
             page.showAdjustTimeFrame();
         }},
    };
    page.setSearchNetFromWide(true);
    reach.value(state)();
    // The spinners would make two pictures differ by their own motion.
    for (QMovie* movie : page.findChildren<QMovie*>())
        movie->setPaused(true);
    checkInteractions(&page, state);

    if (state == QLatin1String("downloadingFrame")) {
        for (int value : {1, 7, 45, 46, 99, 100}) {
            page.setProgress(value);
            const QString step = QStringLiteral("progress %1").arg(value);
            QVERIFY2(drawnWhole(&page, step), qPrintable(step));
        }
    }
}

void TestWindowPaint::stopConfirmation()
{
    const KelColorScheme scheme(1.0);
    KelStopDownloadWidget box(scheme.secondaryButtonStyle(), scheme.primaryButtonStyle(), 1.0, nullptr);
    box.setAttribute(Qt::WA_DeleteOnClose, false);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    checkInteractions(&box, QStringLiteral("stop confirmation"));
}

void TestWindowPaint::otherSoftwareDialog()
{
    KelOtherSoftUpdatingWidget dialog(1.0, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    checkInteractions(&dialog, QStringLiteral("other-software dialog"));
}

// Starts an Xvfb of its own (a free display number, 1920 x 1080 at 24 bits, as the demonstration uses) and
// runs the tests on it.
int main(int argc, char* argv[])
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return 2;
    QProcess xvfb;
    xvfb.setProgram(QStringLiteral("Xvfb"));
    xvfb.setArguments({QStringLiteral("-displayfd"), QString::number(pipeEnds[1]), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp")});
    xvfb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    xvfb.start();
    if (!xvfb.waitForStarted(10000)) {
        fprintf(stderr, "Xvfb did not start\n");
        return 2;
    }
    close(pipeEnds[1]);
    QByteArray display;
    char c;
    while (read(pipeEnds[0], &c, 1) == 1 && c != '\n')
        display.append(c);
    close(pipeEnds[0]);
    if (display.isEmpty()) {
        fprintf(stderr, "Xvfb gave no display number\n");
        return 2;
    }
    // Nothing of the real system: the update service the page looks for lies in a folder of its own.
    QTemporaryDir commonData;
    qputenv("ALLUSERSPROFILE", QFile::encodeName(commonData.path()));
    qputenv("DISPLAY", ":" + display);
    qputenv("QT_QPA_PLATFORM", "xcb");

    int result = 0;
    {
        QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
        QApplication app(argc, argv);
        TestWindowPaint test;
        result = QTest::qExec(&test, argc, argv);
    }
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return result;
}

#include "tst_windowpaint.moc"
