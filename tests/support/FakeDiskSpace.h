// A file system of a chosen free size, whatever the path; unknown when `free` is empty.
#pragma once

#include "platform/DiskSpace.h"

#include <atomic>

class FakeDiskSpace final : public DiskSpace
{
public:
    explicit FakeDiskSpace(qint64 free)
        : free(free)
    {
    }
    std::optional<qint64> freeBytes(const QString &) const override { return free.load(); }

    std::atomic<qint64> free;
};
