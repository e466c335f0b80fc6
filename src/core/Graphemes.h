// User-visible character counts and cuts, by grapheme cluster (never QString::size()).
#pragma once

#include <QString>

namespace Graphemes {

qsizetype count(const QString &text);
// The first `n` grapheme clusters.
QString prefix(const QString &text, qsizetype n);
// The last `n` grapheme clusters.
QString suffix(const QString &text, qsizetype n);

} // namespace Graphemes
