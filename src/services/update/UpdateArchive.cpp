/*
 * Passes both calls to the shared archive backend, looked up on each call, and turns a missing
 * backend into an ordinary failure result.
 */
#include "services/update/UpdateArchive.h"

namespace UpdateArchive {

bool unpack(int fd, qint64 size, const QString &destination, const std::function<void(double fraction)> &progress,
    QString *error)
{
    ArchiveBackend *backend = ArchiveBackend::shared();
    if (!backend) {
        if (error)
            *error = QStringLiteral("the archive reader cannot be loaded");
        return false;
    }
    return backend->unpack(fd, size, destination, progress, error);
}

std::optional<qint64> statedBytes(int fd)
{
    ArchiveBackend *backend = ArchiveBackend::shared();
    // Unlike unpack(), a missing backend gives no reason here, only an unknown size.
    return backend ? backend->statedBytes(fd) : std::nullopt;
}

} // namespace UpdateArchive
