// Every text of the update window's frames and of both dialogs, in each language and at each scale: translated
// (no key shows) and whole inside its widget and the window.
#include "ui/kelcolorscheme.h"
#include "ui/kelothersoftupdatingwidget.h"
#include "ui/kelstopdownloadwidget.h"
#include "ui/tavixresources.h"
#include "update/kelupdatedata.h"
#include "update/kelupdatemainpage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTranslator>
#include <QtTest>

#include <functional>

namespace {

// The problems of one window as it is shown now: texts that are keys, cut or outside the window.
QStringList problems(QWidget* window, const QString& where)
{
    QStringList found;
    // Wrapping text is measured as a block and other text as a single line. One text can add
    // several problems, since no test ends the check early.
    auto check = [&](QWidget* widget, const QString& text, bool wraps) {
        // Visibility is asked relative to the window, which leaves out the widgets of frames that
        // are hidden at the moment.
        if (text.isEmpty() || !widget->isVisibleTo(window))
            return;
        const QString name = QStringLiteral("%1: \"%2\"").arg(where, text);
        // A text without a translation falls back to its source string, and the prefix gives such
        // a key away.
        if (text.startsWith(QLatin1String("ID_")))
            found << name + QStringLiteral(" is a key");
        const QRect inside = widget->contentsRect();
        const QFontMetrics metrics(widget->font());
        if (wraps) {
            // The width is the widget's and the height practically unlimited, so the result tells
            // how tall the wrapped text becomes. Wrapping breaks only between words, so one
            // overlong word makes the result wider than the widget. In a space of 200 × 40, a text
            // needing 180 × 51 is reported for its height.
            const QRect needed =
                metrics.boundingRect(QRect(0, 0, inside.width(), 100000), Qt::TextWordWrap | Qt::AlignTop, text);
            if (needed.height() > inside.height() || needed.width() > inside.width())
                found << name + QStringLiteral(" needs %1 × %2, has %3 × %4")
                                    .arg(needed.width())
                                    .arg(needed.height())
                                    .arg(inside.width())
                                    .arg(inside.height());
        } else {
            const int width = metrics.horizontalAdvance(text);
            if (width > inside.width())
                found << name + QStringLiteral(" needs %1 wide, has %2").arg(width).arg(inside.width());
            // What is drawn: a line without descenders may be lower than the font's whole line.
            const int height = metrics.tightBoundingRect(text).height();
            if (height > inside.height())
                found << name + QStringLiteral(" needs %1 high, has %2").arg(height).arg(inside.height());
        }
        // The widget may sit several parents deep, so its corner is mapped to window coordinates
        // before the comparison; sticking out by one pixel is enough to be reported.
        const QRect inWindow(widget->mapTo(window, QPoint()), widget->size());
        if (!window->rect().contains(inWindow))
            found << name + QStringLiteral(" lies outside the window");
    };
    for (QLabel* label : window->findChildren<QLabel*>())
        check(label, label->text(), label->wordWrap());
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        check(button, button->text(), false);
    return found;
}

} // namespace

// Runs one data-driven test over languages and scales. initTestCase() prepares the application
// once, texts_data() supplies the rows, and texts() builds fresh windows for each row, brings them
// into their states and gathers what problems() finds.
class TestFrameFit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void texts_data();
    void texts();
};

void TestFrameFit::initTestCase()
{
    initTavixResources();
    // Set on the application object before any window exists, these properties hold for all rows.
    qApp->setProperty("autoupdate", true);
    qApp->setProperty("projectName", QStringLiteral("Tavix Classroom"));
    qApp->setProperty("buildversion", QStringLiteral("2.0.3"));
}

void TestFrameFit::texts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<double>("scale");
    for (const char* language : {"en_US", "zh_CN", "mn"}) {
        // Three languages by three scales give nine rows, named like "en_US, scale 0.8"; %g prints
        // 2.0 as "2".
        for (double scale : {0.8, 1.0, 2.0})
            QTest::addRow("%s, scale %g", language, scale) << QString::fromLatin1(language) << scale;
    }
}

void TestFrameFit::texts()
{
    QFETCH(QString, language);
    QFETCH(double, scale);
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/translations/TavixSoftwareUpdate_%1.qm").arg(language)));
    // Installed before the windows are built, because a text looked up in a constructor would
    // otherwise stay untranslated.
    QCoreApplication::installTranslator(&translator);
    // Problems are gathered across all states and windows and judged once at the end, so one run
    // shows every misfit of the row.
    QStringList found;

    {
        KelUpdateMainPage page(scale);
        page.setParam(QJsonObject());
        // Without such a child the states are still checked, only with no version data filled in.
        if (auto* data = page.findChild<KelUpdateData*>()) {
            // Names under .invalid are reserved and never resolve, so this address cannot lead to
            // a real download.
            const QJsonObject file{{QStringLiteral("firewareurl"), QStringLiteral("http://example.invalid/d.zip")},
                                   {QStringLiteral("firewarename"), QStringLiteral("Demo")},
                                   {QStringLiteral("version"), QStringLiteral("2.1.0")},
                                   {QStringLiteral("reference"), QJsonArray()}};
            data->setInternetVersionInfo(
                QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("data"), file}});
        }
        page.show();
        // The states run in this order on the same page, and each starts from what the one before
        // left behind. The lambdas hold the page by reference, so the list must not outlive this
        // block.
        const QList<QPair<QString, std::function<void()>>> states = {
            {"searchVerFrame",
             [&] {
                 page.showSearchVerFrame();
             }},
            {"searchVerFrame local",
             [&] {
                 // Changes only the search source; the frame shown by the state before stays up.
                 page.setSearchNetFromWide(false);
             }},
            {"findNewFrame",
             [&] {
                 // Undoes the local search of the state before, which would otherwise carry over
                 // into this and the later frames.
                 page.setSearchNetFromWide(true);
                 page.showFindNewFrame();
             }},
            {"downloadingFrame reference",
             [&] {
                 page.showDowndingFrame(false);
                 page.setProgress(30);
             }},
            {"downloadingFrame",
             [&] {
                 page.showDowndingFrame(true);
                 page.setProgress(100);
             }},
            {"downloadFailedFrame",
             [&] {
                 page.showDownloadFailedFrame();
             }},
            {"installingFrame",
             [&] {
                 page.showInstallingFrame(true);
             }},
            {"installingFrame reference",
             [&] {
                 page.showInstallingFrame(false);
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
            {"newestFrame restart",
             [&] {
                 page.showNewestFrame(false);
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
        for (const auto& state : states) {
            state.second();
            // Showing and hiding widgets posts layout work to the event queue; without this pass,
            // problems() could measure sizes from before the change.
            QApplication::processEvents();
            found << problems(&page, state.first);
        }
    }
    {
        const KelColorScheme scheme(scale);
        KelStopDownloadWidget box(scheme.secondaryButtonStyle(), scheme.primaryButtonStyle(), scale, nullptr);
        // The box lives on the stack, so closing it must not delete it.
        box.setAttribute(Qt::WA_DeleteOnClose, false);
        box.show();
        QApplication::processEvents();
        found << problems(&box, QStringLiteral("stop confirmation"));
    }
    {
        KelOtherSoftUpdatingWidget dialog(scale, nullptr);
        dialog.show();
        QApplication::processEvents();
        found << problems(&dialog, QStringLiteral("other-software dialog"));
    }
    // Removed before the verdict, since a failing QVERIFY2 returns from the function at once.
    QCoreApplication::removeTranslator(&translator);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

// Widgets need a QApplication, which this macro creates before it runs the tests. The moc include
// after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestFrameFit)
#include "tst_framefit.moc"
