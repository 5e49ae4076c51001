/*
 * Checks MinisignVerifier against signatures made by the minisign command-line tool, so that the
 * expected results come from an independent program. initTestCase makes a large and an empty file,
 * two key pairs and four signatures and keeps them in members; verify_data builds its table from
 * these, mostly by changing one part of a good signature or key. verify then runs each row twice,
 * from the file and from memory, and wants the same result and the same reason. Two smaller tests
 * cover a missing file and input that is no key or signature at all.
 */
#include "service/minisignverifier.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Lets addColumn and QFETCH carry the enum through the data table.
Q_DECLARE_METATYPE(MinisignVerifier::Result)

namespace {

using TestFiles::readAll;
using TestFiles::writeAll;

// The lines of a text, each without its line end.
QList<QByteArray> lines(const QByteArray& text)
{
    QList<QByteArray> result = text.split('\n');
    // A text that ends in a newline splits into one part too many: "a\nb\n" gives "a", "b" and an
    // empty part. An empty text ends up as an empty list. A CR before the newline stays part of
    // its line.
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

// Undoes lines() after a row has changed one of them; the final newline that lines() dropped is
// put back.
QByteArray joined(const QList<QByteArray>& parts)
{
    return parts.join('\n') + '\n';
}

// Replaces the bytes of a base64 line from `offset` on with `replacement` and encodes it again.
QByteArray patchedBase64(const QByteArray& line, int offset, const QByteArray& replacement)
{
    QByteArray raw = QByteArray::fromBase64(line);
    // Replaces as many bytes as it writes, so the decoded length stays the same while the patch
    // fits in the line. A patched row then fails for its value and not for its length.
    raw.replace(offset, replacement.size(), replacement);
    return raw.toBase64();
}

} // namespace

// Signatures made by the minisign tool itself, both forms, and every way a signature can fail.
class TestMinisignVerifier : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void verify_data();
    void verify();
    void unreadableFile();
    void parsersRejectGarbage_data();
    void parsersRejectGarbage();

private:
    bool minisign(const QStringList& arguments);
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Holds the packages, keys and signature files; removed together with the test object.
    QTemporaryDir m_dir;
    // The bytes of package.tar.gz, kept so that verify can derive the tampered copy from them.
    QByteArray m_content;
    QByteArray m_keyA;     // the key line of key pair A
    QByteArray m_pubFileA; // the whole .pub file of A
    QByteArray m_keyB;
    QByteArray m_prehashed; // signature files of m_content by A
    QByteArray m_legacy;
    QByteArray m_emptyLegacy; // legacy signature of an empty file
    // Prehashed signature of m_content by key pair B.
    QByteArray m_bySignerB;
};

// Runs the tool to its end. Returns false, after a warning with the tool's error output, if it
// cannot start, takes more than 30 seconds, crashes or exits with a code other than 0.
bool TestMinisignVerifier::minisign(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("minisign"), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << "minisign" << arguments << process.readAllStandardError();
        return false;
    }
    return true;
}

