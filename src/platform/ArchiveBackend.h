// The archive module's backend (BackendModule): libarchive, with the compression and XML
// libraries it brings, mapped only when an update is unpacked.
#pragma once

#include "platform/BackendModule.h"

#include <QString>
#include <functional>
#include <optional>

class ArchiveBackend
{
public:
    static constexpr auto kModule = "archive";
    static constexpr qint64 kMaxUnpackedBytes = qint64(2) * 1024 * 1024 * 1024;
    static constexpr int kMaxEntries = 50000;
    // The reason unpack() gives when the disk took no more.
    static constexpr auto kDiskFull = "the disk is full";

    virtual ~ArchiveBackend() = default;
    // As UpdateArchive::unpack.
    virtual bool unpack(int fd, qint64 size, const QString &destination,
        const std::function<void(double fraction)> &progress, QString *error)
        = 0;
    // What the archive's files say they hold, read from the start of `fd`; none when it cannot
    // be read. Stops counting past kMaxUnpackedBytes.
    virtual std::optional<qint64> statedBytes(int fd) = 0;

    // The loaded module's backend, or null when it cannot be loaded.
    static ArchiveBackend *shared() { return BackendModule::load<ArchiveBackend>(); }
};
