#ifndef TAVIX_PACKAGENAME_H
#define TAVIX_PACKAGENAME_H

#include <QString>

// The name of a package from its download URL: the text after the URL's last "/" up to, not including,
// the first "." after it ("http://host/dir/tools.setup.zip" gives "tools"). A URL without "/" is taken
// as a bare file name. Only an empty URL gives fallbackName; a non-empty URL whose file part starts with
// "." or ends in "/" gives the empty name.
QString packageBaseName(const QString& url, const QString& fallbackName = QString());

#endif // TAVIX_PACKAGENAME_H
