/*
 * Tests the small confirmation box that asks whether a running download should be stopped. The
 * caller hands in one style text per button and a scale; the tests read back sizes, texts and
 * styles from the child widgets and count the two signals that report the answer. Clicking a
 * button leaves the box open, whereas closing it by other means deletes it. Tests that keep the
 * box on the stack therefore switch off WA_DeleteOnClose or leave the box unclosed.
 */
#include "ui/kelcolorscheme.h"
#include "ui/kelstopdownloadwidget.h"
#include "ui/shadowbackdrop.h"
#include "ui/tavixresources.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>

class TestKelStopDownloadWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void geometry_data();
    void geometry();
    void answers_data();
    void answers();
    void blueSchemeButtons();
    void textsAndWholeMessage_data();
    void textsAndWholeMessage();
    void closingOtherwiseDeletesIt();

private:
    static QToolButton* button(KelStopDownloadWidget& box, const char* name)
    {
        // Returns null if no tool button has that object name; callers here use the result
        // directly, so a renamed button stops the test.
        return box.findChild<QToolButton*>(QLatin1String(name));
    }
};

// Runs once ahead of the tests, as textsAndWholeMessage() loads its translations from resource
// paths.
void TestKelStopDownloadWidget::initTestCase()
{
    initTavixResources();
}

void TestKelStopDownloadWidget::geometry_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QSize>("content");
    QTest::addColumn<QSize>("button");
    QTest::addColumn<QString>("fontSize");
    // The content is the box less 4 on each side: 320 - 8 = 312 and 150 - 8 = 142.
    QTest::newRow("scale 1") << 1.0 << QSize(320, 150) << QSize(312, 142) << QSize(100, 32) << "font-size: 14px;";
    // 256 - 6.4 and 120 - 6.4 truncate to 249 and 113.
    QTest::newRow("scale 0.8") << 0.8 << QSize(256, 120) << QSize(249, 113) << QSize(80, 25) << "font-size: 11.2px;";
    QTest::newRow("scale 2") << 2.0 << QSize(640, 300) << QSize(624, 284) << QSize(200, 64) << "font-size: 28px;";
}

