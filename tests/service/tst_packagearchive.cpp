/*
 * Tests PackageArchive on archives that the tests build themselves with libarchive, including ones
 * with paths and links an ordinary packing tool would not write. A data row holds a list of
 * TestEntry values, writeArchive turns it into a file whose format follows from its name, and
 * extract unpacks that into a temporary folder. The results are judged by listing the folder, by
 * modes, contents and inodes, and by running the unpacked script. For a refused or broken archive
 * the tests want an error text and no unpacked entry left behind.
 */
#include "service/packagearchive.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

using TestFiles::readAll;

// One entry of an archive built by the test: a file, a folder, a symbolic or hard link, or a device.
struct TestEntry
{
    QByteArray name;
    char type = 'f'; // 'f' file, 'd' folder, 's' symbolic link, 'h' hard link, 'c' character device
    // Not used for folders and devices.
    QByteArray data; // file content, or link target
    int mode = 0644;
};
using TestEntries = QList<TestEntry>;

TestEntry fileEntry(const QByteArray& name, const QByteArray& data, int mode = 0644)
{
    return {name, 'f', data, mode};
}
TestEntry folderEntry(const QByteArray& name)
{
    return {name, 'd', QByteArray(), 0755};
}
TestEntry symlinkEntry(const QByteArray& name, const QByteArray& target)
{
    return {name, 's', target, 0777};
}
TestEntry hardlinkEntry(const QByteArray& name, const QByteArray& target)
{
    return {name, 'h', target, 0644};
}

// Writes an archive with libarchive's writer, which stores names exactly as given (".." and "/" included).
bool writeArchive(const QString& path, const TestEntries& entries)
{
    archive* a = archive_write_new();
    // The name picks the format, as it does for extract: .zip gives a zip, a name ending in .xz a
    // tar with xz, and the rest, .tar.gz and .tgz, a tar with gzip.
    const QString name = path.toLower();
    if (name.endsWith(QLatin1String(".zip"))) {
        archive_write_set_format_zip(a);
    } else {
        archive_write_set_format_pax_restricted(a);
        if (name.endsWith(QLatin1String(".xz")))
            archive_write_add_filter_xz(a);
        else
            archive_write_add_filter_gzip(a);
    }
    bool ok = archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const TestEntry& entry : entries) {
        // The first failure ends the loop, but the archive is still closed and freed below.
        if (!ok)
            break;
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, entry.name.constData());
        archive_entry_set_perm(e, entry.mode);
        archive_entry_set_mtime(e, 1766000000, 0);
        switch (entry.type) {
        case 'f':
            archive_entry_set_filetype(e, AE_IFREG);
            // The tar header holds the size, so it must be set before the header is written and
            // must match the data that follows.
            archive_entry_set_size(e, entry.data.size());
            break;
        case 'd':
            archive_entry_set_filetype(e, AE_IFDIR);
            break;
        case 's':
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_symlink(e, entry.data.constData());
            break;
        case 'h':
            // A hard link is a regular file entry with a link target. It gets no size and no data
            // of its own.
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_hardlink(e, entry.data.constData());
            break;
        case 'c':
            archive_entry_set_filetype(e, AE_IFCHR);
            // The device exists just as a header in the archive, so building it needs no special
            // rights.
            archive_entry_set_rdev(e, makedev(1, 3));
            break;
        }
        ok = archive_write_header(a, e) == ARCHIVE_OK;
        // archive_write_data returns the number of bytes taken; a short write counts as a failure.
        if (ok && entry.type == 'f' && !entry.data.isEmpty())
            ok = archive_write_data(a, entry.data.constData(), entry.data.size()) == entry.data.size();
        archive_entry_free(e);
    }
    // The close comes first in the expression, so it runs even after a failure. It writes out what
    // is still buffered, and its own errors count too.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

// Paths of everything below root, relative and sorted. Links to folders are listed but not
// entered, and the System filter includes broken links and devices. A missing root gives an empty
// list.
QStringList listing(const QString& root)
{
    QStringList names;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QDir(root).relativeFilePath(it.next()));
    names.sort();
    return names;
}

// Permission bits with set-id and sticky bits, or -1 if the path cannot be read. stat follows
// links, so a link gives the mode of its target.
int modeOf(const QString& path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

} // namespace

// Lets addColumn and QFETCH carry whole entry lists through the data table.
Q_DECLARE_METATYPE(TestEntries)
Q_DECLARE_METATYPE(PackageArchive::Format)

