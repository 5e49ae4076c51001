/*
 * Unpacks a gzip or xz tar or a zip into an empty folder, reading the archive twice. The first
 * pass collects a normalised Entry for each header and reads all the data; checkTree() then judges
 * the list as a whole, because a link can only be judged against the other links. The second pass
 * writes to disk and compares each header with the list by position, so both passes must describe
 * entries the same way. extract() drives the order and clears the destination when the writing
 * fails.
 */
#include "packagearchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QVector>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace PackageArchive {

namespace {

// Bounds the recursion of resolveInside(). Two links that point at each other, a to b and b to a,
// would otherwise be followed without end; past this depth the link counts as leading out.
const int kMaxLinkDepth = 32;
const int kReadBlock = 64 * 1024;

// What one header says, kept from the first pass. writeEntries() compares path, type and both link
// fields with what it reads later, so these hold the archive's names without the destination in
// front.
struct Entry
{
    QString path;     // normalised: no "." or empty components, "" for the top folder itself
    mode_t type = 0;  // AE_IFREG, AE_IFDIR, AE_IFLNK, ...
    QString symlink;  // target of a symbolic link, as stored
    QString hardlink; // normalised path of a hard link's target
    bool isHardlink = false;
};

// Lets every early return release the reader, including one whose opening failed.
struct ReaderDeleter
{
    void operator()(archive* a) const { archive_read_free(a); }
};
// Freeing also closes a writer that is still open, but the outcome is lost here. That is why
// writeEntries() closes the writer itself and looks at the status.
struct WriterDeleter
{
    void operator()(archive* a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<archive, ReaderDeleter>;
using Writer = std::unique_ptr<archive, WriterDeleter>;

// Callers may pass a null error when they don't need the reason.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// libarchive returns null when it has recorded no message, which QString must not turn into an
// empty reason.
QString libarchiveError(archive* a)
{
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown libarchive error");
}

// Brings different spellings of a path to one form: "./usr//bin/" gives "usr", "bin", and "./"
// gives an empty list. A ".." is kept, since resolveInside() has to act on it.
QStringList components(const QString& path)
{
    QStringList parts;
    for (const QString& part : path.split(QLatin1Char('/'))) {
        if (!part.isEmpty() && part != QLatin1String("."))
            parts.append(part);
    }
    return parts;
}

// Enables just the filter and format that the file name promises, before opening, so an xz archive
// named ".tar.gz" is not read as one. An empty Reader means failure, with the reason in error.
Reader openReader(const QString& archivePath, Format format, QString* error)
{
    Reader reader(archive_read_new());
    switch (format) {
    case Format::TarGz:
        archive_read_support_filter_gzip(reader.get());
        archive_read_support_format_tar(reader.get());
        break;
    case Format::TarXz:
        archive_read_support_filter_xz(reader.get());
        archive_read_support_format_tar(reader.get());
        break;
    case Format::Zip:
        archive_read_support_format_zip(reader.get());
        break;
    // Unknown and Deb end up here.
    default:
        setError(error, QStringLiteral("%1 is not an archive that can be unpacked").arg(archivePath));
        return Reader();
    }
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), kReadBlock) !=
        ARCHIVE_OK) {
        setError(error, QStringLiteral("cannot open %1: %2").arg(archivePath, libarchiveError(reader.get())));
        return Reader();
    }
    return reader;
}

// One entry as read, checked on its own; false with the reason when it is unsafe by itself.
bool describe(archive_entry* raw, Entry* entry, QString* error)
{
    // A header without a usable name becomes an empty string, which isSafeEntryPath() refuses.
    const char* path = archive_entry_pathname(raw);
    const QString name = path ? QFile::decodeName(path) : QString();
    if (!isSafeEntryPath(name)) {
        setError(error, QStringLiteral("unsafe entry path \"%1\"").arg(name));
        return false;
    }
    // Normalised after the check, so "./a/" and "a" are the same entry for the lookups in
    // checkTree().
    entry->path = components(name).join(QLatin1Char('/'));
    entry->type = archive_entry_filetype(raw);
    // Hard links return before the type switch, so the type in their header is not judged here.
    // The target must name something below the top folder: "./" has no components left and is
    // refused.
    if (const char* target = archive_entry_hardlink(raw)) {
        const QString targetName = QFile::decodeName(target);
        if (!isSafeEntryPath(targetName) || components(targetName).isEmpty()) {
            setError(error, QStringLiteral("hard link \"%1\" leads to \"%2\"").arg(name, targetName));
            return false;
        }
        entry->isHardlink = true;
        entry->hardlink = components(targetName).join(QLatin1Char('/'));
        return true;
    }
    switch (entry->type) {
    case AE_IFREG:
    case AE_IFDIR:
        return true;
    // The target is stored unjudged, ".." included, because where it leads depends on the other
    // links. A missing target becomes an empty string, which checkTree() refuses.
    case AE_IFLNK: {
        const char* target = archive_entry_symlink(raw);
        entry->symlink = target ? QFile::decodeName(target) : QString();
        return true;
    }
    default:
        setError(error, QStringLiteral("entry \"%1\" is a device, pipe or socket").arg(name));
        return false;
    }
}

