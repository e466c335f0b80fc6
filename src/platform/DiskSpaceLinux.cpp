// statvfs: the blocks available to unprivileged users, not those kept for root.
#include "platform/DiskSpace.h"

#include <QFile>
#include <sys/statvfs.h>

namespace {

class StatvfsDiskSpace final : public DiskSpace
{
public:
    std::optional<qint64> freeBytes(const QString &path) const override
    {
        struct statvfs info
        {
        };
        if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
            return std::nullopt;
        return qint64(info.f_bavail) * qint64(info.f_frsize);
    }
};

} // namespace

std::unique_ptr<DiskSpace> DiskSpace::createSystem()
{
    return std::make_unique<StatvfsDiskSpace>();
}
