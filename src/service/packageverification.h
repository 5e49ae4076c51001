#ifndef TAVIX_PACKAGEVERIFICATION_H
#define TAVIX_PACKAGEVERIFICATION_H

#include <QByteArray>
#include <QString>

// Whether a downloaded package may be installed. Nothing is installed that the vendor's key did not sign, with
// one exception set by the administrator: allowUnsigned lets a package through that has no signature (or when
// no key is configured), with a warning each time. A signature that is there but does not verify is never
// accepted.
namespace PackageVerification {

enum class Outcome
{
    Verified,
    AcceptedUnsigned,
    Refused
};

// The decision before any cryptography: Verified here means "verify the signature with the key".
Outcome precheck(bool hasSignature, bool hasKey, bool allowUnsigned, QString* why);

// The whole check of a file against its .minisig text and the configured key.
Outcome check(const QString& filePath, const QByteArray& signatureText, const QString& publicKey, bool allowUnsigned,
              QString* why);

} // namespace PackageVerification

#endif // TAVIX_PACKAGEVERIFICATION_H
