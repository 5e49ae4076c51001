/*
 * Decodes the Base64 launch message and builds from it the single-instance key and the launch
 * object that the scenario manager reads. Bad input raises no error: it ends in empty strings or
 * an empty property object.
 */
#include "launchmessage.h"

#include <QByteArray>

QString launchArgument(const QStringList& arguments)
{
    return arguments.size() > 1 ? arguments.at(1) : QString();
}

QJsonDocument decodeLaunchDocument(const QString& message)
{
    // QByteArray::fromBase64 in its default mode skips every character outside the alphabet.
    const QByteArray decoded = QByteArray::fromBase64(message.toUtf8());
    // The round trip through QString replaces invalid UTF-8 sequences before the JSON parser sees
    // them.
    const QString text = QString::fromUtf8(decoded);
    return QJsonDocument::fromJson(text.toUtf8());
}

QJsonObject decodeLaunchMessage(const QString& message)
{
    return decodeLaunchDocument(message).object();
}

QString launchAppName(const QString& message)
{
    return decodeLaunchMessage(message)
        .value(QLatin1String("property"))
        .toObject()
        .value(QLatin1String("appname"))
        .toString();
}

QString singleInstanceKey(const QString& message)
{
    // An appname "Foo" gives "FooUpdate". Messages without a readable appname all share the key
    // "Update".
    return launchAppName(message) + QStringLiteral("Update");
}

QJsonObject parseLaunchMessage(const QString& message, bool fromCompanion)
{
    QJsonObject launch;
    launch.insert(QStringLiteral("scenario"), LaunchIds::scenarioUnknown);
    QJsonObject property;
    QJsonObject user;

    const QJsonDocument document = decodeLaunchDocument(message);
    if (document.isNull()) {
        // Text that is no JSON document may be one name|value pair: "a|b" gives {"a":"b"}, "a|"
        // gives an empty value, and "a|b|c" has three parts and leaves the property empty.
        const QStringList parts = message.split(QLatin1Char('|'), Qt::KeepEmptyParts);
        if (parts.size() == 2)
            property.insert(parts.at(0), parts.at(1));
    } else {
        const QJsonObject root = document.object();
        property = root.value(QLatin1String("property")).toObject();
        launch.insert(QStringLiteral("scenario"), root.value(QLatin1String("scenario")).toString());
        user = property.value(QLatin1String("user")).toObject();
    }
    if (user.isEmpty())
        property.remove(QStringLiteral("user"));

    // Set after the decoding and independent of it: an "eventid" or "from" at the root of the
    // message is not taken over.
    launch.insert(QStringLiteral("eventid"), LaunchIds::updateCommand);
    launch.insert(QStringLiteral("from"), LaunchIds::fromApplication);
    if (fromCompanion)
        launch.insert(QStringLiteral("from"), LaunchIds::fromCompanion);
    launch.insert(QStringLiteral("property"), property);
    return launch;
}
