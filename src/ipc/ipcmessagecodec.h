#ifndef TAVIX_IPCMESSAGECODEC_H
#define TAVIX_IPCMESSAGECODEC_H

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The wire form of the messages exchanged with the update service: the JSON object as indented JSON text
// (keys in ascending order, four-space indentation, a line break after the closing brace) in UTF-8, then
// Base64 (standard alphabet, "=" padding, no line breaks).
namespace IpcMessageCodec {

// The indented JSON text of a message, as UTF-8 bytes.
QByteArray jsonText(const QJsonObject& message);

// The channel text of a message.
QString encode(const QJsonObject& message);

// Reads one channel text leniently: characters outside the Base64 alphabet are skipped, the bytes are read
// as UTF-8. Returns false when the text does not parse as a JSON document (the message is then dropped);
// otherwise *message receives the document's top-level object (empty when it is not an object) and
// *decodedText the decoded JSON text.
bool decode(const QString& text, QJsonObject* message, QString* decodedText = nullptr);

// The outcome of an "ID_Install_Finish" report: success only when its "result" is missing or the JSON
// number 0; any other value ("0" as text, 1, 1.5, true, null, an object) is a failed installation.
bool installSucceeded(const QJsonObject& answer);

} // namespace IpcMessageCodec

#endif // TAVIX_IPCMESSAGECODEC_H
