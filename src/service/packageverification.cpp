/*
 * Decides in two steps. precheck() settles a missing signature or key without touching the file,
 * and only its Verified leads check() on to the cryptographic test. Both give their reason through
 * the optional why, emptied on Verified.
 */
#include "service/packageverification.h"

#include "service/minisignverifier.h"

namespace PackageVerification {

namespace {

void say(QString* why, const QString& text)
{
    if (why)
        *why = text;
}

} // namespace

Outcome precheck(bool hasSignature, bool hasKey, bool allowUnsigned, QString* why)
{
    if (hasSignature && hasKey) {
        say(why, QString());
        return Outcome::Verified;
    }
    // With both missing, the key is the one named.
    const QString missing = !hasKey ? QStringLiteral("no public key configured") : QStringLiteral("no signature");
    if (allowUnsigned) {
        say(why, missing + QStringLiteral(", allowed by allowUnsigned=1"));
        return Outcome::AcceptedUnsigned;
    }
    say(why, missing);
    return Outcome::Refused;
}

Outcome check(const QString& filePath, const QByteArray& signatureText, const QString& publicKey, bool allowUnsigned,
              QString* why)
{
    // Text of white space only counts as missing, for the signature and the key alike.
    const Outcome before =
        precheck(!signatureText.trimmed().isEmpty(), !publicKey.trimmed().isEmpty(), allowUnsigned, why);
    if (before != Outcome::Verified)
        return before;
    QString detail;
    const MinisignVerifier::Result result =
        MinisignVerifier::verifyFile(filePath, signatureText, publicKey.trimmed(), &detail);
    if (result == MinisignVerifier::Result::Valid) {
        say(why, QString());
        return Outcome::Verified;
    }
    // allowUnsigned has no say here: it counts only in precheck().
    say(why, detail.isEmpty() ? QStringLiteral("signature check failed (%1)").arg(static_cast<int>(result)) : detail);
    return Outcome::Refused;
}

} // namespace PackageVerification
