// An archive entry's path, as a downloaded package names it, through the check the update service makes before
// it unpacks anything.
// Oracle: a path that is empty, holds a NUL, starts with "/" or "\" or has a ".." component (either separator)
// is refused; a path that passes stays inside the folder it is unpacked into, with either separator.
#include "fuzzsupport.h"
#include "service/packagearchive.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Entry names are bytes; the service reads them as the file system's names.
    const QString path = QFile::decodeName(FuzzSupport::bytes(data, size));
    const bool safe = PackageArchive::isSafeEntryPath(path);

    const QStringList components = path.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    const bool dotDot = components.contains(QStringLiteral(".."));
    if (path.isEmpty() || path.contains(QChar(0)) || path.startsWith(QLatin1Char('/')) ||
        path.startsWith(QLatin1Char('\\')) || dotDot)
        FUZZ_CHECK(!safe);
    if (!safe)
        return 0;

    const QString destination = QStringLiteral("/var/lib/Ombrel/TavixUpdateService/install/x");
    for (const QString& separated : {path, QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))}) {
        const QString target = QDir::cleanPath(destination + QLatin1Char('/') + separated);
        FUZZ_CHECK(target == destination || target.startsWith(destination + QLatin1Char('/')));
    }
    return 0;
}
