// The update service's channel texts as the page reads them.
// Oracle: a text that decodes is a message that, written out again, decodes to a message with the same channel
// text, and the decoded JSON text reads as that message too. (Messages are compared by their channel text: Qt
// reads an integer beyond 2^53 as a double, so the value itself may change once, in the first reading.)
#include "fuzzsupport.h"
#include "ipc/ipcmessagecodec.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(FuzzSupport::bytes(data, size));
    QJsonObject message;
    QString decodedText;
    if (!IpcMessageCodec::decode(text, &message, &decodedText))
        return 0;

    const QString again = IpcMessageCodec::encode(message);
    QJsonObject reread;
    FUZZ_CHECK(IpcMessageCodec::decode(again, &reread));
    FUZZ_CHECK(IpcMessageCodec::encode(reread) == again);
    FUZZ_CHECK(IpcMessageCodec::encode(QJsonDocument::fromJson(decodedText.toUtf8()).object()) == again);
    return 0;
}