void TestMinisignVerifier::initTestCase()
{
    // A skip in initTestCase skips the whole class, since the table cannot be built without the
    // tool's output.
    if (QStandardPaths::findExecutable(QStringLiteral("minisign")).isEmpty())
        QSKIP("minisign is not installed");
    QVERIFY(m_dir.isValid());
    // More than three read chunks and not a multiple of one, so the streamed hash crosses chunk ends.
    m_content.resize(3 * 1024 * 1024 + 12345);
    // The same bytes on each run. The largest product, 3158072 * 131 = 413707432, still fits in an
    // int.
    for (int i = 0; i < m_content.size(); ++i)
        m_content[i] = char((i * 131) ^ (i >> 9));
    QVERIFY(writeAll(path(QStringLiteral("package.tar.gz")), m_content));
    QVERIFY(writeAll(path(QStringLiteral("empty.tar.gz")), QByteArray()));

    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b")}) {
        // -W makes a key without a password, so neither this call nor the signing below waits at a
        // prompt.
        QVERIFY(minisign({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"), path(name + ".pub"),
                          QStringLiteral("-s"), path(name + ".key")}));
    }
    m_pubFileA = readAll(path(QStringLiteral("a.pub")));
    // The first line of a .pub file is a comment and the second the key, hence index 1. value()
    // gives an empty array if that line is absent, which the check below catches.
    m_keyA = lines(m_pubFileA).value(1);
    m_keyB = lines(readAll(path(QStringLiteral("b.pub")))).value(1);
    QVERIFY(!m_keyA.isEmpty() && !m_keyB.isEmpty());

    // Signs a file and returns the content of the signature file, or an empty array if the tool
    // fails. QVERIFY cannot stand in here because it returns without a value, so the check after
    // the four calls reports a failure.
    const auto sign = [this](const QString& key, const QString& file, const QString& signature, bool legacy) {
        // The fixed trusted comment takes the place of the tool's own, which holds the current
        // time; a row of verify_data searches for exactly this timestamp text.
        QStringList arguments{
            QStringLiteral("-S"), QStringLiteral("-s"), path(key),
            QStringLiteral("-m"), path(file),           QStringLiteral("-x"),
            path(signature),      QStringLiteral("-t"), QStringLiteral("timestamp:1766000000\tfile:") + file};
        // The legacy form signs the file's bytes themselves, the other a hash of them. The two
        // comparisons at the end confirm that the installed tool made the form each row relies on.
        if (legacy)
            arguments << QStringLiteral("-l");
        return minisign(arguments) ? readAll(path(signature)) : QByteArray();
    };
    m_prehashed = sign(QStringLiteral("a.key"), QStringLiteral("package.tar.gz"), QStringLiteral("ed.minisig"), false);
    m_legacy = sign(QStringLiteral("a.key"), QStringLiteral("package.tar.gz"), QStringLiteral("legacy.minisig"), true);
    m_emptyLegacy = sign(QStringLiteral("a.key"), QStringLiteral("empty.tar.gz"), QStringLiteral("e.minisig"), true);
    m_bySignerB = sign(QStringLiteral("b.key"), QStringLiteral("package.tar.gz"), QStringLiteral("b.minisig"), false);
    QVERIFY(!m_prehashed.isEmpty() && !m_legacy.isEmpty() && !m_emptyLegacy.isEmpty() && !m_bySignerB.isEmpty());
    // The two forms really are the two algorithms.
    QCOMPARE(QByteArray::fromBase64(lines(m_prehashed).value(1)).left(2), QByteArray("ED"));
    QCOMPARE(QByteArray::fromBase64(lines(m_legacy).value(1)).left(2), QByteArray("Ed"));
}