// Walks a path through the archive's own tree from the folder `current`, expanding the archive's symbolic
// links as the system would; false when the walk leaves the top folder at any point.
bool resolveInside(QStringList* current, const QStringList& steps, const QHash<QString, QString>& symlinks, int depth)
{
    // `current` works as a stack of folder names, empty at the top folder. With lib pointing to
    // usr/lib, the target "../lib/foo" seen from folder a runs like this: ".." removes a, lib is
    // appended and found to be a link, it is replaced by usr, lib, and foo gives usr/lib/foo.
    if (depth > kMaxLinkDepth)
        return false;
    for (const QString& step : steps) {
        if (step == QLatin1String("..")) {
            // Going up from the top folder is refused at once, even if later steps would come back
            // in.
            if (current->isEmpty())
                return false;
            current->removeLast();
            continue;
        }
        current->append(step);
        const auto link = symlinks.constFind(current->join(QLatin1Char('/')));
        if (link == symlinks.constEnd())
            continue;
        if (link->isEmpty() || link->startsWith(QLatin1Char('/')))
            return false;
        // A relative target counts from the folder that holds the link, so the link's own name
        // goes before the target is walked.
        current->removeLast();
        if (!resolveInside(current, components(*link), symlinks, depth + 1))
            return false;
    }
    return true;
}

// The checks that need the whole list: links out of the destination, entries under a link.
bool checkTree(const QVector<Entry>& entries, QString* error)
{
    // Collected before any check, so an entry is refused for lying under a link whether the link
    // comes earlier or later in the archive. Hard links are left out, as they have no symbolic
    // target of their own.
    QHash<QString, QString> symlinks;
    for (const Entry& entry : entries) {
        if (entry.type == AE_IFLNK && !entry.isHardlink)
            symlinks.insert(entry.path, entry.symlink);
    }
    // Returns the shortest parent path that is a symbolic link, or an empty string. For "a/b/c" it
    // tries "a" and "a/b" but not the full path, so a link does not count as lying under itself.
    const auto underLink = [&](const QString& path) -> QString {
        const QStringList parts = path.split(QLatin1Char('/'));
        for (int length = 1; length < parts.size(); ++length) {
            const QString prefix = parts.mid(0, length).join(QLatin1Char('/'));
            if (symlinks.contains(prefix))
                return prefix;
        }
        return QString();
    };
    for (const Entry& entry : entries) {
        const QString link = underLink(entry.path);
        if (!link.isEmpty()) {
            setError(error, QStringLiteral("entry \"%1\" lies under the symbolic link \"%2\"").arg(entry.path, link));
            return false;
        }
        // The target of a hard link is held to the same rule as an entry's path, and a link to
        // itself is refused.
        if (entry.isHardlink) {
            const QString targetLink = underLink(entry.hardlink);
            if (!targetLink.isEmpty() || entry.hardlink == entry.path) {
                setError(error, QStringLiteral("hard link \"%1\" leads to \"%2\"").arg(entry.path, entry.hardlink));
                return false;
            }
        }
    }
    // Each link is walked from the folder it lies in: "usr/bin/x" starts at usr, bin.
    for (auto it = symlinks.constBegin(); it != symlinks.constEnd(); ++it) {
        QStringList folder = it.key().split(QLatin1Char('/'));
        folder.removeLast();
        // The absolute target has to be caught before components(), which drops the leading slash
        // and would make "/etc" look like a folder inside the archive.
        if (it->isEmpty() || it->startsWith(QLatin1Char('/')) ||
            !resolveInside(&folder, components(*it), symlinks, 0)) {
            setError(error, QStringLiteral("symbolic link \"%1\" leads out to \"%2\"").arg(it.key(), *it));
            return false;
        }
    }
    return true;
}

