/*
 * Converts messages between JSON objects and Base64 text and judges the result field of an
 * installation report.
 */
#include "ipcmessagecodec.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

namespace IpcMessageCodec {

QByteArray jsonText(const QJsonObject& message)
{
    return QJsonDocument(message).toJson(QJsonDocument::Indented);
}

QString encode(const QJsonObject& message)
{
    return QString::fromLatin1(jsonText(message).toBase64());
}

bool decode(const QString& text, QJsonObject* message, QString* decodedText)
{
    // Going through QString replaces invalid UTF-8 before parsing, so decodedText receives exactly
    // the text that was parsed.
    const QString json = QString::fromUtf8(QByteArray::fromBase64(text.toUtf8()));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    // Both outputs are optional and stay untouched when parsing fails.
    if (message)
        *message = document.object();
    if (decodedText)
        *decodedText = json;
    return true;
}

bool installSucceeded(const QJsonObject& answer)
{
    const QJsonValue result = answer.value(QLatin1String("result"));
    return result.isUndefined() || (result.isDouble() && result.toDouble() == 0.0);
}

} // namespace IpcMessageCodec