// Runs after initTestCase, so the members it reads are filled by now.
void TestMinisignVerifier::verify_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<QString>("key");
    QTest::addColumn<MinisignVerifier::Result>("expected");
    using R = MinisignVerifier::Result;
    const QString package = QStringLiteral("package.tar.gz");
    const QString keyA = QString::fromLatin1(m_keyA);

    QTest::newRow("prehashed") << package << m_prehashed << keyA << R::Valid;
    QTest::newRow("legacy") << package << m_legacy << keyA << R::Valid;
    QTest::newRow("legacy, empty file") << QStringLiteral("empty.tar.gz") << m_emptyLegacy << keyA << R::Valid;
    QTest::newRow("whole .pub file as key") << package << m_prehashed << QString::fromLatin1(m_pubFileA) << R::Valid;
    QByteArray crlf = m_prehashed;
    // The comment signature was made over the trusted comment without a CR, so this row is valid
    // only if the verifier strips the CR before checking.
    crlf.replace("\n", "\r\n");
    QTest::newRow("line ends CR LF") << package << crlf << keyA << R::Valid;
    QList<QByteArray> untrusted = lines(m_prehashed);
    // No signature covers this line, so its text is free, but the prefix must stay: the row
    // without it further down is malformed.
    untrusted[0] = "untrusted comment: anyone may change this line";
    QTest::newRow("untrusted comment changed") << package << joined(untrusted) << keyA << R::Valid;

    // verify() creates the file "tampered" itself when it meets this name.
    QTest::newRow("prehashed, file tampered") << QStringLiteral("tampered") << m_prehashed << keyA << R::BadSignature;
    QTest::newRow("legacy, file tampered") << QStringLiteral("tampered") << m_legacy << keyA << R::BadSignature;
    QTest::newRow("legacy, other file") << QStringLiteral("empty.tar.gz") << m_legacy << keyA << R::BadSignature;
    QList<QByteArray> comment = lines(m_prehashed);
    // The file's own signature still holds, so the result must be BadTrustedComment and not
    // BadSignature.
    comment[2].replace("timestamp:1766000000", "timestamp:1766000001");
    QTest::newRow("trusted comment tampered") << package << joined(comment) << keyA << R::BadTrustedComment;
    QList<QByteArray> global = lines(m_legacy);
    // The fourth line signs the file signature together with the trusted comment. Bytes 10 to 12
    // of its 64 are overwritten.
    global[3] = patchedBase64(global[3], 10, "\x01\x02\x03");
    QTest::newRow("comment signature tampered") << package << joined(global) << keyA << R::BadTrustedComment;
    // The algorithm is signed only indirectly: a legacy signature claimed as prehashed must fail.
    QList<QByteArray> form = lines(m_legacy);
    form[1] = patchedBase64(form[1], 0, "ED");
    QTest::newRow("form switched") << package << joined(form) << keyA << R::BadSignature;

    QTest::newRow("other key pair") << package << m_bySignerB << keyA << R::KeyIdMismatch;
    const QByteArray rawA = QByteArray::fromBase64(m_keyA);
    const QByteArray rawB = QByteArray::fromBase64(m_keyB);
    // A raw key is 42 bytes: 2 for the algorithm, 8 for the key id and 32 for the key. The first
    // 10 of A with the last 32 of B pass the id comparison, so the signature check itself has to
    // fail.
    const QString idOfAKeyOfB = QString::fromLatin1((rawA.left(10) + rawB.mid(10)).toBase64());
    QTest::newRow("key id of A, key of B") << package << m_prehashed << idOfAKeyOfB << R::BadSignature;
    QList<QByteArray> keyId = lines(m_prehashed);
    // Offset 2 is the first byte of the key id, right after the algorithm.
    keyId[1] = patchedBase64(keyId[1], 2, "\xff");
    QTest::newRow("key id in signature changed") << package << joined(keyId) << keyA << R::KeyIdMismatch;

    QTest::newRow("no key") << package << m_prehashed << QString() << R::NoKey;
    // White space alone counts as no key, not as a malformed one.
    QTest::newRow("blank key") << package << m_prehashed << QStringLiteral("  \n") << R::NoKey;
    QTest::newRow("key not base64") << package << m_prehashed << QStringLiteral("RW*notbase64*") << R::MalformedKey;
    // 40 of the 42 bytes remain: good base64 of the wrong length.
    QTest::newRow("key too short") << package << m_prehashed << QString::fromLatin1(rawA.left(40).toBase64())
                                   << R::MalformedKey;
    QTest::newRow("key of another algorithm")
        << package << m_prehashed << QString::fromLatin1(("Xd" + rawA.mid(2)).toBase64()) << R::MalformedKey;
    // Two keys are refused; neither of them is picked.
    QTest::newRow("two key lines") << package << m_prehashed << QString::fromLatin1(m_keyA + "\n" + m_keyB)
                                   << R::MalformedKey;

    QTest::newRow("empty signature") << package << QByteArray() << keyA << R::MalformedSignature;
    QTest::newRow("three lines") << package << joined(lines(m_prehashed).mid(0, 3)) << keyA << R::MalformedSignature;
    QList<QByteArray> noUntrusted = lines(m_prehashed);
    noUntrusted[0] = "comment: x";
    QTest::newRow("no untrusted comment") << package << joined(noUntrusted) << keyA << R::MalformedSignature;
    QList<QByteArray> notBase64 = lines(m_prehashed);
    // By default QByteArray::fromBase64 skips illegal characters and would still give the original
    // bytes, so this result needs strict decoding.
    notBase64[1].insert(10, '!');
    QTest::newRow("signature not base64") << package << joined(notBase64) << keyA << R::MalformedSignature;
    QList<QByteArray> truncated = lines(m_prehashed);
    // The full line is 74 bytes: 2 for the algorithm, 8 for the key id and 64 for the signature.
    truncated[1] = QByteArray::fromBase64(truncated[1]).left(73).toBase64();
    QTest::newRow("signature truncated") << package << joined(truncated) << keyA << R::MalformedSignature;
    QList<QByteArray> algorithm = lines(m_prehashed);
    algorithm[1] = patchedBase64(algorithm[1], 0, "Ex");
    QTest::newRow("unknown algorithm") << package << joined(algorithm) << keyA << R::MalformedSignature;
    QList<QByteArray> noTrusted = lines(m_prehashed);
    noTrusted[2] = "timestamp:1766000000";
    QTest::newRow("no trusted comment prefix") << package << joined(noTrusted) << keyA << R::MalformedSignature;
    QList<QByteArray> shortGlobal = lines(m_prehashed);
    shortGlobal[3] = QByteArray::fromBase64(shortGlobal[3]).left(63).toBase64();
    QTest::newRow("comment signature short") << package << joined(shortGlobal) << keyA << R::MalformedSignature;
}