// Keeps the normal end of the archive apart from a failure, which a bool could not.
enum class Step
{
    Entry,
    End,
    Failed
};

// Reads the next entry's header and describes it; both passes over an archive read it this way.
Step nextEntry(archive* reader, const QString& archivePath, archive_entry** raw, Entry* entry, QString* error)
{
    const int status = archive_read_next_header(reader, raw);
    if (status == ARCHIVE_EOF)
        return Step::End;
    // ARCHIVE_WARN still delivers a usable header, so it passes; other statuses end the pass.
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
        setError(error, QStringLiteral("cannot read %1: %2").arg(archivePath, libarchiveError(reader)));
        return Step::Failed;
    }
    return describe(*raw, entry, error) ? Step::Entry : Step::Failed;
}

// Fills the list in archive order, which writeEntries() relies on when it compares by index.
bool readAllEntries(const QString& archivePath, Format format, QVector<Entry>* entries, QString* error)
{
    Reader reader = openReader(archivePath, format, error);
    if (!reader)
        return false;
    archive_entry* raw = nullptr;
    for (;;) {
        Entry entry;
        const Step step = nextEntry(reader.get(), archivePath, &raw, &entry, error);
        if (step == Step::End)
            break;
        if (step == Step::Failed)
            return false;
        entries->append(entry);
        // Reading the data also proves the whole archive is intact before anything is written.
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int data = ARCHIVE_OK;
        // The loop body is empty on purpose: reading makes libarchive decompress the data.
        // Anything but ARCHIVE_EOF after it, a warning included, refuses the archive.
        while ((data = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
        }
        if (data != ARCHIVE_EOF) {
            setError(error, QStringLiteral("cannot read %1: %2").arg(archivePath, libarchiveError(reader.get())));
            return false;
        }
    }
    return true;
}

// Unpacked folders may carry modes that forbid their own removal, such as read-only ones. The
// owner's rights are added to a folder before it is listed, because listing and entering it need
// them. Links are skipped, since changing permissions would act on what they point to.
void makeRemovable(const QString& folder)
{
    QFile::setPermissions(folder, QFile::permissions(folder) | QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner);
    const QFileInfoList children =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& child : children) {
        if (!child.isSymLink())
            makeRemovable(child.filePath());
    }
}

// Deletes the contents but keeps the folder. isDir() follows links, so a link to a folder is
// sorted out explicitly and removed as a link, without touching its target.
void emptyFolder(const QString& folder)
{
    makeRemovable(folder);
    const QFileInfoList children =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& child : children) {
        if (child.isDir() && !child.isSymLink())
            QDir(child.filePath()).removeRecursively();
        else
            QFile::remove(child.filePath());
    }
}

// The second pass. On failure it returns with whatever was written so far still on disk; extract()
// removes that.
bool writeEntries(const QString& archivePath, Format format, const QString& destination, const QVector<Entry>& checked,
                  QString* error)
{
    Reader reader = openReader(archivePath, format, error);
    if (!reader)
        return false;
    Writer writer(archive_write_disk_new());
    // Entries are written under the destination by absolute names (the process's working folder is not
    // touched); the names were checked above and libarchive refuses ".." and writing through links once more.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    const QString prefix = destination + QLatin1Char('/');
    archive_entry* raw = nullptr;
    for (int index = 0;; ++index) {
        Entry entry;
        const Step step = nextEntry(reader.get(), archivePath, &raw, &entry, error);
        if (step == Step::End)
            break;
        if (step == Step::Failed)
            return false;
        // The file must not have changed since it was checked.
        if (index >= checked.size() || entry.path != checked[index].path || entry.type != checked[index].type ||
            entry.symlink != checked[index].symlink || entry.hardlink != checked[index].hardlink) {
            setError(error, QStringLiteral("%1 changed while it was unpacked").arg(archivePath));
            return false;
        }
        if (entry.path.isEmpty())
            continue; // the top folder itself: the destination keeps its own mode
        // The destination is put in front only after the comparison, which works on the archive's
        // own names.
        archive_entry_set_pathname(raw, QFile::encodeName(prefix + entry.path).constData());
        // A hard link's target needs the same prefix, or it would be looked up from the process's
        // working folder.
        if (entry.isHardlink)
            archive_entry_set_hardlink(raw, QFile::encodeName(prefix + entry.hardlink).constData());
        if (archive_write_header(writer.get(), raw) != ARCHIVE_OK) {
            setError(error, QStringLiteral("cannot unpack \"%1\": %2").arg(entry.path, libarchiveError(writer.get())));
            return false;
        }
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int data = ARCHIVE_OK;
        // Each block carries its offset, so gaps in a sparse file keep their place.
        while ((data = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
            if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
                setError(error,
                         QStringLiteral("cannot write \"%1\": %2").arg(entry.path, libarchiveError(writer.get())));
                return false;
            }
        }
        if (data != ARCHIVE_EOF) {
            setError(error, QStringLiteral("cannot read %1: %2").arg(archivePath, libarchiveError(reader.get())));
            return false;
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
            setError(error, QStringLiteral("cannot unpack \"%1\": %2").arg(entry.path, libarchiveError(writer.get())));
            return false;
        }
    }
    // Folder modes and times are set at the end, once nothing more is written into them.
    if (archive_write_close(writer.get()) != ARCHIVE_OK) {
        setError(error, QStringLiteral("cannot unpack %1: %2").arg(archivePath, libarchiveError(writer.get())));
        return false;
    }
    return true;
}

} // namespace

