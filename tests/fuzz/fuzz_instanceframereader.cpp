// The single-instance hand-over: any bytes a process writes to the instance's local socket.
// Oracles: the stream cut anywhere gives the same messages and the same failure as the stream at once; the
// messages framed again read back unchanged.
#include "app/instanceframereader.h"
#include "fuzzsupport.h"

#include <QList>

namespace {

QList<QString> drain(InstanceFrameReader& reader)
{
    QList<QString> messages;
    QString message;
    while (reader.next(&message))
        messages << message;
    return messages;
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

    InstanceFrameReader whole;
    whole.append(stream);
    const QList<QString> atOnce = drain(whole);

    InstanceFrameReader cut;
    QList<QString> inPieces;
    int from = 0;
    QList<int> cuts = FuzzSupport::cutPoints(seed, stream.size());
    cuts << stream.size();
    for (int to : cuts) {
        cut.append(stream.mid(from, to - from));
        from = to;
        inPieces += drain(cut);
    }
    FUZZ_CHECK(inPieces == atOnce);
    FUZZ_CHECK(cut.failed() == whole.failed());

    // The messages framed again read back as the same messages.
    InstanceFrameReader again;
    for (const QString& message : atOnce)
        again.append(InstanceFrame::encode(message));
    FUZZ_CHECK(drain(again) == atOnce);
    FUZZ_CHECK(!again.failed());
    return 0;
}
