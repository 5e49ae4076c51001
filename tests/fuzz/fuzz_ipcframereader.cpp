// The channel's frame reader: any bytes a peer writes to the local socket.
// Oracles: the stream cut anywhere gives the same frames and ends in the same state as the stream read at once;
// every frame read is the announced length of payload, and the frames written out again are the bytes consumed.
#include "fuzzsupport.h"
#include "kelipcconstants.h"
#include "kelipcframereader.h"

#include <QList>

namespace {

struct Reading
{
    QList<QByteArray> frames;
    KelIpcFrameReader::Status last = KelIpcFrameReader::Status::NeedMore;
};

// Reads every frame the device holds, as the channel does on readyRead.
void drain(KelIpcFrameReader& reader, QIODevice& device, Reading* reading)
{
    while (reading->last != KelIpcFrameReader::Status::TooLarge) {
        QByteArray payload;
        reading->last = reader.next(device, &payload);
        if (reading->last != KelIpcFrameReader::Status::Frame)
            return;
        reading->frames << payload;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const uint32_t seed =
        uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    const QByteArray stream = FuzzSupport::bytes(data + 4, size - 4);

    KelIpcFrameReader whole;
    FuzzSupport::ChunkDevice wholeDevice;
    wholeDevice.feed(stream);
    Reading atOnce;
    drain(whole, wholeDevice, &atOnce);

    KelIpcFrameReader cut;
    FuzzSupport::ChunkDevice cutDevice;
    Reading inPieces;
    int from = 0;
    QList<int> cuts = FuzzSupport::cutPoints(seed, stream.size());
    cuts << stream.size();
    for (int to : cuts) {
        cutDevice.feed(stream.mid(from, to - from));
        from = to;
        drain(cut, cutDevice, &inPieces);
    }

    FUZZ_CHECK(inPieces.frames == atOnce.frames);
    FUZZ_CHECK(inPieces.last == atOnce.last);
    FUZZ_CHECK(cut.pendingLength() == whole.pendingLength());
    FUZZ_CHECK(cutDevice.bytesAvailable() == wholeDevice.bytesAvailable());

    QByteArray written;
    for (const QByteArray& frame : atOnce.frames) {
        FUZZ_CHECK(frame.size() <= KelIpcConstants::kMaxFrameBytes);
        written += KelIpcFrameReader::encode(frame);
    }
    FUZZ_CHECK(stream.startsWith(written));
    const qint64 headerRead = whole.pendingLength() >= 0 ? KelIpcConstants::kHeaderBytes : 0;
    FUZZ_CHECK(written.size() + headerRead + wholeDevice.bytesAvailable() == stream.size());
    FUZZ_CHECK(whole.hasPartialFrame(wholeDevice) == (written.size() < stream.size()));
    return 0;
}