// Goes by the name and not the contents: "A.TAR.GZ" is TarGz, a plain ".tar" is Unknown. Deb is
// recognised, but extract() refuses it.
Format formatOf(const QString& fileName)
{
    const QString name = fileName.toLower();
    if (name.endsWith(QLatin1String(".tar.gz")) || name.endsWith(QLatin1String(".tgz")))
        return Format::TarGz;
    if (name.endsWith(QLatin1String(".tar.xz")))
        return Format::TarXz;
    if (name.endsWith(QLatin1String(".zip")))
        return Format::Zip;
    if (name.endsWith(QLatin1String(".deb")))
        return Format::Deb;
    return Format::Unknown;
}

// Refuses ".." as a whole component, even where the path would stay inside, as in "a/../b"; a name
// like "a..b" passes. Both separators are split, so "a\..\b" is refused too.
bool isSafeEntryPath(const QString& entryPath)
{
    if (entryPath.isEmpty() || entryPath.contains(QChar(0)))
        return false;
    if (entryPath.startsWith(QLatin1Char('/')) || entryPath.startsWith(QLatin1Char('\\')))
        return false;
    for (const QString& part : entryPath.split(QRegularExpression(QStringLiteral("[/\\\\]")))) {
        if (part == QLatin1String(".."))
            return false;
    }
    return true;
}

// The format and the destination are settled before the archive is opened. A folder created here
// stays, empty, when the archive is refused.
bool extract(const QString& archivePath, const QString& destinationDir, QString* error)
{
    const Format format = formatOf(archivePath);
    if (format == Format::Unknown || format == Format::Deb) {
        setError(error, QStringLiteral("%1 is not an archive that can be unpacked").arg(archivePath));
        return false;
    }
    if (!QDir().mkpath(destinationDir)) {
        setError(error, QStringLiteral("cannot create %1").arg(destinationDir));
        return false;
    }
    const QDir folder(destinationDir);
    // Emptiness is a precondition of the cleanup below: emptyFolder() deletes everything in the
    // folder, which must then be what this call wrote. Hidden and system entries count as well.
    if (!folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty()) {
        setError(error, QStringLiteral("%1 is not empty").arg(destinationDir));
        return false;
    }
    // Resolved after mkpath(), as a missing folder has no canonical path. Links in the
    // destination's own path are gone from the result; ARCHIVE_EXTRACT_SECURE_SYMLINKS would
    // otherwise object to them in the absolute names.
    const QString destination = QFileInfo(destinationDir).canonicalFilePath();

    QVector<Entry> entries;
    // Nothing has been written yet at this point, so a refusal needs no cleanup.
    if (!readAllEntries(archivePath, format, &entries, error) || !checkTree(entries, error)) {
        if (error)
            *error = QStringLiteral("%1 refused: %2").arg(QFileInfo(archivePath).fileName(), *error);
        return false;
    }
    if (!writeEntries(archivePath, format, destination, entries, error)) {
        emptyFolder(destination);
        return false;
    }
    return true;
}

} // namespace PackageArchive