// verifyFile (streamed or mapped) and verifyData (in memory) must agree on every case.
void TestMinisignVerifier::verify()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, signature);
    QFETCH(QString, key);
    QFETCH(MinisignVerifier::Result, expected);
    QByteArray content = readAll(path(file));
    // Flips the lowest bit of the middle byte, index 1579036 of 3158073. The size stays the same,
    // so the content alone gives the change away.
    if (file == QLatin1String("tampered")) {
        content = m_content;
        content[content.size() / 2] = char(content.at(content.size() / 2) ^ 0x01);
        QVERIFY(writeAll(path(file), content));
    }

    QString why;
    const MinisignVerifier::Result fromFile = MinisignVerifier::verifyFile(path(file), signature, key, &why);
    // Compared by name, so that a failure prints both results in words.
    QCOMPARE(MinisignVerifier::resultName(fromFile), MinisignVerifier::resultName(expected));
    // A reason must be given for each failure and none for a valid signature.
    QCOMPARE(why.isEmpty(), expected == MinisignVerifier::Result::Valid);
    QString whyData;
    const MinisignVerifier::Result fromData = MinisignVerifier::verifyData(content, signature, key, &whyData);
    QCOMPARE(MinisignVerifier::resultName(fromData), MinisignVerifier::resultName(expected));
    // verifyData gets no path, so for these cases the reason from verifyFile cannot contain one
    // either.
    QCOMPARE(whyData, why);
}

void TestMinisignVerifier::unreadableFile()
{
    QString why;
    // The signature and the key are good, which leaves the missing file as the one cause.
    const MinisignVerifier::Result result = MinisignVerifier::verifyFile(
        path(QStringLiteral("missing.tar.gz")), m_prehashed, QString::fromLatin1(m_keyA), &why);
    QCOMPARE(result, MinisignVerifier::Result::ReadError);
    QVERIFY2(why.contains(QLatin1String("missing.tar.gz")), qPrintable(why));
}

void TestMinisignVerifier::parsersRejectGarbage_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("NUL bytes") << QByteArray(200, '\0');
    QTest::newRow("newlines only") << QByteArray("\n\n\n\n\n");
    QTest::newRow("binary") << QByteArray("\xff\xfe\x00\x01untrusted comment:\n\x80\x81\n", 22);
    // 1048576 letters "A" are good base64 and decode to 786432 zero bytes, so the line has to be
    // refused for its length or its algorithm, not for its characters.
    QTest::newRow("huge line") << QByteArray("untrusted comment: x\n") + QByteArray(1 << 20, 'A');
}

void TestMinisignVerifier::parsersRejectGarbage()
{
    QFETCH(QByteArray, text);
    QString why;
    MinisignSignature signature;
    QVERIFY(!MinisignVerifier::parseSignature(text, &signature, &why));
    QVERIFY(!why.isEmpty());
    MinisignPublicKey key;
    // Cleared so that the last check proves parsePublicKey wrote a reason of its own.
    why.clear();
    QVERIFY(!MinisignVerifier::parsePublicKey(text, &key, &why));
    QVERIFY(!why.isEmpty());
}

QTEST_GUILESS_MAIN(TestMinisignVerifier)
#include "tst_minisignverifier.moc"
