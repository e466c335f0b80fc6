#include "core/Graphemes.h"

#include <QTextBoundaryFinder>

namespace Graphemes {
namespace {

// Code-unit offset after `n` clusters from the start; text.size() when there are fewer.
qsizetype offsetAfter(const QString &text, qsizetype n)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    for (qsizetype i = 0; i < n; ++i) {
        position = finder.toNextBoundary();
        if (position < 0)
            return text.size();
    }
    return position;
}

} // namespace

qsizetype count(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype clusters = 0;
    while (finder.toNextBoundary() >= 0)
        ++clusters;
    return clusters;
}

QString prefix(const QString &text, qsizetype n)
{
    if (n <= 0)
        return {};
    return text.left(offsetAfter(text, n));
}

QString suffix(const QString &text, qsizetype n)
{
    if (n <= 0)
        return {};
    const qsizetype total = count(text);
    if (n >= total)
        return text;
    return text.mid(offsetAfter(text, total - n));
}

} // namespace Graphemes
