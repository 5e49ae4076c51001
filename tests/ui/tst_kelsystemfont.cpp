// The deferred system font: a run that shows no window reads no font configuration, and one that does shows
// its widgets in the very font Qt would have chosen from the start.
#include "ui/kelsystemfont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QtTest>

class TestKelSystemFont : public QObject
{
    Q_OBJECT

private slots:
    void deferredThenRestored()
    {
        // What Qt would choose by itself (asking does not change the application's font).
        const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);

        KelSystemFont::defer();
        QCOMPARE(QGuiApplication::font().family(), QStringLiteral("Sans Serif"));
        QLabel made(QStringLiteral("made before the first window"));
        QWidget child(&made);
        QCOMPARE(made.font().family(), QStringLiteral("Sans Serif"));

        KelSystemFont::restore();
        QCOMPARE(QGuiApplication::font(), system);
        QCOMPARE(made.font(), system);
        QCOMPARE(child.font(), system);
        QLabel later;
        QCOMPARE(later.font(), system);

        // Once only: a second restore and the end change nothing.
        QGuiApplication::setFont(QFont(QStringLiteral("Serif"), 31));
        KelSystemFont::restore();
        KelSystemFont::releaseUnread();
        QCOMPARE(QGuiApplication::font().pointSize(), 31);
    }
};

QTEST_MAIN(TestKelSystemFont)
#include "tst_kelsystemfont.moc"
