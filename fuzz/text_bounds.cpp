// Any text from outside, as the one cut every reader applies keeps it: within its clusters and
// code units, a start of the text, never half a surrogate pair, and for valid UTF-8 the same
// whether decoded whole or only as far as needed. The first byte repeats the rest, so texts
// reach past every window a cut looks through.
#include "FuzzSetup.h"
#include "core/Graphemes.h"
#include "core/TextBounds.h"

#include <cstdlib>

namespace {

bool splitsAPair(const QString &whole, const QString &kept)
{
    return !kept.isEmpty() && kept.back().isHighSurrogate() && kept.size() < whole.size()
        && whole.at(kept.size()).isLowSurrogate();
}

} // namespace

QB_FUZZ_TARGET({
    if (input.isEmpty())
        return 0;
    const QByteArray bytes = input.mid(1).repeated(1 + static_cast<unsigned char>(input[0]) * 4);
    const QString whole = QString::fromUtf8(bytes);
    const bool valid = whole.toUtf8() == bytes;
    for (const TextBounds::Kind kind : {TextBounds::Kind::Name, TextBounds::Kind::Line, TextBounds::Kind::Paragraph}) {
        const QString kept = TextBounds::cut(whole, kind);
        if (kept.size() > TextBounds::maxClusters(kind) * TextBounds::kMaxUnitsPerCluster
            || Graphemes::count(kept) > TextBounds::maxClusters(kind) || !whole.startsWith(kept)
            || splitsAPair(whole, kept))
            std::abort();
        if (whole.size() <= TextBounds::maxClusters(kind) && kept != whole)
            std::abort();
        const QString decoded = TextBounds::fromUtf8(bytes, kind);
        if (valid ? decoded != kept : decoded.size() > TextBounds::maxClusters(kind) * TextBounds::kMaxUnitsPerCluster)
            std::abort();
    }
})
