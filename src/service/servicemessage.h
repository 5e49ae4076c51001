#ifndef TAVIX_SERVICEMESSAGE_H
#define TAVIX_SERVICEMESSAGE_H

#include <QJsonObject>
#include <QString>

// The messages of the channel as the service reads and writes them, in the channel's wire form
// (IpcMessageCodec: indented JSON text in UTF-8, then Base64).
namespace ServiceMessage {

QString encode(const QJsonObject& message);
// Stricter than the updater's reading: false when the text does not decode to a JSON object.
bool decode(const QString& text, QJsonObject* message);

// The answers, with the field names and spellings the updater reads.
QJsonObject checkFinish(const QString& appname, const QString& version, const QString& reference);
QJsonObject progress(const QString& package, int percent);
QJsonObject downloadFinished(const QString& package, bool success);
QJsonObject installFinish(const QString& package, int result);

// The indented JSON text of an object, as the version answer's "reference" carries it.
QString indentedText(const QJsonObject& object);

} // namespace ServiceMessage

#endif // TAVIX_SERVICEMESSAGE_H
