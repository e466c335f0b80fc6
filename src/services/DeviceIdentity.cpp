#include "services/DeviceIdentity.h"

#include "core/Defaults.h"
#include "core/Paths.h"
#include "core/Uuid.h"
#include "platform/Crypto.h"

#include <QFile>
#include <QMutex>
#include <optional>

namespace DeviceIdentity {
namespace {

// machine-id is 33 bytes; anything far larger is not one.
constexpr qint64 kMachineIdMaxBytes = 4096;

QMutex s_mutex;
std::optional<QString> s_fingerprint;
QString s_machineIdPath;

std::optional<QString> platformIdentifier()
{
    QFile file(s_machineIdPath.isEmpty() ? QString::fromLatin1(kMachineIdPath) : s_machineIdPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.read(kMachineIdMaxBytes)).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString fallbackIdentifier()
{
    // Its own short-lived view of the standard domain: this may run on any thread, and
    // every write is a per-key merge, so the main thread's store sees it on its next read.
    const QString key = QString::fromLatin1(kFallbackIdentifierKey);
    Defaults defaults(Paths::preferencesFile(), {key});
    if (defaults.storedValue(key).isString())
        return defaults.storedValue(key).toString();
    const QString identifier = Uuid::newText();
    (void)defaults.setValue(key, identifier); // a failure is logged by the store
    return identifier;
}

} // namespace

QString fingerprint()
{
    QMutexLocker lock(&s_mutex);
    if (!s_fingerprint) {
        // The fallback is read, and the first time stored, only when the system has no identifier.
        const std::optional<QString> identifier = platformIdentifier();
        const QString chosen = identifier ? *identifier : fallbackIdentifier();
        s_fingerprint = QString::fromLatin1(Crypto::sha256(chosen.toUtf8()).toHex());
    }
    return *s_fingerprint;
}

void setMachineIdPathForTesting(const QString &path)
{
    QMutexLocker lock(&s_mutex);
    s_machineIdPath = path;
    s_fingerprint.reset();
}

void resetForTesting()
{
    setMachineIdPathForTesting(QString());
}

} // namespace DeviceIdentity
