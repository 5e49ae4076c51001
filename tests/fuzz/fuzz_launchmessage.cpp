// The launch message: any argument text a product (or anyone) passes on the command line.
// Oracle: a message that decodes to a JSON object decodes to the same object again after it is written out
// as a launch message, and the launch object carries that object's property.
#include "app/launchmessage.h"
#include "fuzzsupport.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString message = QString::fromUtf8(FuzzSupport::bytes(data, size));
    const QJsonObject launch = parseLaunchMessage(message, size % 2 == 0);
    FUZZ_CHECK(launch.value(QLatin1String("eventid")).toString() == LaunchIds::updateCommand);

    const QJsonDocument document = decodeLaunchDocument(message);
    if (document.isObject()) {
        const QJsonObject root = document.object();
        const QByteArray written = QJsonDocument(root).toJson(QJsonDocument::Compact);
        const QString again = QString::fromLatin1(written.toBase64());
        // Compared as the object reads after one trip through Qt's JSON text: Qt writes a whole number above 2^53
        // with digits that read back as a neighbouring double.
        FUZZ_CHECK(decodeLaunchMessage(again) == QJsonDocument::fromJson(written).object());
        QJsonObject property = root.value(QLatin1String("property")).toObject();
        if (property.value(QLatin1String("user")).toObject().isEmpty())
            property.remove(QStringLiteral("user"));
        FUZZ_CHECK(launch.value(QLatin1String("property")).toObject() == property);
        FUZZ_CHECK(singleInstanceKey(message) ==
                   property.value(QLatin1String("appname")).toString() + QStringLiteral("Update"));
    }
    return 0;
}
