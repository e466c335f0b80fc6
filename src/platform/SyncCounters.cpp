/*
 * Walks the variable-length entries of a raw reply and returns the id stored beside the wanted
 * name, checking bounds before each read.
 */
#include "platform/SyncCounters.h"

#include <cstring>

namespace SyncCounters {

quint32 find(QByteArrayView reply, QByteArrayView name)
{
    constexpr qsizetype kHeader = 32;
    constexpr qsizetype kEntry = 14; // counter, resolution (8), name length; then the name
    if (reply.size() < kHeader)
        return 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(reply.data());
    quint32 words = 0;
    quint32 count = 0;
    std::memcpy(&words, bytes + 4, 4);
    std::memcpy(&count, bytes + 8, 4);
    // The header gives the body length in 4-byte units; the smaller of that and the real size
    // limits the walk.
    const qsizetype end = std::min<qint64>(reply.size(), kHeader + qint64(words) * 4);
    qsizetype at = kHeader;
    for (quint32 i = 0; i < count && at + kEntry <= end; ++i) {
        quint32 id = 0;
        quint16 length = 0;
        std::memcpy(&id, bytes + at, 4);
        std::memcpy(&length, bytes + at + 12, 2);
        if (at + kEntry + length > end)
            break;
        if (QByteArrayView(reply.data() + at + kEntry, length) == name)
            return id;
        // Entries are padded to 4 bytes: an 8-byte name makes 22, so the next entry starts 24
        // further on.
        at += (kEntry + length + 3) & ~qsizetype(3);
    }
    return 0;
}

} // namespace SyncCounters
