/*
 * Checks length-prefixed framing from both sides: how a payload becomes a frame, and how frames
 * are recovered from a byte stream that arrives in pieces. The encoding test compares whole frames
 * with known bytes. The reading test replays a stream in chunks of a chosen size through a growing
 * buffer, draining the reader after each chunk, and then compares the frames, the last status and
 * whether a partial frame remains. Its rows build whole frames with the encoder under test, and
 * broken or unfinished ones with a handmade header.
 */
#include "kelipcconstants.h"
#include "kelipcframereader.h"

#include <QBuffer>
#include <QtTest>

Q_DECLARE_METATYPE(KelIpcFrameReader::Status)

namespace {

// Builds the four-byte big-endian length alone, so a row can announce a payload that is short,
// absent or too large. header(5) gives 00 00 00 05.
QByteArray header(quint32 length)
{
    QByteArray bytes(4, '\0');
    bytes[0] = char(length >> 24);
    bytes[1] = char(length >> 16);
    bytes[2] = char(length >> 8);
    bytes[3] = char(length);
    return bytes;
}

} // namespace

class TestKelIpcFrameReader : public QObject
{
    Q_OBJECT

private slots:
    void encode_data();
    void encode();
    void read_data();
    void read();
};

void TestKelIpcFrameReader::encode_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("expectedStart");

    QTest::newRow("empty") << QByteArray() << QByteArray::fromHex("00000000");
    // One character but two UTF-8 bytes: the length counts bytes, so it must be 2.
    QTest::newRow("two-byte character") << QString::fromUtf8("é").toUtf8() << QByteArray::fromHex("00000002c3a9");
    // 0x010203 is 66051 bytes. The three low header bytes all differ, so a swapped byte order
    // would show.
    QTest::newRow("every header byte used") << QByteArray(0x010203, 'z') << QByteArray::fromHex("000102037a7a");
}

void TestKelIpcFrameReader::encode()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, expectedStart);

    const QByteArray frame = KelIpcFrameReader::encode(payload);
    QCOMPARE(frame.size(), payload.size() + 4);
    QCOMPARE(frame.left(expectedStart.size()), expectedStart);
    QCOMPARE(frame.mid(4), payload);
}

void TestKelIpcFrameReader::read_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<QList<QByteArray>>("expectedFrames");
    QTest::addColumn<KelIpcFrameReader::Status>("finalStatus");
    QTest::addColumn<bool>("partialAtEnd");

    using Status = KelIpcFrameReader::Status;
    const QByteArray abc = KelIpcFrameReader::encode("abc");
    const QByteArray unicode = KelIpcFrameReader::encode(QString::fromUtf8("Grüße 你好 🎓").toUtf8());
    const QByteArray empty = KelIpcFrameReader::encode(QByteArray());

    QTest::newRow("nothing buffered") << QByteArray() << 1 << QList<QByteArray>() << Status::NeedMore << false;
    QTest::newRow("empty text") << empty << 4 << QList<QByteArray>{""} << Status::NeedMore << false;
    QTest::newRow("one frame in one chunk") << abc << 64 << QList<QByteArray>{"abc"} << Status::NeedMore << false;
    QTest::newRow("three frames in one chunk")
        << abc + empty + unicode << 1024 << QList<QByteArray>{"abc", "", QString::fromUtf8("Grüße 你好 🎓").toUtf8()}
        << Status::NeedMore << false;
    QTest::newRow("byte by byte") << abc + unicode + empty << 1
                                  << QList<QByteArray>{"abc", QString::fromUtf8("Grüße 你好 🎓").toUtf8(), ""}
                                  << Status::NeedMore << false;
    // The 14 bytes arrive as 3, 3, 3, 3 and 2. The first chunk ends inside a header, and the third
    // completes "abc" while already bringing two bytes of the next header.
    QTest::newRow("chunks across header and payload")
        << abc + abc << 3 << QList<QByteArray>{"abc", "abc"} << Status::NeedMore << false;
    QTest::newRow("half a header") << header(3).left(2) << 1 << QList<QByteArray>() << Status::NeedMore << true;
    QTest::newRow("payload incomplete") << abc + header(5) + "12" << 2 << QList<QByteArray>{"abc"} << Status::NeedMore
                                        << true;
    // The limit itself is still accepted; one byte more, in the next row, is refused, yet the
    // whole frame before it is delivered.
    QTest::newRow("length at the limit waits for its payload")
        << header(quint32(KelIpcConstants::kMaxFrameBytes)) << 4 << QList<QByteArray>() << Status::NeedMore << true;
    QTest::newRow("length above the limit") << abc + header(quint32(KelIpcConstants::kMaxFrameBytes + 1)) << 64
                                            << QList<QByteArray>{"abc"} << Status::TooLarge << true;
    QTest::newRow("largest length") << header(0xffffffffu) << 4 << QList<QByteArray>() << Status::TooLarge << true;
}

void TestKelIpcFrameReader::read()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, chunkSize);
    QFETCH(QList<QByteArray>, expectedFrames);
    QFETCH(KelIpcFrameReader::Status, finalStatus);
    QFETCH(bool, partialAtEnd);

    // The bytes arrive chunk by chunk, the way a socket delivers them; after each chunk the reader takes
    // every whole frame there is.
    QByteArray arrived;
    // The buffer reads from arrived itself, not from a copy, so bytes appended later become
    // readable through the open device.
    QBuffer device(&arrived);
    QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    KelIpcFrameReader reader;
    QList<QByteArray> frames;
    KelIpcFrameReader::Status status = KelIpcFrameReader::Status::NeedMore;
    int offset = 0;
    // The body runs once even for an empty stream, so the reader is also asked when nothing has
    // arrived. chunkSize must be positive or offset would never advance.
    do {
        arrived.append(stream.mid(offset, chunkSize));
        offset += chunkSize;
        QByteArray payload;
        while ((status = reader.next(device, &payload)) == KelIpcFrameReader::Status::Frame)
            frames.append(payload);
    } while (offset < stream.size() && status != KelIpcFrameReader::Status::TooLarge);

    QCOMPARE(frames, expectedFrames);
    QCOMPARE(status, finalStatus);
    QCOMPARE(reader.hasPartialFrame(device), partialAtEnd);
}

QTEST_GUILESS_MAIN(TestKelIpcFrameReader)
#include "tst_kelipcframereader.moc"
