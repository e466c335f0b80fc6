// User-visible character counts and cuts, by grapheme cluster (never QString::size()).
#pragma once

#include <QString>

namespace Graphemes {

qsizetype count(const QString &text);
// The first `n` grapheme clusters.
QString prefix(const QString &text, qsizetype n);
// The last `n` grapheme clusters.
QString suffix(const QString &text, qsizetype n);
// The longest start of `text` of at most `units` UTF-16 code units (so at most as many
// characters) that ends between two characters; only the text near the cut is looked at, so a
// very long text costs no more than a short one.
QString within(const QString &text, qsizetype units);

} // namespace Graphemes
