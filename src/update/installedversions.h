#ifndef TAVIX_INSTALLEDVERSIONS_H
#define TAVIX_INSTALLEDVERSIONS_H

#include <QString>
#include <QStringList>

// The installed-version marks of a package ("V" + version), as its installers leave them: the names of the
// child groups of the system-scope native settings of organisation "Ombrel", application = the package name.
// Read only; a store that cannot be read gives no marks.
QStringList installedVersions(const QString& package);

#endif // TAVIX_INSTALLEDVERSIONS_H