class TestPackageArchive : public QObject
{
    Q_OBJECT
private slots:
    void formatOf_data();
    void formatOf();
    void isSafeEntryPath_data();
    void isSafeEntryPath();
    void extractsEveryFormat_data();
    void extractsEveryFormat();
    void refusesUnsafeArchive_data();
    void refusesUnsafeArchive();
    void refusesBrokenInput();
};

void TestPackageArchive::formatOf_data()
{
    using F = PackageArchive::Format;
    QTest::addColumn<QString>("name");
    QTest::addColumn<PackageArchive::Format>("format");
    QTest::newRow("tar.gz") << "Product-2.0.tar.gz" << F::TarGz;
    QTest::newRow("tgz") << "p.tgz" << F::TarGz;
    QTest::newRow("upper case") << "P.TAR.GZ" << F::TarGz;
    QTest::newRow("tar.xz") << "p.tar.xz" << F::TarXz;
    QTest::newRow("zip") << "p.zip" << F::Zip;
    QTest::newRow("deb") << "tavix_2.0_amd64.deb" << F::Deb;
    // The ending has to be the last part of the name; a known ending further in does not count.
    QTest::newRow("part file") << "p.tar.gz.part" << F::Unknown;
    QTest::newRow("plain tar") << "p.tar" << F::Unknown;
    QTest::newRow("gz alone") << "p.gz" << F::Unknown;
    QTest::newRow("exe") << "setup.exe" << F::Unknown;
    QTest::newRow("empty") << "" << F::Unknown;
}

void TestPackageArchive::formatOf()
{
    QFETCH(QString, name);
    QFETCH(PackageArchive::Format, format);
    // Compared as numbers, which QCOMPARE can print when they differ.
    QCOMPARE(int(PackageArchive::formatOf(name)), int(format));
}

void TestPackageArchive::isSafeEntryPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("safe");
    QTest::newRow("file") << "install.sh" << true;
    QTest::newRow("dot slash") << "./install.sh" << true;
    QTest::newRow("top folder") << "./" << true;
    QTest::newRow("folder") << "lib/sub/" << true;
    // A path is judged part by part: two dots are refused as a whole part, not inside a longer
    // name.
    QTest::newRow("dots inside a name") << "a..b/..c/d.." << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("leading dot dot") << "../x" << false;
    // Refused although it would resolve to the top folder itself. The rule looks at the parts and
    // does not work out where they lead.
    QTest::newRow("trailing dot dot") << "a/.." << false;
    QTest::newRow("dot dot in the middle") << "a/../../x" << false;
    // A backslash separates parts just as a slash does.
    QTest::newRow("backslash dot dot") << "a\\..\\..\\x" << false;
    QTest::newRow("backslash absolute") << "\\x" << false;
    // The explicit length of 3 keeps the NUL and the "b"; without it the string would end after
    // "a".
    QTest::newRow("NUL") << QString::fromLatin1("a\0b", 3) << false;
}

void TestPackageArchive::isSafeEntryPath()
{
    QFETCH(QString, path);
    QFETCH(bool, safe);
    QCOMPARE(PackageArchive::isSafeEntryPath(path), safe);
}

void TestPackageArchive::extractsEveryFormat_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withHardLink");
    QTest::newRow("tar.gz") << "p.tar.gz" << true;
    QTest::newRow("tgz") << "p.tgz" << true;
    QTest::newRow("tar.xz") << "p.tar.xz" << true;
    QTest::newRow("zip") << "p.zip" << false; // zip has no hard links
}

