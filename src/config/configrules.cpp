#include "configrules.h"

#include <QStringList>

namespace {
const QString translationPattern = QStringLiteral(":/translations/TavixSoftwareUpdate_%1.qm");
} // namespace

double scaleFactorForWidth(int availableWidth)
{
    if (availableWidth >= 3840)
        return 2.0;
    if (availableWidth >= 1025)
        return 1.0;
    return 0.8;
}

QString translationFileForLanguage(const QString& language)
{
    static const QStringList known{QStringLiteral("en_US"), QStringLiteral("zh_CN"), QStringLiteral("mn")};
    for (const QString& name : known) {
        if (language.compare(name, Qt::CaseInsensitive) == 0)
            return translationPattern.arg(name);
    }
    return translationPattern.arg(QStringLiteral("zh_CN"));
}

QString launchLanguage(const QJsonObject& launchObject)
{
    return launchObject.value(QLatin1String("property"))
        .toObject()
        .value(QLatin1String("data"))
        .toObject()
        .value(QLatin1String("style"))
        .toObject()
        .value(QLatin1String("language"))
        .toString();
}
