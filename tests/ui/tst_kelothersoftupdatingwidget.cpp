/*
 * Exercises the modal dialog that tells the user another program is being updated: its colours,
 * scaled sizes, translated texts, closing and dragging. Colours and project name travel through
 * dynamic properties of qApp, which have to be set before the dialog is constructed; child widgets
 * are then found by object name and read back. cleanup() removes those properties after each test
 * function and data row, so one row cannot colour the next. The last two tests drive the dialog
 * with simulated mouse input, once inside exec() and once through events sent straight to it.
 */
#include "ui/kelothersoftupdatingwidget.h"
#include "ui/tavixresources.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>

class TestKelOtherSoftUpdatingWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void colours_data();
    void colours();
    void geometry_data();
    void geometry();
    void titleLine_data();
    void titleLine();
    void knownEndsTheModalLoop();
    void dragOnlyWithLeftButton();
};

// Qt Test calls this once before the first test. It has to come ahead of titleLine(), which loads
// its .qm files from resource paths.
void TestKelOtherSoftUpdatingWidget::initTestCase()
{
    initTavixResources();
}

// Qt Test calls this after each test function and each data row, also when one has failed. Without
// it the "green" row would leave style "2" behind and the row "style missing: blue" would see
// green. A test that sets a further property has to add its name to this list.
void TestKelOtherSoftUpdatingWidget::cleanup()
{
    for (const char* name : {"style", "defaultColor", "btnDefaultColor", "btnHoverColor", "projectName"}) {
        qApp->setProperty(name, QVariant());
    }
}

void TestKelOtherSoftUpdatingWidget::colours_data()
{
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("hover");
    QTest::addColumn<QString>("pressed");
    QTest::newRow("green") << QVariantMap{{"style", "2"}} << "#00B266"
                           << "#00B266"
                           << "#009F5B"
                           << "#009F5B";
    QTest::newRow("style missing: blue") << QVariantMap() << "#1890FF"
                                         << "#1890FF"
                                         << "#2F9BFF"
                                         << "#2089E9";
    // Three different colours show which property ends up where: defaultColor in the title area,
    // btnDefaultColor in the button, and btnHoverColor in both its hovered and pressed state.
    QTest::newRow("custom") << QVariantMap{{"style", "3"},
                                           {"defaultColor", "#112233"},
                                           {"btnDefaultColor", "#445566"},
                                           {"btnHoverColor", "#778899"}}
                            << "#112233"
                            << "#445566"
                            << "#778899"
                            << "#778899";
}

void TestKelOtherSoftUpdatingWidget::colours()
{
    QFETCH(QVariantMap, properties);
    QFETCH(QString, title);
    QFETCH(QString, button);
    QFETCH(QString, hover);
    QFETCH(QString, pressed);
    // The properties are in place before the constructor runs. The temporary byte array from
    // toUtf8() lives until the end of the statement, so the pointer stays valid for the call.
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        qApp->setProperty(it.key().toUtf8().constData(), it.value());
    }

    KelOtherSoftUpdatingWidget dialog(1.0, nullptr);
    auto* top = dialog.findChild<QFrame*>(QStringLiteral("topFrame"));
    QVERIFY(top);
    // Only the start of the sheet is compared, so rules after the background may change freely. On
    // failure QVERIFY2 prints the whole sheet.
    QVERIFY2(top->styleSheet().startsWith(QStringLiteral("QFrame{background-color:%1;").arg(title)),
             qPrintable(top->styleSheet()));
    const QString style = dialog.findChild<QToolButton*>(QStringLiteral("knownButton"))->styleSheet();
    // The 4px radius and 14px font are the unscaled sizes, as the dialog was built with scale 1.0.
    QVERIFY2(style.startsWith(QStringLiteral("QToolButton{background-color:%1;border: 0px ;border-radius: 4px;"
                                             "font-family: Microsoft YaHei;font-size: 14px;")
                                  .arg(button)),
             qPrintable(style));
    QVERIFY(style.contains(QStringLiteral("QToolButton:hover{background-color:%1;").arg(hover)));
    QVERIFY(style.contains(QStringLiteral("QToolButton:pressed{background-color:%1;").arg(pressed)));
}

void TestKelOtherSoftUpdatingWidget::geometry_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("top");
    QTest::addColumn<QSize>("content");
    QTest::newRow("scale 1") << 1.0 << QSize(540, 380) << QSize(532, 252) << QSize(532, 328);
    // Sizes are truncated, not rounded: 532 * 0.8 = 425.6 gives 425, 252 * 0.8 = 201.6 gives 201
    // and 328 * 0.8 = 262.4 gives 262.
    QTest::newRow("scale 0.8") << 0.8 << QSize(432, 304) << QSize(425, 201) << QSize(425, 262);
    QTest::newRow("scale 2") << 2.0 << QSize(1080, 760) << QSize(1064, 504) << QSize(1064, 656);
}

