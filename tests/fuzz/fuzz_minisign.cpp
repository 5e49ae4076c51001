// Public keys, signature files and signed data as the update service gets them (the key from its settings, the
// .minisig and the package from the network) through the minisign parsers and the verification. The input is
// up to three parts split at NUL bytes: the signature file, the data, and the key text; without the third part
// the key of the seed signatures is used, so that the fuzzer gets past the key and its id.
// Oracle: the verdict on the same bytes is the same twice, from memory and from a file; a key or signature
// that parses, written out again, parses to the same fields and gets the same verdict; a key or signature that
// does not parse is reported as malformed; a valid signature no longer holds once a byte of the data or of the
// trusted comment changes.
#include "fuzzsupport.h"
#include "service/minisignverifier.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// The public key of the seed corpus's signatures (minisign -G, its .pub file's second line).
const char kSeedKey[] = "RWRax2dH1rpR5UoB9JdVcMpVneVbN+LtiaAEt5UwFmji2Id/chVrg1Ze";

QTemporaryDir* g_folder = nullptr;

QByteArray signatureText(const MinisignSignature& s)
{
    // CR LF ends each line: the reader drops one CR at a line's end, so a comment that ends in one keeps it.
    return QByteArrayLiteral("untrusted comment: written again\r\n") +
           (s.algorithm + s.keyId + s.signature).toBase64() + "\r\ntrusted comment: " + s.trustedComment + "\r\n" +
           s.globalSignature.toBase64() + "\r\n";
}

using Result = MinisignVerifier::Result;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::silenceQt();
    g_folder = new QTemporaryDir;
    FUZZ_CHECK(g_folder->isValid());
    std::atexit([] { delete g_folder; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const QList<QByteArray> parts = FuzzSupport::bytes(bytes, size).split('\0');
    const QByteArray signatureFile = parts.value(0);
    const QByteArray data = parts.value(1);
    const QString key = parts.size() > 2 ? QString::fromUtf8(parts.at(2)) : QString::fromLatin1(kSeedKey);

    QString why;
    const Result verdict = MinisignVerifier::verifyData(data, signatureFile, key, &why);
    QString whyAgain;
    FUZZ_CHECK(MinisignVerifier::verifyData(data, signatureFile, key, &whyAgain) == verdict);
    FUZZ_CHECK(whyAgain == why);
    FUZZ_CHECK((verdict == Result::Valid) == why.isEmpty());

    const QString path = g_folder->filePath(QStringLiteral("package"));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(data) == data.size());
    }
    FUZZ_CHECK(MinisignVerifier::verifyFile(path, signatureFile, key) == verdict);

    MinisignPublicKey parsedKey;
    const bool keyParses = MinisignVerifier::parsePublicKey(key.toUtf8(), &parsedKey);
    if (key.trimmed().isEmpty()) {
        FUZZ_CHECK(verdict == Result::NoKey);
        return 0;
    }
    if (!keyParses) {
        FUZZ_CHECK(verdict == Result::MalformedKey);
        return 0;
    }
    FUZZ_CHECK(parsedKey.keyId.size() == 8 && parsedKey.publicKey.size() == 32);
    const QString keyAgain = QString::fromLatin1(("Ed" + parsedKey.keyId + parsedKey.publicKey).toBase64());
    MinisignPublicKey reparsedKey;
    FUZZ_CHECK(MinisignVerifier::parsePublicKey(keyAgain.toUtf8(), &reparsedKey));
    FUZZ_CHECK(reparsedKey.keyId == parsedKey.keyId && reparsedKey.publicKey == parsedKey.publicKey);

    MinisignSignature parsed;
    if (!MinisignVerifier::parseSignature(signatureFile, &parsed)) {
        FUZZ_CHECK(verdict == Result::MalformedSignature);
        return 0;
    }
    FUZZ_CHECK(verdict != Result::MalformedSignature && verdict != Result::MalformedKey);
    FUZZ_CHECK((verdict == Result::KeyIdMismatch) == (parsed.keyId != parsedKey.keyId));
    const QByteArray written = signatureText(parsed);
    MinisignSignature reparsed;
    FUZZ_CHECK(MinisignVerifier::parseSignature(written, &reparsed));
    FUZZ_CHECK(reparsed.algorithm == parsed.algorithm && reparsed.keyId == parsed.keyId &&
               reparsed.signature == parsed.signature && reparsed.trustedComment == parsed.trustedComment &&
               reparsed.globalSignature == parsed.globalSignature);
    FUZZ_CHECK(MinisignVerifier::verifyData(data, written, keyAgain) == verdict);

    if (verdict == Result::Valid) {
        QByteArray changed = data;
        if (changed.isEmpty())
            changed.append('x');
        else
            changed[changed.size() - 1] = static_cast<char>(changed.at(changed.size() - 1) ^ 0x01);
        FUZZ_CHECK(MinisignVerifier::verifyData(changed, signatureFile, key) == Result::BadSignature);
        MinisignSignature otherComment = parsed;
        otherComment.trustedComment.append('x');
        FUZZ_CHECK(MinisignVerifier::verifyData(data, signatureText(otherComment), key) == Result::BadTrustedComment);
    }
    return 0;
}
