#include "core/TextBounds.h"

#include "core/Graphemes.h"

#include <algorithm>
#include <cstring>

namespace TextBounds {
namespace {

qsizetype unitWindow(Kind kind)
{
    return maxClusters(kind) * kMaxUnitsPerCluster;
}

// Enough bytes to decode one code unit more than the unit window, whatever the bytes (a
// sequence of up to four bytes gives at least one unit), so a cut of the decoded bytes is the
// cut of the whole text.
qsizetype byteWindow(Kind kind)
{
    return (unitWindow(kind) + 2) * 4;
}

} // namespace

QString cut(const QString &text, Kind kind)
{
    const qsizetype clusters = maxClusters(kind);
    // A cluster is at least one code unit: a text this short is within its bound.
    if (text.size() <= clusters)
        return text;
    qsizetype window = std::min(text.size(), unitWindow(kind));
    if (window < text.size() && text.at(window - 1).isHighSurrogate() && text.at(window).isLowSurrogate())
        --window;
    if (window < text.size())
        return Graphemes::prefix(text.left(window), clusters);
    return Graphemes::prefix(text, clusters);
}

std::optional<QString> cut(const std::optional<QString> &text, Kind kind)
{
    if (!text)
        return std::nullopt;
    return cut(*text, kind);
}

QString fromUtf8(QByteArrayView bytes, Kind kind)
{
    const qsizetype window = byteWindow(kind);
    if (bytes.size() > window) {
        // Back to the start of a sequence, so no character is decoded from half its bytes.
        qsizetype end = window;
        while (end > window - 4 && (static_cast<unsigned char>(bytes[end]) & 0xc0) == 0x80)
            --end;
        bytes = bytes.first(end);
    }
    return cut(QString::fromUtf8(bytes), kind);
}

std::optional<QString> fromCString(const char *text, Kind kind)
{
    if (!text)
        return std::nullopt;
    const size_t length = ::strnlen(text, size_t(byteWindow(kind)) + 1);
    return fromUtf8(QByteArrayView(text, qsizetype(length)), kind);
}

} // namespace TextBounds
