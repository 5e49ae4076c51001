/*
 * Checks content against a minisign signature and a configured Ed25519 public key. Both entry
 * points first parse and compare the key and the signature file, then verify the content, either
 * directly or through its hash, and last verify the trusted comment. The first failing step
 * decides the result, and its reason goes to the optional text. The parsers guarantee the field
 * lengths on which the later libsodium calls depend, so no verification may run before them.
 */
#include "minisignverifier.h"

#include <QFile>
#include <QList>

#include <sodium.h>

namespace {

const QByteArray kUntrustedPrefix = QByteArrayLiteral("untrusted comment:");
const QByteArray kTrustedPrefix = QByteArrayLiteral("trusted comment: ");
const qint64 kReadChunk = 1 << 20;

void setWhy(QString* why, const QString& text)
{
    if (why)
        *why = text;
}

// Decodes strictly: one invalid character fails the whole text instead of being skipped. Empty
// text is refused as well, and *out changes only on success.
bool decodeBase64(const QByteArray& text, QByteArray* out)
{
    const QByteArray trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(trimmed, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    *out = decoded.decoded;
    return true;
}

// Accepts both line endings. "a\r\nb\n" gives "a", "b" and an empty last line, so a text that ends
// in a newline has one entry more than it has visible lines.
QList<QByteArray> linesOf(const QByteArray& text)
{
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

bool sodiumReady(QString* why)
{
    // A repeated call returns 1, not an error, so this can run before each verification.
    if (sodium_init() < 0) {
        setWhy(why, QStringLiteral("libsodium could not be initialised"));
        return false;
    }
    return true;
}

// libsodium gets no lengths for the signature and the key and reads 64 and 32 bytes; both arrays
// must have been filled by the parsers.
bool verifyEd25519(const QByteArray& signature, const unsigned char* message, qint64 length,
                   const QByteArray& publicKey)
{
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()), message,
                                       static_cast<unsigned long long>(length),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

// Everything that does not depend on the signed content: key, signature file, key id, and the trusted comment,
// which is signed together with the content's signature.
MinisignVerifier::Result prepare(const QByteArray& signatureFileText, const QString& publicKeyBase64,
                                 MinisignPublicKey* key, MinisignSignature* signature, QString* why)
{
    using Result = MinisignVerifier::Result;
    // Tested ahead of parsing, so that a missing key is told apart from a damaged one.
    if (publicKeyBase64.trimmed().isEmpty()) {
        setWhy(why, QStringLiteral("no public key is configured"));
        return Result::NoKey;
    }
    QString reason;
    if (!MinisignVerifier::parsePublicKey(publicKeyBase64.toUtf8(), key, &reason)) {
        setWhy(why, QStringLiteral("the public key is malformed: ") + reason);
        return Result::MalformedKey;
    }
    if (!MinisignVerifier::parseSignature(signatureFileText, signature, &reason)) {
        setWhy(why, QStringLiteral("the signature is malformed: ") + reason);
        return Result::MalformedSignature;
    }
    // Compared before any cryptography, so a signature from another key is reported with both ids
    // and not as damaged content. The id only selects the message; the proof is the verification
    // itself.
    if (signature->keyId != key->keyId) {
        setWhy(why, QStringLiteral("the signature was made with key %1, the configured key is %2")
                        .arg(MinisignVerifier::keyIdText(signature->keyId), MinisignVerifier::keyIdText(key->keyId)));
        return Result::KeyIdMismatch;
    }
    if (!sodiumReady(why))
        return Result::ReadError;
    // Valid means only that the content can be checked now. A caller must go on to finish() and
    // not pass this on as the final result.
    return Result::Valid;
}

// Turns the content check into the final result. The comment is examined only once the content has
// passed, since its signature also covers the content's signature.
MinisignVerifier::Result finish(bool contentVerified, const MinisignPublicKey& key, const MinisignSignature& signature,
                                QString* why)
{
    using Result = MinisignVerifier::Result;
    if (!contentVerified) {
        setWhy(why, QStringLiteral("the signature does not match the content (key %1)")
                        .arg(MinisignVerifier::keyIdText(key.keyId)));
        return Result::BadSignature;
    }
    // The signed bytes are the 64-byte content signature followed directly by the comment text.
    // This ties the comment to this one signature: moved to another signature file, it no longer
    // verifies.
    const QByteArray global = signature.signature + signature.trustedComment;
    if (!verifyEd25519(signature.globalSignature, reinterpret_cast<const unsigned char*>(global.constData()),
                       global.size(), key.publicKey)) {
        setWhy(why, QStringLiteral("the trusted comment does not match its signature"));
        return Result::BadTrustedComment;
    }
    // Success clears the text, so a reason from an earlier call does not linger.
    setWhy(why, QString());
    return Result::Valid;
}

} // namespace

// Takes either the bare key line or a whole key file, as blank and comment lines are skipped.
// Exactly one key line must remain. *key is filled only after every check, and a null key makes
// this a pure format test.
bool MinisignVerifier::parsePublicKey(const QByteArray& text, MinisignPublicKey* key, QString* why)
{
    QByteArray line;
    for (const QByteArray& candidate : linesOf(text)) {
        const QByteArray trimmed = candidate.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(kUntrustedPrefix))
            continue;
        if (!line.isEmpty()) {
            setWhy(why, QStringLiteral("more than one key line"));
            return false;
        }
        line = trimmed;
    }
    QByteArray raw;
    // When no key line was found, the line is still empty and fails here.
    if (!decodeBase64(line, &raw)) {
        setWhy(why, QStringLiteral("not base64 text"));
        return false;
    }
    // Two bytes of algorithm, eight of key id and 32 of key make 42; the offsets 2 and 10 below
    // follow from this.
    if (raw.size() != 2 + 8 + 32) {
        setWhy(why, QStringLiteral("%1 bytes instead of 42").arg(raw.size()));
        return false;
    }
    if (raw.left(2) != "Ed") {
        setWhy(why, QStringLiteral("not an Ed25519 key"));
        return false;
    }
    if (key) {
        key->keyId = raw.mid(2, 8);
        key->publicKey = raw.mid(10, 32);
    }
    return true;
}

// Expects the four lines in fixed order: untrusted comment, signature, trusted comment, its
// signature. Lines after the fourth are ignored, which allows for a final newline.
bool MinisignVerifier::parseSignature(const QByteArray& text, MinisignSignature* signature, QString* why)
{
    const QList<QByteArray> lines = linesOf(text);
    // Three lines with a final newline count as four here; the empty fourth one is then refused as
    // base64 further down.
    if (lines.size() < 4) {
        setWhy(why, QStringLiteral("fewer than four lines"));
        return false;
    }
    if (!lines[0].startsWith(kUntrustedPrefix)) {
        setWhy(why, QStringLiteral("the first line is not an untrusted comment"));
        return false;
    }
    QByteArray raw;
    if (!decodeBase64(lines[1], &raw)) {
        setWhy(why, QStringLiteral("the signature line is not base64 text"));
        return false;
    }
    if (raw.size() != 2 + 8 + 64) {
        setWhy(why, QStringLiteral("the signature line holds %1 bytes instead of 74").arg(raw.size()));
        return false;
    }
    const QByteArray algorithm = raw.left(2);
    // The letter case matters: "Ed" signs the content itself, "ED" its hash. The verifying
    // functions choose their path by this value.
    if (algorithm != "Ed" && algorithm != "ED") {
        setWhy(why, QStringLiteral("unknown signature algorithm"));
        return false;
    }
    if (!lines[2].startsWith(kTrustedPrefix)) {
        setWhy(why, QStringLiteral("the third line is not a trusted comment"));
        return false;
    }
    QByteArray global;
    if (!decodeBase64(lines[3], &global) || global.size() != 64) {
        setWhy(why, QStringLiteral("the trusted comment's signature is not 64 bytes of base64"));
        return false;
    }
    if (signature) {
        signature->algorithm = algorithm;
        signature->keyId = raw.mid(2, 8);
        signature->signature = raw.mid(10, 64);
        // Taken untrimmed apart from the line ending, because the signature covers these exact
        // bytes. The prefix includes its space, which is not part of the signed text.
        signature->trustedComment = lines[2].mid(kTrustedPrefix.size());
        signature->globalSignature = global;
    }
    return true;
}

MinisignVerifier::Result MinisignVerifier::verifyData(const QByteArray& data, const QByteArray& signatureFileText,
                                                      const QString& publicKeyBase64, QString* why)
{
    MinisignPublicKey key;
    MinisignSignature signature;
    const Result prepared = prepare(signatureFileText, publicKeyBase64, &key, &signature, why);
    if (prepared != Result::Valid)
        return prepared;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    bool verified = false;
    if (signature.algorithm == "ED") {
        unsigned char hash[crypto_generichash_BYTES_MAX];
        // The hash has the largest size libsodium offers, 64 bytes, and no key. The file variant
        // must use the same size, or the same content would give another hash.
        crypto_generichash(hash, sizeof hash, bytes, static_cast<unsigned long long>(data.size()), nullptr, 0);
        verified = verifyEd25519(signature.signature, hash, sizeof hash, key.publicKey);
    } else {
        verified = verifyEd25519(signature.signature, bytes, data.size(), key.publicKey);
    }
    return finish(verified, key, signature, why);
}

MinisignVerifier::Result MinisignVerifier::verifyFile(const QString& filePath, const QByteArray& signatureFileText,
                                                      const QString& publicKeyBase64, QString* why)
{
    MinisignPublicKey key;
    MinisignSignature signature;
    const Result prepared = prepare(signatureFileText, publicKeyBase64, &key, &signature, why);
    if (prepared != Result::Valid)
        return prepared;

    // Opened only after the key and signature have passed, so a malformed signature is reported
    // even when the file is missing.
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        setWhy(why, QStringLiteral("cannot read %1: %2").arg(filePath, file.errorString()));
        return Result::ReadError;
    }
    bool verified = false;
    if (signature.algorithm == "ED") {
        crypto_generichash_state state;
        // The length is part of the hash's parameters, so it has to equal the one given to the
        // final call.
        crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
        QByteArray chunk(static_cast<int>(kReadChunk), Qt::Uninitialized);
        for (;;) {
            // Hashing in pieces gives the same value as hashing at once: a file of 2.5 MiB is read
            // in pieces of at most 1 MiB, and memory use does not grow with the file.
            const qint64 got = file.read(chunk.data(), kReadChunk);
            // A read error must end the check here; treated as the end of the file, it would yield
            // the hash of a partial file.
            if (got < 0) {
                setWhy(why, QStringLiteral("cannot read %1: %2").arg(filePath, file.errorString()));
                return Result::ReadError;
            }
            if (got == 0)
                break;
            crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(chunk.constData()),
                                      static_cast<unsigned long long>(got));
        }
        unsigned char hash[crypto_generichash_BYTES_MAX];
        crypto_generichash_final(&state, hash, sizeof hash);
        verified = verifyEd25519(signature.signature, hash, sizeof hash, key.publicKey);
    } else {
        // The plain form signs the content itself; the mapping keeps a large file out of the heap.
        const qint64 size = file.size();
        // An empty file cannot be mapped, so null is an error only for a size above zero. The
        // mapping stays valid as long as the file object, which outlives the verification.
        const uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
        if (size > 0 && !mapped) {
            setWhy(why, QStringLiteral("cannot read %1: %2").arg(filePath, file.errorString()));
            return Result::ReadError;
        }
        // Gives the empty message a real address to point to; with length 0 the byte is not read.
        static const unsigned char empty = 0;
        verified = verifyEd25519(signature.signature, mapped ? mapped : &empty, size, key.publicKey);
    }
    return finish(verified, key, signature, why);
}

QString MinisignVerifier::keyIdText(const QByteArray& keyId)
{
    // minisign shows the id as a little-endian 64-bit number.
    QByteArray reversed;
    // The bytes 01 02 03 04 05 06 07 08 come out as "0807060504030201".
    for (int i = keyId.size() - 1; i >= 0; --i)
        reversed.append(keyId.at(i));
    return QString::fromLatin1(reversed.toHex().toUpper());
}

QString MinisignVerifier::resultName(Result result)
{
    switch (result) {
    case Result::Valid:
        return QStringLiteral("Valid");
    case Result::NoKey:
        return QStringLiteral("NoKey");
    case Result::MalformedKey:
        return QStringLiteral("MalformedKey");
    case Result::MalformedSignature:
        return QStringLiteral("MalformedSignature");
    case Result::KeyIdMismatch:
        return QStringLiteral("KeyIdMismatch");
    case Result::BadSignature:
        return QStringLiteral("BadSignature");
    case Result::BadTrustedComment:
        return QStringLiteral("BadTrustedComment");
    case Result::ReadError:
        return QStringLiteral("ReadError");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new result lacks a name.
    return QString();
}
