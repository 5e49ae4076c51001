/*
 * Cuts a package's base name out of its download URL by plain text search.
 */
#include "cloud/packagename.h"

QString packageBaseName(const QString& url, const QString& fallbackName)
{
    if (url.isEmpty())
        return fallbackName;
    // Without a "/", lastIndexOf gives -1, so mid starts at 0 and keeps the whole text.
    const QString fileName = url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = fileName.indexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}
