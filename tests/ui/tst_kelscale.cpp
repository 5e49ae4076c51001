/*
 * Checks the arithmetic that scales a base size: px() and intText() cut the product to an integer,
 * text() keeps the fraction as a string. Tables of base and scale cover both, and a separate test
 * switches the default locale.
 */
#include "ui/kelscale.h"

#include <QtTest>

class TestKelScale : public QObject
{
    Q_OBJECT

private slots:
    void px_data();
    void px();
    void text_data();
    void text();
    void textIgnoresLocale();
};

void TestKelScale::px_data()
{
    QTest::addColumn<double>("base");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("asText");
    // 22 * 0.8 = 17.6 must give 17; rounding would give 18.
    QTest::newRow("22 at 0.8 truncates") << 22.0 << 0.8 << 17 << "17";
    // A product that is whole must not slip to 11 through floating-point error before the cut.
    QTest::newRow("15 at 0.8 is whole") << 15.0 << 0.8 << 12 << "12";
    QTest::newRow("4 at 0.8") << 4.0 << 0.8 << 3 << "3";
    QTest::newRow("14 at 0.8") << 14.0 << 0.8 << 11 << "11";
    QTest::newRow("380 at 0.8") << 380.0 << 0.8 << 304 << "304";
    QTest::newRow("540 at 2") << 540.0 << 2.0 << 1080 << "1080";
    QTest::newRow("262.4 truncates") << 328.0 << 0.8 << 262 << "262";
    QTest::newRow("at 1 unchanged") << 88.0 << 1.0 << 88 << "88";
}

void TestKelScale::px()
{
    QFETCH(double, base);
    QFETCH(double, scale);
    QFETCH(int, expected);
    QFETCH(QString, asText);
    // Number and text form are checked against the same row, so the two cannot drift apart.
    QCOMPARE(KelScale::px(base, scale), expected);
    QCOMPARE(KelScale::intText(base, scale), asText);
}

void TestKelScale::text_data()
{
    QTest::addColumn<double>("base");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("16 at 0.8") << 16.0 << 0.8 << "12.8";
    QTest::newRow("14 at 0.8") << 14.0 << 0.8 << "11.2";
    QTest::newRow("20 at 0.8") << 20.0 << 0.8 << "16";
    QTest::newRow("6 at 0.8") << 6.0 << 0.8 << "4.8";
    QTest::newRow("20 at 2") << 20.0 << 2.0 << "40";
    QTest::newRow("16 at 1") << 16.0 << 1.0 << "16";
    // At most six significant digits are written, and the other rows show that whole results carry
    // no ".0".
    QTest::newRow("six significant digits") << 1.0 << 1.0 / 3.0 << "0.333333";
}

void TestKelScale::text()
{
    QFETCH(double, base);
    QFETCH(double, scale);
    QFETCH(QString, expected);
    QCOMPARE(KelScale::text(base, scale), expected);
}

// Style sheets want a decimal point whatever the user's language.
void TestKelScale::textIgnoresLocale()
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // German writes 11,2 and groups thousands as 2.000, so the two values cover both separators.
    const QString small = KelScale::text(14, 0.8);
    const QString big = KelScale::text(1000, 2.0);
    // Restored before the comparisons, because a failing QCOMPARE returns at once and would leave
    // German set.
    QLocale::setDefault(saved);
    QCOMPARE(small, QString("11.2"));
    QCOMPARE(big, QString("2000"));
}

QTEST_APPLESS_MAIN(TestKelScale)
#include "tst_kelscale.moc"
