#include "platform/ServiceRegistrar.h"

QString ServiceRegistrar::toString(Status status)
{
    switch (status) {
    case Status::NotRegistered:
        return QStringLiteral("notRegistered");
    case Status::Enabled:
        return QStringLiteral("enabled");
    case Status::RequiresApproval:
        return QStringLiteral("requiresApproval");
    case Status::NotFound:
        return QStringLiteral("notFound");
    }
    return QStringLiteral("unknown");
}
