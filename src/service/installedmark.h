#ifndef TAVIX_INSTALLEDMARK_H
#define TAVIX_INSTALLEDMARK_H

#include <QString>

// The installed-version mark the updater reads: a child group "V<version>" in the package's system settings
// store (Platform::openSystemSettings(<package>)). The store's other groups stay as they are.
namespace InstalledMark {

bool write(const QString& package, const QString& version);

} // namespace InstalledMark

#endif // TAVIX_INSTALLEDMARK_H
