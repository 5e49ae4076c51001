/*
 * Builds the service's outgoing messages as JSON objects and converts between objects and channel
 * text. The builders only fill in fields; a message becomes sendable text through encode(), and
 * decode() is the way back.
 */
#include "service/servicemessage.h"

#include "ipc/ipcmessagecodec.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace ServiceMessage {

QString encode(const QJsonObject& message)
{
    return IpcMessageCodec::encode(message);
}

bool decode(const QString& text, QJsonObject* message)
{
    // fromBase64() skips invalid characters by default, so damaged text shows up only when the
    // JSON is parsed. Empty text fails there too.
    const QByteArray bytes = QByteArray::fromBase64(text.toUtf8());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A valid JSON array is refused as well. On failure *message keeps its old value.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    *message = document.object();
    return true;
}

QJsonObject checkFinish(const QString& appname, const QString& version, const QString& reference)
{
    return {{QStringLiteral("eventid"), QStringLiteral("ID_Check_Finish")},
            {QStringLiteral("appname"), appname},
            {QStringLiteral("version"), version},
            {QStringLiteral("reference"), reference}};
}

QJsonObject progress(const QString& package, int percent)
{
    // The keys "progess" and "tpye" are part of the wire format; correcting them would hide the
    // values from the reader.
    return {{QStringLiteral("eventid"), QStringLiteral("ID_Server_Progress")},
            {QStringLiteral("msg"), QJsonObject{{QStringLiteral("customField_1"), package}}},
            {QStringLiteral("progess"), percent},
            {QStringLiteral("tpye"), QStringLiteral("download")}};
}

QJsonObject downloadFinished(const QString& package, bool success)
{
    // Here "result" is a boolean, while installFinish() sends a number in which 0 means success.
    return {{QStringLiteral("eventid"), QStringLiteral("ID_Server_Finished")},
            {QStringLiteral("msg"), QJsonObject{{QStringLiteral("customField_1"), package}}},
            {QStringLiteral("result"), success}};
}

QJsonObject installFinish(const QString& package, int result)
{
    return {{QStringLiteral("eventid"), QStringLiteral("ID_Install_Finish")},
            {QStringLiteral("appname"), package},
            {QStringLiteral("result"), result}};
}

QString indentedText(const QJsonObject& object)
{
    return QString::fromUtf8(IpcMessageCodec::jsonText(object));
}

} // namespace ServiceMessage
