/*
 * Checks that messages packed by InstanceFrame::encode come out of InstanceFrameReader unchanged,
 * however the byte stream is cut. Bytes go in through append, and next is then called until it
 * returns false, because one append may complete several frames or none. The remaining tests cover
 * a frame that arrives in two parts and a header announcing an impossible length, after which the
 * reader must stay failed.
 */
#include "app/instanceframereader.h"

#include <QtEndian>
#include <QtTest>

class TestInstanceFrameReader : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void incompleteFrame_data();
    void incompleteFrame();
    void impossibleLength();
};

void TestInstanceFrameReader::roundTrip_data()
{
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("chunk"); // bytes handed to the reader at a time; 0 = everything at once

    // The explicit length of 12 keeps the text behind the embedded null; without it the string
    // would end after "nul".
    const QStringList mixed{QString(), QStringLiteral("a|b"), QString::fromUtf8(u8"课堂 ✓ 😀"),
                            QString::fromUtf8("nul\0inside\r\n", 12)};
    QTest::newRow("one message, whole") << QStringList{QStringLiteral("eyJwcm9wZXJ0eSI6e319")} << 0;
    QTest::newRow("empty message") << QStringList{QString()} << 0;
    QTest::newRow("several messages, whole") << mixed << 0;
    QTest::newRow("several messages, byte by byte") << mixed << 1;
    QTest::newRow("several messages, odd chunks") << mixed << 5;
    QTest::newRow("several megabytes, in socket-sized chunks")
        << QStringList{QString(3 * 1024 * 1024, QLatin1Char('x')) + QString::fromUtf8(u8"末"), QStringLiteral("next")}
        << 65536;
}

void TestInstanceFrameReader::roundTrip()
{
    QFETCH(QStringList, messages);
    QFETCH(int, chunk);

    QByteArray stream;
    for (const QString& message : messages)
        stream += InstanceFrame::encode(message);

    InstanceFrameReader reader;
    QStringList received;
    const int step = chunk > 0 ? chunk : stream.size();
    for (int at = 0; at < stream.size(); at += step) {
        reader.append(stream.mid(at, step));
        QString message;
        // Emptying the reader after each append matters when everything comes at once: a single
        // append then holds all the frames.
        while (reader.next(&message))
            received << message;
    }
    QVERIFY(!reader.failed());
    QCOMPARE(received, messages);
    QString none;
    // Nothing may be left over, neither a repeated message nor an invented one.
    QVERIFY(!reader.next(&none));
}

void TestInstanceFrameReader::incompleteFrame_data()
{
    QTest::addColumn<int>("cut"); // bytes of the frame that arrived
    const QByteArray frame = InstanceFrame::encode(QStringLiteral("hello"));
    // Each cut leaves the frame at least one byte short, so no row may yield a message at first.
    QTest::newRow("nothing") << 0;
    QTest::newRow("half a header") << 4;
    QTest::newRow("header only") << InstanceFrame::headerSize;
    QTest::newRow("all but the last byte") << frame.size() - 1;
}

void TestInstanceFrameReader::incompleteFrame()
{
    QFETCH(int, cut);
    const QByteArray frame = InstanceFrame::encode(QStringLiteral("hello"));
    InstanceFrameReader reader;
    reader.append(frame.left(cut));
    // The preset text shows that next leaves its output alone when it returns false.
    QString message = QStringLiteral("untouched");
    QVERIFY(!reader.next(&message));
    QCOMPARE(message, QStringLiteral("untouched"));
    QVERIFY(!reader.failed());
    reader.append(frame.mid(cut));
    QVERIFY(reader.next(&message));
    QCOMPARE(message, QStringLiteral("hello"));
}

void TestInstanceFrameReader::impossibleLength()
{
    QByteArray header(InstanceFrame::headerSize, Qt::Uninitialized);
    // The announced length is 2 to the power of 40, or 1099511627776 bytes, written as 00 00 01 00
    // 00 00 00 00. The reader must refuse it at once instead of waiting for that much data.
    qToBigEndian<quint64>(quint64(1) << 40, header.data());
    InstanceFrameReader reader;
    reader.append(header + QByteArray("some bytes"));
    QString message;
    QVERIFY(!reader.next(&message));
    QVERIFY(reader.failed());
    // A broken stream stays broken: later frames on the same connection are not trusted.
    reader.append(InstanceFrame::encode(QStringLiteral("later")));
    QVERIFY(!reader.next(&message));
}

QTEST_GUILESS_MAIN(TestInstanceFrameReader)
#include "tst_instanceframereader.moc"
