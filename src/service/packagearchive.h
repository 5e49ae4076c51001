#ifndef TAVIX_PACKAGEARCHIVE_H
#define TAVIX_PACKAGEARCHIVE_H

#include <QString>

// Package formats and their safe extraction with libarchive.
namespace PackageArchive {

enum class Format
{
    Unknown,
    TarGz,
    TarXz,
    Zip,
    Deb
};

// By file name, case-insensitively: ".tar.gz" ".tgz" ".tar.xz" ".zip" ".deb".
Format formatOf(const QString& fileName);

// Pure: a relative path without "..", without NUL, not empty ("/" and "\" both count as separators).
bool isSafeEntryPath(const QString& entryPath);

// Unpacks a .tar.gz, .tgz, .tar.xz or .zip (chosen by its name) into destinationDir, which must be empty or
// not exist yet. Every entry is checked before anything is written: an absolute or ".." path, a symbolic link
// that leads out of the destination, an entry under a symbolic link, a hard link to anything but a safe path,
// or a device or pipe refuses the whole archive. Modes are kept (an install script stays executable); owners
// are not. On failure the destination is left empty and error says why.
bool extract(const QString& archivePath, const QString& destinationDir, QString* error);

} // namespace PackageArchive

#endif // TAVIX_PACKAGEARCHIVE_H