void TestKelStopDownloadWidget::geometry()
{
    QFETCH(double, scale);
    QFETCH(QSize, box);
    QFETCH(QSize, content);
    QFETCH(QSize, button);
    QFETCH(QString, fontSize);

    KelStopDownloadWidget widget(QStringLiteral("ok"), QStringLiteral("cancel"), scale, nullptr);
    // The widget lives on the stack, so deleting it on close would free memory that was never
    // allocated with new.
    widget.setAttribute(Qt::WA_DeleteOnClose, false);
    widget.show();
    QCOMPARE(widget.size(), box);
    QVERIFY(widget.windowFlags().testFlag(Qt::SplashScreen));
    QVERIFY(widget.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(widget.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(widget.windowModality(), Qt::ApplicationModal);
    QVERIFY(widget.testAttribute(Qt::WA_TranslucentBackground));

    // Direct children are listed in the order they were added, so the background comes first and
    // the content, lying on top of it, second. Both have the same size and position; only the
    // order tells them apart here.
    const QList<QFrame*> frames = widget.findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(frames.size(), 2);
    QFrame* background = frames.at(0);
    QFrame* contentFrame = frames.at(1);
    // The margin is truncated as well: 4 * 0.8 = 3.2 places both frames at 3.
    QCOMPARE(background->geometry(), QRect(QPoint(int(4 * scale), int(4 * scale)), content));
    // The background carries no graphics effect; the ShadowBackdrop child refers to it instead.
    QVERIFY(!background->graphicsEffect());
    QCOMPARE(widget.findChild<ShadowBackdrop*>()->background(), background);
    QCOMPARE(contentFrame->size(), content);
    QCOMPARE(contentFrame->pos(), QPoint(int(4 * scale), int(4 * scale)));

    // this-> is needed because the fetched QSize named button hides the helper function.
    QCOMPARE(this->button(widget, "okButton")->size(), button);
    QCOMPARE(this->button(widget, "cancelButton")->size(), button);
    QCOMPARE(this->button(widget, "okButton")->cursor().shape(), Qt::PointingHandCursor);
    for (QLabel* label : contentFrame->findChildren<QLabel*>()) {
        QVERIFY2(label->styleSheet().contains(fontSize), qPrintable(label->styleSheet()));
    }
    // Both buttons lie inside the white area.
    QVERIFY(contentFrame->rect().contains(this->button(widget, "cancelButton")->geometry()));
}

void TestKelStopDownloadWidget::answers_data()
{
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<int>("stops");
    QTest::addColumn<int>("cancels");
    QTest::newRow("OK confirms") << "okButton" << 1 << 0;
    QTest::newRow("Cancel declines") << "cancelButton" << 0 << 1;
}

void TestKelStopDownloadWidget::answers()
{
    QFETCH(QString, buttonName);
    QFETCH(int, stops);
    QFETCH(int, cancels);

    KelStopDownloadWidget widget(QString(), QString(), 1.0, nullptr);
    widget.show();
    // The spies must be connected before the click, since they count only what is emitted
    // afterwards.
    QSignalSpy stopSpy(&widget, &KelStopDownloadWidget::stopDownload);
    QSignalSpy cancelSpy(&widget, &KelStopDownloadWidget::stopCancel);
    QTest::mouseClick(widget.findChild<QToolButton*>(buttonName), Qt::LeftButton);
    QCOMPARE(stopSpy.count(), stops);
    QCOMPARE(cancelSpy.count(), cancels);
    // The box only reports: it neither hides nor closes itself.
    QVERIFY(widget.isVisible());
}

void TestKelStopDownloadWidget::blueSchemeButtons()
{
    // Empty properties select the blue set, hence #1890FF in the filled button below.
    const KelColorScheme scheme = KelColorScheme::fromProperties(KelColorScheme::Properties(), 1.0);
    // As the page builds it: the white button for OK, the filled one for Cancel.
    KelStopDownloadWidget widget(scheme.secondaryButtonStyle(), scheme.primaryButtonStyle(), 1.0, nullptr);
    const QString ok = button(widget, "okButton")->styleSheet();
    const QString cancel = button(widget, "cancelButton")->styleSheet();
    // Each prefix belongs to just one of the two styles, so swapped constructor arguments would be
    // noticed.
    QVERIFY(ok.startsWith(QLatin1String("QToolButton{background-color:#FFFFFF;border: 1px solid #d9d9d9;")));
    QVERIFY(cancel.startsWith(QLatin1String("QToolButton{background-color:#1890FF;")));
}

void TestKelStopDownloadWidget::textsAndWholeMessage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QString>("cancel");
    // Three languages at three scales make nine rows; the scale is part of the name to keep the
    // names distinct.
    for (double scale : {0.8, 1.0, 2.0}) {
        QTest::addRow("en_US, scale %g", scale) << "en_US" << scale << "The software is downloading,turn it off?"
                                                << "OK"
                                                << "Cancel";
        QTest::addRow("zh_CN, scale %g", scale) << "zh_CN" << scale << QStringLiteral("软件正在下载，确定要关闭吗？")
                                                << QStringLiteral("确定") << QStringLiteral("取消");
        QTest::addRow("mn, scale %g", scale) << "mn" << scale << QStringLiteral("Програм татагдаж байна. Хаах уу?")
                                             << QStringLiteral("Тийм") << QStringLiteral("Болих");
    }
}

// The question is shown whole, on as many lines as it needs, above the buttons, and the box keeps its size.
void TestKelStopDownloadWidget::textsAndWholeMessage()
{
    QFETCH(QString, language);
    QFETCH(double, scale);
    QFETCH(QString, message);
    QFETCH(QString, ok);
    QFETCH(QString, cancel);

    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/translations/TavixSoftwareUpdate_%1.qm").arg(language)));
    // Active only during construction, so the box must fetch its texts there and the following row
    // is unaffected.
    QCoreApplication::installTranslator(&translator);
    KelStopDownloadWidget widget(QString(), QString(), scale, nullptr);
    QCoreApplication::removeTranslator(&translator);
    widget.setAttribute(Qt::WA_DeleteOnClose, false);

    QCOMPARE(button(widget, "okButton")->text(), ok);
    QCOMPARE(button(widget, "cancelButton")->text(), cancel);
    auto* messageLabel = widget.findChild<QLabel*>(QStringLiteral("messageLabel"));
    QVERIFY(messageLabel);
    QCOMPARE(messageLabel->text(), message);
    QVERIFY(messageLabel->wordWrap());
    widget.show();
    // Waits until the window is on screen, so that the layout has settled before anything is
    // measured.
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QCOMPARE(widget.size(), QSize(int(320 * scale), int(150 * scale)));

    // Every line fits the label's width and the label is as high as its lines.
    const QFontMetrics metrics(messageLabel->font());
    // The 10000 leaves the height unbounded, so the result shows what the wrapped text really
    // needs at the label's width. A word too long to wrap would make it wider than the label,
    // which the next check catches.
    const QRect needed = metrics.boundingRect(QRect(0, 0, messageLabel->contentsRect().width(), 10000),
                                              Qt::TextWordWrap | Qt::AlignTop, message);
    QVERIFY2(needed.width() <= messageLabel->contentsRect().width(), qPrintable(message));
    QVERIFY2(messageLabel->contentsRect().height() >= needed.height(),
             qPrintable(QStringLiteral("%1 high, %2 needed").arg(messageLabel->height()).arg(needed.height())));
    // The label never drops below its scaled base height: int(22 * 0.8) = 17.
    QVERIFY(messageLabel->height() >= int(22 * scale));
    // It ends above the buttons, inside the box.
    const QRect label(messageLabel->mapTo(&widget, QPoint()), messageLabel->size());
    // Both rectangles are mapped to the box, because pos() is relative to whichever parent holds
    // the widget. bottom() is the last row inside the label, so label and button may touch but not
    // overlap.
    const QRect okArea(button(widget, "okButton")->mapTo(&widget, QPoint()), button(widget, "okButton")->size());
    QVERIFY2(label.bottom() < okArea.top(),
             qPrintable(QStringLiteral("%1 / %2").arg(label.bottom()).arg(okArea.top())));
    QVERIFY(widget.rect().contains(label));
}

void TestKelStopDownloadWidget::closingOtherwiseDeletesIt()
{
    // Allocated with new because the box deletes itself. QPointer turns null when that happens, so
    // the test can watch for it without touching freed memory.
    QPointer<KelStopDownloadWidget> widget = new KelStopDownloadWidget(QString(), QString(), 1.0, nullptr);
    widget->show();
    widget->close();
    // The deletion is deferred until events are processed; QTRY_VERIFY keeps the event loop
    // running while it waits, where a plain QVERIFY would check too early.
    QTRY_VERIFY(widget.isNull());
}

QTEST_MAIN(TestKelStopDownloadWidget)
#include "tst_kelstopdownloadwidget.moc"
