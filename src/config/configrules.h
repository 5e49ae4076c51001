#ifndef TAVIX_CONFIGRULES_H
#define TAVIX_CONFIGRULES_H

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Plain decisions of the configuration, kept apart from the objects that apply them.

// The window scale factor for the primary screen's available width W (whole pixels):
// W <= 1024 gives 0.8, 1025..3839 gives 1.0, W >= 3840 gives 2.0.
double scaleFactorForWidth(int availableWidth);

// The embedded translation for a language name: "en_US", "zh_CN" and "mn" in any letter case choose
// their own file; every other name, the empty one included, chooses Simplified Chinese.
QString translationFileForLanguage(const QString& language);

// property -> data -> style -> language of a launch object, empty when any level is missing.
QString launchLanguage(const QJsonObject& launchObject);

// One value of an INI text (UTF-8) as the settings of a version file hold it: the key in the [group]
// section, its value with the surrounding blanks removed and a pair of enclosing double quotes dropped.
// Lines starting with ";" or "#" are comments; a key given twice keeps its last value. Empty when the
// group or the key is missing. (Read from bytes the caller has just read, so a file replaced behind a
// cached copy is never read stale.)
QString iniValue(const QByteArray& content, const QString& group, const QString& key);

#endif // TAVIX_CONFIGRULES_H
