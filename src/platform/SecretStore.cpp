/*
 * Maps each secret store status to a fixed, untranslated English phrase.
 */
#include "platform/SecretStore.h"

QString toString(SecretStore::Status status)
{
    switch (status) {
    case SecretStore::Status::Ok:
        return QStringLiteral("ok");
    case SecretStore::Status::NotFound:
        return QStringLiteral("not found");
    case SecretStore::Status::Locked:
        return QStringLiteral("locked");
    case SecretStore::Status::Unavailable:
        return QStringLiteral("unavailable");
    case SecretStore::Status::Failed:
        return QStringLiteral("failed");
    }
    // Reached only by a value outside the enumerators; without a default case, compilers can warn
    // when a new status is left out.
    return QString();
}