void TestPackageArchive::extractsEveryFormat()
{
    QFETCH(QString, name);
    QFETCH(bool, withHardLink);
    QTemporaryDir world;
    TestEntries entries{folderEntry("./"),
                        fileEntry("./install.sh", "#!/bin/sh\necho installed \"$1\"\n", 0755),
                        folderEntry("lib/"),
                        fileEntry("lib/data.txt", "data"),
                        fileEntry("lib/sub/deep.txt", "deep", 0600),
                        symlinkEntry("lib/current", "data.txt"),
                        symlinkEntry("docs", "lib/sub")};
    if (withHardLink)
        entries.append(hardlinkEntry("lib/copy.txt", "lib/data.txt"));
    // The destination does not exist yet; extract has to create it.
    const QString archivePath = world.filePath(name);
    QVERIFY(writeArchive(archivePath, entries));
    const QString destination = world.filePath(QStringLiteral("unpacked"));

    QString error;
    QVERIFY2(PackageArchive::extract(archivePath, destination, &error), qPrintable(error));
    // "./" stands for the destination and adds no name. "lib/sub" has no entry of its own and must
    // be created for deep.txt. "docs" is a link to a folder, so nothing below it is listed.
    QStringList expected{"install.sh", "lib", "lib/current", "lib/data.txt", "lib/sub", "lib/sub/deep.txt", "docs"};
    if (withHardLink)
        expected.append("lib/copy.txt");
    expected.sort();
    QCOMPARE(listing(destination), expected);

    // The install script keeps its mode and really runs.
    const QString script = destination + QStringLiteral("/install.sh");
    QCOMPARE(modeOf(script), 0755);
    QProcess run;
    run.start(script, {QStringLiteral("now")});
    // Also fails if the script cannot be started, for example without its execute bit.
    QVERIFY(run.waitForFinished(10000));
    QCOMPARE(run.readAllStandardOutput(), QByteArray("installed now\n"));
    QCOMPARE(modeOf(destination + QStringLiteral("/lib/data.txt")), 0644);
    // The narrower mode must come through as it is and not be widened to the usual 0644.
    QCOMPARE(modeOf(destination + QStringLiteral("/lib/sub/deep.txt")), 0600);

    QCOMPARE(readAll(destination + QStringLiteral("/lib/sub/deep.txt")), QByteArray("deep"));
    QCOMPARE(QFileInfo(destination + QStringLiteral("/lib/current")).symLinkTarget(),
             QFileInfo(destination + QStringLiteral("/lib/data.txt")).canonicalFilePath());
    // Reads through the link: docs leads to lib/sub, which holds deep.txt.
    QCOMPARE(readAll(destination + QStringLiteral("/docs/deep.txt")), QByteArray("deep"));
    if (withHardLink) {
        struct stat original, copy;
        QCOMPARE(::stat(QFile::encodeName(destination + QStringLiteral("/lib/data.txt")).constData(), &original), 0);
        QCOMPARE(::stat(QFile::encodeName(destination + QStringLiteral("/lib/copy.txt")).constData(), &copy), 0);
        // The same inode means one file with two names; a copy would have its own.
        QCOMPARE(copy.st_ino, original.st_ino);
    }
}

// Each row breaks one rule on paths, links or entry types. In the symlink chain, "a/up" points to
// "..", which is the destination itself. Read as text, "a/up/.." is just "a", but followed on disk
// it goes to the destination and then one folder above it. Links therefore have to be judged by
// where they lead and not by their text.
void TestPackageArchive::refusesUnsafeArchive_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<TestEntries>("entries");
    // Each archive starts with a harmless file, which must not be written either.
    const TestEntry first = fileEntry("install.sh", "#!/bin/sh\n", 0755);
    QTest::newRow("dot dot") << "p.tar.gz" << TestEntries{first, fileEntry("../x", "out")};
    QTest::newRow("dot dot further in") << "p.tar.gz" << TestEntries{first, fileEntry("a/../../x", "out")};
    QTest::newRow("absolute path") << "p.tar.gz" << TestEntries{first, fileEntry("/tmp/tavix-abs-x", "out")};
    QTest::newRow("zip dot dot") << "p.zip" << TestEntries{first, fileEntry("../x", "out")};
    QTest::newRow("zip absolute path") << "p.zip" << TestEntries{first, fileEntry("/tmp/tavix-abs-x", "out")};
    // The second path has no dots in it and looks harmless. Written through the link it would land
    // one folder above the destination.
    QTest::newRow("symlink out, then a file through it")
        << "p.tar.gz" << TestEntries{first, symlinkEntry("out", ".."), fileEntry("out/x", "out")};
    // The link alone is enough for a refusal, even though no file goes through it.
    QTest::newRow("symlink to an absolute path") << "p.tar.gz" << TestEntries{first, symlinkEntry("etc", "/etc")};
    QTest::newRow("zip symlink out") << "p.zip"
                                     << TestEntries{first, symlinkEntry("out", "../.."), fileEntry("out/x", "o")};
    // Each link alone stays inside; followed one after the other they lead out.
    QTest::newRow("symlink chain out") << "p.tar.gz"
                                       << TestEntries{first, symlinkEntry("a/up", ".."), symlinkEntry("b", "a/up/..")};
    // alias/x would still land inside, at real/x. It is refused all the same: no file may be
    // written through a link from the archive.
    QTest::newRow("file through a symlink inside")
        << "p.tar.gz"
        << TestEntries{first, folderEntry("real/"), symlinkEntry("alias", "real"), fileEntry("alias/x", "x")};
    // Each link points to the other, so following them has no end; extract must return with a
    // refusal.
    QTest::newRow("symlink loop") << "p.tar.gz" << TestEntries{first, symlinkEntry("a", "b"), symlinkEntry("b", "a")};
    QTest::newRow("hard link out") << "p.tar.gz" << TestEntries{first, hardlinkEntry("h", "../x")};
    QTest::newRow("hard link absolute") << "p.tar.gz" << TestEntries{first, hardlinkEntry("h", "/etc/passwd")};
    // "up" points to its own folder, so the target is install.sh itself. It is refused because the
    // way to it passes through a link.
    QTest::newRow("hard link through a symlink")
        << "p.tar.gz" << TestEntries{first, symlinkEntry("up", "."), hardlinkEntry("h", "up/install.sh")};
    QTest::newRow("device") << "p.tar.gz" << TestEntries{first, TestEntry{"null", 'c', QByteArray(), 0666}};
}

