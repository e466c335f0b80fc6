// Unpacks a downloaded update (a tar.gz) into an empty folder, refusing the whole archive when
// any entry could reach outside it or is not a plain file, folder or link inside the tree.
#pragma once

#include "platform/ArchiveBackend.h"

#include <QString>
#include <functional>
#include <optional>

namespace UpdateArchive {

inline constexpr qint64 kMaxUnpackedBytes = ArchiveBackend::kMaxUnpackedBytes;
inline constexpr int kMaxEntries = ArchiveBackend::kMaxEntries;

// Reads the archive on `fd` from its start (`size` bytes, for progress) into `destination`;
// "." and "./" name `destination` itself, as tar writes the folder it was given.
// Refused: absolute names, ".." in a name, a link that resolves outside the tree (followed
// through the tree's other links, as it will be on disk), an entry under a link, devices,
// FIFOs, sockets, more than kMaxUnpackedBytes or kMaxEntries. No owners are restored and no
// setuid, setgid or sticky bit is set. False with the reason; the caller removes
// `destination` then. The reading is the archive module's; without it nothing is unpacked.
[[nodiscard]] bool unpack(int fd, qint64 size, const QString &destination,
    const std::function<void(double fraction)> &progress, QString *error);
// The bytes the archive's files say they hold, read from the start of `fd`; none when it
// cannot be read.
std::optional<qint64> statedBytes(int fd);

} // namespace UpdateArchive
