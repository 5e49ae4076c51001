#ifndef TAVIX_MINISIGNVERIFIER_H
#define TAVIX_MINISIGNVERIFIER_H

#include <QByteArray>
#include <QString>

// A minisign public key: the base64 line of a .pub file, decoded.
struct MinisignPublicKey
{
    QByteArray keyId;     // 8 bytes, as stored
    QByteArray publicKey; // 32 bytes, Ed25519
};

// A minisign signature file (.minisig), decoded:
//   untrusted comment: <free text>
//   <base64 of algorithm (2) + key id (8) + signature (64)>
//   trusted comment: <text>
//   <base64 of the 64-byte signature over signature + trusted comment>
struct MinisignSignature
{
    QByteArray algorithm;       // "Ed": over the file itself; "ED": over its BLAKE2b-512 hash
    QByteArray keyId;           // 8 bytes
    QByteArray signature;       // 64 bytes
    QByteArray trustedComment;  // the text after "trusted comment: "
    QByteArray globalSignature; // 64 bytes
};

// Verifies minisign signatures (Ed25519 through libsodium), the plain "Ed" and the pre-hashed "ED" form, and the
// signature of the trusted comment. Every result but Valid comes with a reason in `why`.
class MinisignVerifier
{
public:
    enum class Result
    {
        Valid,
        NoKey,
        MalformedKey,
        MalformedSignature,
        KeyIdMismatch,
        BadSignature,
        BadTrustedComment,
        ReadError
    };

    // The file is read in pieces for "ED" signatures; a plain "Ed" signature needs the whole file (mapped).
    static Result verifyFile(const QString& filePath, const QByteArray& signatureFileText,
                             const QString& publicKeyBase64, QString* why = nullptr);
    static Result verifyData(const QByteArray& data, const QByteArray& signatureFileText,
                             const QString& publicKeyBase64, QString* why = nullptr);

    // Pure parsers, safe on any bytes. The key text may also be a whole .pub file (its comment line is skipped).
    static bool parsePublicKey(const QByteArray& text, MinisignPublicKey* key, QString* why = nullptr);
    static bool parseSignature(const QByteArray& text, MinisignSignature* signature, QString* why = nullptr);

    // The key id as minisign prints it: 16 upper-case hexadecimal digits.
    static QString keyIdText(const QByteArray& keyId);
    static QString resultName(Result result); // "Valid", "NoKey", ...
};

#endif // TAVIX_MINISIGNVERIFIER_H