void TestPackageArchive::refusesUnsafeArchive()
{
    QFETCH(QString, name);
    QFETCH(TestEntries, entries);
    QTemporaryDir world;
    const QString box = world.filePath(QStringLiteral("box"));
    QVERIFY(QDir().mkpath(box));
    const QString archivePath = world.filePath(name);
    QVERIFY(writeArchive(archivePath, entries));
    // Three levels below box, so a file that climbs out by one or two folders still lands in box,
    // where the listing shows it.
    const QString destination = box + QStringLiteral("/a/b/unpacked");
    // A file left by an earlier run would make the last check fail.
    QFile::remove(QStringLiteral("/tmp/tavix-abs-x"));

    QString error;
    QVERIFY(!PackageArchive::extract(archivePath, destination, &error));
    // The word tells a refusal by rule from an archive that merely could not be read.
    QVERIFY2(error.contains(QLatin1String("refused")), qPrintable(error));
    // The destination folder may stay, but it must be empty: install.sh, the harmless first entry,
    // is not there either.
    QCOMPARE(listing(box), QStringList({"a", "a/b", "a/b/unpacked"}));
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/tavix-abs-x")));
}

void TestPackageArchive::refusesBrokenInput()
{
    QTemporaryDir world;
    const QString archivePath = world.filePath(QStringLiteral("p.tar.gz"));
    QByteArray big(256 * 1024, '\0');
    // Unsigned arithmetic wraps around, and the shift keeps the top byte of the product: 1 gives
    // 158 and 2 gives 60.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 2654435761u >> 24);
    QVERIFY(writeArchive(archivePath, {fileEntry("install.sh", "#!/bin/sh\n", 0755), fileEntry("big.bin", big)}));
    QString error;

    // A cut download: nothing of it is unpacked.
    QFile archive(archivePath);
    // install.sh comes first in the archive, so an extractor that kept what it wrote before
    // reaching the cut would leave it behind.
    QVERIFY(archive.resize(archive.size() / 2));
    const QString destination = world.filePath(QStringLiteral("cut"));
    QVERIFY(!PackageArchive::extract(archivePath, destination, &error));
    QVERIFY(!error.isEmpty());
    // Passes whether the folder is missing or empty.
    QCOMPARE(listing(destination), QStringList());

    // The wrong format for its name.
    const QString zipNamed = world.filePath(QStringLiteral("p.zip"));
    QVERIFY(writeArchive(world.filePath(QStringLiteral("q.tar.gz")), {fileEntry("install.sh", "x")}));
    // writeArchive goes by the name and would write a real zip to p.zip, so a gzip tar is made
    // first and then copied to that name. extract must fail here and not fall back on what the
    // content is.
    QVERIFY(QFile::copy(world.filePath(QStringLiteral("q.tar.gz")), zipNamed));
    error.clear();
    QVERIFY(!PackageArchive::extract(zipNamed, world.filePath(QStringLiteral("wrong")), &error));
    QVERIFY(!error.isEmpty());

    // Not an archive to unpack, and a destination already in use.
    error.clear();
    QVERIFY(
        !PackageArchive::extract(world.filePath(QStringLiteral("p.deb")), world.filePath(QStringLiteral("d")), &error));
    QVERIFY(!error.isEmpty());
    const QString used = world.filePath(QStringLiteral("used"));
    QVERIFY(QDir().mkpath(used));
    // One file inside is enough to make the folder count as in use.
    QFile keep(used + QStringLiteral("/keep"));
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.close();
    error.clear();
    // q.tar.gz is a good archive, so the used folder is the one reason to fail.
    QVERIFY(!PackageArchive::extract(world.filePath(QStringLiteral("q.tar.gz")), used, &error));
    QVERIFY(!error.isEmpty());
    // The refusal must leave the folder's earlier content alone; cleaning up after a failure must
    // not reach it.
    QVERIFY(QFile::exists(used + QStringLiteral("/keep")));
}

QTEST_GUILESS_MAIN(TestPackageArchive)
#include "tst_packagearchive.moc"
