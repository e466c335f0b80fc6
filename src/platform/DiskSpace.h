// How much a file system can still take: the updater asks before it downloads and unpacks.
#pragma once

#include <QString>
#include <memory>
#include <optional>

class DiskSpace
{
public:
    virtual ~DiskSpace() = default;
    // Bytes this user may still write on the file system that holds `path`; none when it
    // cannot be told. Called from any thread.
    virtual std::optional<qint64> freeBytes(const QString &path) const = 0;

    static std::unique_ptr<DiskSpace> createSystem();
};
