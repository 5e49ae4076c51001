/*
 * Sets up a client that signs with the authcode scheme, for which sign() uses only the secret.
 */
#include "cloud/kelclouddorixinterface.h"

KelCloudDorixInterface::KelCloudDorixInterface(QObject* parent)
    : KelCloudAsyncRestClient(parent, {Scheme::AuthCode, QString(), QString(),
                                       CloudSigning::readClientSecret("TAVIX_SECRET_DORIX", QStringLiteral("dorix")),
                                       QStringLiteral("cloudHost")})
{}
