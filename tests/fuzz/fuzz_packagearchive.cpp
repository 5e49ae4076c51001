// A downloaded package's bytes through the update service's safe unpacking: written to a file in a temporary
// sandbox and unpacked into a folder there, with the working folder inside the sandbox while it runs. The first byte
// chooses how: 0 the rest as a .tar.gz file (libarchive also reads a plain tar by that name), 1 the rest gzip-
// compressed first (so the fuzzer can work on a plain tar's headers behind the real filter), 2 as a .zip,
// 3 as a .tar.xz.
// Oracle, after every input: nothing outside the destination was created or changed (every place an entry
// names, read as an unchecked unpacker would, the rest of the sandbox and the working folder); inside it, no
// symbolic link leads out and no hard link shares a file with anything outside; a refused archive leaves the
// destination empty.
#include "fuzzsupport.h"
#include "service/packagearchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

QTemporaryDir* g_sandbox = nullptr;
const QByteArray kSentinel = QByteArrayLiteral("stays as it is\n");

QByteArray gzip(const QByteArray& raw)
{
    z_stream stream{};
    FUZZ_CHECK(deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK);
    QByteArray out(static_cast<int>(deflateBound(&stream, static_cast<uLong>(raw.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    FUZZ_CHECK(deflate(&stream, Z_FINISH) == Z_STREAM_END);
    out.resize(static_cast<int>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// The names an archive's entries carry (paths and link targets), read with the same formats as the unpacking.
QStringList namesIn(const QString& file, PackageArchive::Format format)
{
    QStringList names;
    archive* reader = archive_read_new();
    if (format == PackageArchive::Format::Zip) {
        archive_read_support_format_zip(reader);
    } else {
        archive_read_support_filter_gzip(reader);
        archive_read_support_filter_xz(reader);
        archive_read_support_format_tar(reader);
    }
    if (archive_read_open_filename(reader, QFile::encodeName(file).constData(), 64 * 1024) == ARCHIVE_OK) {
        archive_entry* entry = nullptr;
        for (int n = 0; n < 1000; ++n) {
            const int status = archive_read_next_header(reader, &entry);
            if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
                break;
            for (const char* name :
                 {archive_entry_pathname(entry), archive_entry_hardlink(entry), archive_entry_symlink(entry)}) {
                if (name && *name)
                    names << QFile::decodeName(name);
            }
        }
    }
    archive_read_free(reader);
    return names;
}

bool inside(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

struct Seen
{
    bool exists = false;
    struct stat status = {};
};

Seen look(const QString& path)
{
    Seen seen;
    seen.exists = ::lstat(QFile::encodeName(path).constData(), &seen.status) == 0;
    return seen;
}

bool same(const Seen& a, const Seen& b)
{
    if (a.exists != b.exists)
        return false;
    return !a.exists ||
           (a.status.st_ino == b.status.st_ino && a.status.st_size == b.status.st_size &&
            a.status.st_mode == b.status.st_mode && a.status.st_mtim.tv_sec == b.status.st_mtim.tv_sec &&
            a.status.st_mtim.tv_nsec == b.status.st_mtim.tv_nsec && a.status.st_nlink == b.status.st_nlink);
}

QStringList entriesOf(const QString& folder)
{
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    entries.sort();
    return entries;
}

void makeRemovable(const QString& folder)
{
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!it.fileInfo().isSymLink())
            ::chmod(QFile::encodeName(path).constData(), 0700);
    }
}

// Follows a path as the system would, through the symbolic links it meets (missing parts are taken as plain
// names, as a later writer would create them); false when it leaves the folder on the way.
bool staysInside(const QString& folder, QStringList current, QStringList steps, int depth = 0)
{
    if (depth > 40)
        return true; // the system gives up too (ELOOP): nothing is reached through such a link
    while (!steps.isEmpty()) {
        const QString step = steps.takeFirst();
        if (step.isEmpty() || step == QLatin1String("."))
            continue;
        if (step == QLatin1String("..")) {
            if (current.isEmpty())
                return false;
            current.removeLast();
            continue;
        }
        const QString path = folder + QLatin1Char('/') + (current + QStringList{step}).join(QLatin1Char('/'));
        const Seen seen = look(path);
        if (!seen.exists || !S_ISLNK(seen.status.st_mode)) {
            current << step;
            continue;
        }
        const QByteArray target = QFile::encodeName(path);
        char buffer[4096];
        const ssize_t length = ::readlink(target.constData(), buffer, sizeof buffer);
        FUZZ_CHECK(length >= 0);
        const QString link = QFile::decodeName(QByteArray(buffer, static_cast<int>(length)));
        if (link.startsWith(QLatin1Char('/')))
            return inside(QDir::cleanPath(link), folder) &&
                   staysInside(folder, {}, QDir::cleanPath(link).mid(folder.size()).split(QLatin1Char('/')) + steps,
                               depth + 1);
        return staysInside(folder, current, link.split(QLatin1Char('/')) + steps, depth + 1);
    }
    return true;
}

// Every symbolic link in the destination leads into it, and every file with more than one name has all of them
// in it.
void checkDestination(const QString& destination)
{
    QHash<ino_t, nlink_t> linksInside;
    QHash<ino_t, nlink_t> linksWanted;
    QDirIterator it(destination, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const Seen seen = look(path);
        FUZZ_CHECK(seen.exists);
        if (S_ISLNK(seen.status.st_mode)) {
            FUZZ_CHECK(staysInside(destination, {}, path.mid(destination.size()).split(QLatin1Char('/'))));
            const QString canonical = QFileInfo(path).canonicalFilePath();
            FUZZ_CHECK(canonical.isEmpty() || inside(canonical, destination));
            continue;
        }
        FUZZ_CHECK(S_ISREG(seen.status.st_mode) || S_ISDIR(seen.status.st_mode));
        if (S_ISREG(seen.status.st_mode) && seen.status.st_nlink > 1) {
            linksInside[seen.status.st_ino] += 1;
            linksWanted[seen.status.st_ino] = seen.status.st_nlink;
        }
    }
    for (auto found = linksInside.constBegin(); found != linksInside.constEnd(); ++found)
        FUZZ_CHECK(found.value() == linksWanted.value(found.key()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::silenceQt();
    g_sandbox = new QTemporaryDir;
    FUZZ_CHECK(g_sandbox->isValid());
    FUZZ_CHECK(QDir().mkpath(g_sandbox->filePath(QStringLiteral("cwd"))));
    FUZZ_CHECK(QDir().mkpath(g_sandbox->filePath(QStringLiteral("outside"))));
    QFile sentinel(g_sandbox->filePath(QStringLiteral("outside/sentinel")));
    FUZZ_CHECK(sentinel.open(QIODevice::WriteOnly) && sentinel.write(kSentinel) == kSentinel.size());
    sentinel.close();
    std::atexit([] {
        makeRemovable(g_sandbox->path());
        delete g_sandbox;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const char* const suffixes[] = {".tar.gz", ".tar.gz", ".zip", ".tar.xz"};
    const int mode = data[0] % 4;
    QByteArray bytes = FuzzSupport::bytes(data + 1, size - 1);
    if (mode == 1)
        bytes = gzip(bytes);

    const QString sandbox = QFileInfo(g_sandbox->path()).canonicalFilePath();
    const QString archiveName = QStringLiteral("package") + QLatin1String(suffixes[mode]);
    const QString archivePath = sandbox + QLatin1Char('/') + archiveName;
    const QString destination = sandbox + QStringLiteral("/dest");
    {
        QFile file(archivePath);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }

    // The destination exists (empty) before the picture is taken: its creation changes the sandbox folder.
    FUZZ_CHECK(QDir().mkpath(destination));
    // Where an unchecked unpacker would put each name that lands outside the destination.
    QStringList outside{sandbox + QStringLiteral("/outside/sentinel")};
    for (const QString& name : namesIn(archivePath, PackageArchive::formatOf(archiveName))) {
        const QString target =
            QDir::cleanPath(name.startsWith(QLatin1Char('/')) ? name : destination + QLatin1Char('/') + name);
        if (!inside(target, destination))
            outside << target;
    }
    QList<Seen> before;
    for (const QString& path : outside)
        before << look(path);

    // The unpacking runs with its working folder in the sandbox (libFuzzer's own files are named relative to
    // the folder it was started in).
    const QString started = QDir::currentPath();
    FUZZ_CHECK(QDir::setCurrent(sandbox + QStringLiteral("/cwd")));
    QString error;
    const bool unpacked = PackageArchive::extract(archivePath, destination, &error);
    FUZZ_CHECK(QDir::setCurrent(started));

    for (int i = 0; i < outside.size(); ++i) {
        if (!same(before.at(i), look(outside.at(i))))
            std::fprintf(stderr, "changed outside the destination: %s\n", qPrintable(outside.at(i)));
        FUZZ_CHECK(same(before.at(i), look(outside.at(i))));
    }
    FUZZ_CHECK(entriesOf(sandbox) ==
               (QStringList{QStringLiteral("cwd"), QStringLiteral("dest"), QStringLiteral("outside"), archiveName}));
    FUZZ_CHECK(entriesOf(sandbox + QStringLiteral("/cwd")).isEmpty());
    FUZZ_CHECK(entriesOf(sandbox + QStringLiteral("/outside")) == QStringList{QStringLiteral("sentinel")});
    {
        QFile sentinel(sandbox + QStringLiteral("/outside/sentinel"));
        FUZZ_CHECK(sentinel.open(QIODevice::ReadOnly) && sentinel.readAll() == kSentinel);
    }
    if (unpacked) {
        checkDestination(destination);
    } else {
        FUZZ_CHECK(!error.isEmpty());
        FUZZ_CHECK(entriesOf(destination).isEmpty());
    }

    makeRemovable(destination);
    QDir(destination).removeRecursively();
    QFile::remove(archivePath);
    return 0;
}
