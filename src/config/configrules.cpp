/*
 * Turns a screen width into a scale factor, a language name into a translation path, and a launch
 * object or INI text into one value, without reading files or changing shared state.
 */
#include "configrules.h"

#include <QStringList>

namespace {
const QString translationPattern = QStringLiteral(":/translations/TavixSoftwareUpdate_%1.qm");
} // namespace

// Tested from the largest width down: 1366 fails the first test and gives 1.0, while 0 falls
// through to 0.8.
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
        // The path is built from the listed spelling because Qt resource paths are case-sensitive:
        // "EN_us" has to give the en_US file.
        if (language.compare(name, Qt::CaseInsensitive) == 0)
            return translationPattern.arg(name);
    }
    return translationPattern.arg(QStringLiteral("zh_CN"));
}

QString launchLanguage(const QJsonObject& launchObject)
{
    // toObject gives an empty object for a missing or non-object value, so no level needs its own
    // test.
    return launchObject.value(QLatin1String("property"))
        .toObject()
        .value(QLatin1String("data"))
        .toObject()
        .value(QLatin1String("style"))
        .toObject()
        .value(QLatin1String("language"))
        .toString();
}

QString iniValue(const QByteArray& content, const QString& group, const QString& key)
{
    QString value;
    QString section;
    const QString text = QString::fromUtf8(content);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also removes the "\r" that CRLF line ends leave behind.
        QString line = lines.at(i).trimmed();
        if (i == 0 && line.startsWith(QChar(0xFEFF)))
            line = line.mid(1).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const int close = line.indexOf(QLatin1Char(']'));
            // For "[ main ]" close is 7, mid(1, 6) gives " main ", and trimming leaves "main".
            section = close < 0 ? line.mid(1) : line.mid(1, close - 1).trimmed();
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals < 0 || section != group || line.left(equals).trimmed() != key)
            continue;
        value = line.mid(equals + 1).trimmed();
        // The size test keeps a single quote character from counting as both the opening and the
        // closing one.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
    }
    return value;
}