void TestKelOtherSoftUpdatingWidget::geometry()
{
    QFETCH(double, scale);
    QFETCH(QSize, window);
    QFETCH(QSize, top);
    QFETCH(QSize, content);

    KelOtherSoftUpdatingWidget dialog(scale, nullptr);
    dialog.show();
    QCOMPARE(dialog.size(), window);
    QVERIFY(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    // The dialog is opened with show(), not exec(), so the modality must come from the dialog
    // itself.
    QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
    QCOMPARE(dialog.findChild<QFrame*>(QStringLiteral("topFrame"))->size(), top);
    auto* contentFrame = dialog.findChild<QFrame*>(QStringLiteral("contentFrame"));
    QCOMPARE(contentFrame->size(), content);
    // geometry() is relative to the parent widget, so this comparison fits a frame placed directly
    // in the dialog.
    QVERIFY(dialog.rect().contains(contentFrame->geometry()));
    // Same truncation for the children: at 0.8 the button measures 70 x 25 (from 70.4 x 25.6) and
    // the label is 26 high (from 26.4).
    QCOMPARE(dialog.findChild<QToolButton*>(QStringLiteral("knownButton"))->size(),
             QSize(int(88 * scale), int(32 * scale)));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("messageLabel"))->height(), int(33 * scale));
}

void TestKelOtherSoftUpdatingWidget::titleLine_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("known");
    QTest::newRow("en_US") << "en_US"
                           << "Tool_Check Update"
                           << "Software Installing"
                           << "I Known";
    QTest::newRow("zh_CN") << "zh_CN" << QStringLiteral("Tool_检查更新")
                           << QStringLiteral("其他软件正在更新，请稍后重试") << QStringLiteral("我知道了");
}

void TestKelOtherSoftUpdatingWidget::titleLine()
{
    QFETCH(QString, language);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(QString, known);

    // The title is the project name, an underscore and the translated text: "Tool" gives
    // "Tool_Check Update".
    qApp->setProperty("projectName", QStringLiteral("Tool"));
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/translations/TavixSoftwareUpdate_%1.qm").arg(language)));
    // The translator is installed only while the constructor runs. The texts compared below are
    // therefore the ones set during construction, and the next row starts without this language.
    QCoreApplication::installTranslator(&translator);
    KelOtherSoftUpdatingWidget dialog(1.0, nullptr);
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("titleLabel"))->text(), title);
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("messageLabel"))->text(), message);
    QCOMPARE(dialog.findChild<QToolButton*>(QStringLiteral("knownButton"))->text(), known);
    // A title line only: no icon and no title-bar buttons.
    QVERIFY(dialog.findChildren<QPushButton*>().isEmpty());
}

void TestKelOtherSoftUpdatingWidget::knownEndsTheModalLoop()
{
    KelOtherSoftUpdatingWidget dialog(1.0, nullptr);
    auto* known = dialog.findChild<QToolButton*>(QStringLiteral("knownButton"));
    // exec() blocks, so the click has to be queued first; the zero timer fires once the modal loop
    // is running. With the button as context object, the call is dropped should the button be
    // destroyed.
    QTimer::singleShot(0, known, [known]() { QTest::mouseClick(known, Qt::LeftButton); });
    QTimer safetyNet;
    safetyNet.setSingleShot(true);
    // Keeps a failed click from hanging the run: after 20 seconds done(42) ends the loop, and 42
    // differs from Rejected, so the comparison fails instead.
    connect(&safetyNet, &QTimer::timeout, &dialog, [&dialog]() { dialog.done(42); });
    safetyNet.start(20000);
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
}

void TestKelOtherSoftUpdatingWidget::dragOnlyWithLeftButton()
{
    KelOtherSoftUpdatingWidget dialog(1.0, nullptr);
    dialog.show();
    dialog.move(120, 80);
    // Read back rather than assumed to be (120, 80), since the window system may have the last
    // word on the position.
    const QPoint start = dialog.pos();
    const QPoint grip = dialog.mapToGlobal(QPoint(60, 15));
    // Events carry global positions because the dialog moves under the pointer. The local position
    // is worked out anew at each call, from where the dialog stands at that moment.
    auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, dialog.mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &event);
    };
    // A right-button drag over the same distance as the left one below must leave the dialog in
    // place.
    send(QEvent::MouseButtonPress, grip, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseMove, grip + QPoint(25, 35), Qt::NoButton, Qt::RightButton);
    QCOMPARE(dialog.pos(), start);
    send(QEvent::MouseButtonRelease, grip + QPoint(25, 35), Qt::RightButton, Qt::NoButton);

    send(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, grip + QPoint(25, 35), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(dialog.pos(), start + QPoint(25, 35));
    send(QEvent::MouseButtonRelease, grip + QPoint(25, 35), Qt::LeftButton, Qt::NoButton);
    // The move still reports the left button as held, yet the dialog must stay at (25, 35) from
    // its start. This shows that the release ended the drag, and that a held button without a
    // fresh press does not resume it.
    send(QEvent::MouseMove, grip + QPoint(70, 70), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(dialog.pos(), start + QPoint(25, 35));
}

// Widgets need a full QApplication, which this macro creates before running the tests.
QTEST_MAIN(TestKelOtherSoftUpdatingWidget)
#include "tst_kelothersoftupdatingwidget.moc"
