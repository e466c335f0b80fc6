#include "core/Graphemes.h"

#include <QTextBoundaryFinder>
#include <algorithm>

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

QString within(const QString &text, qsizetype units)
{
    if (text.size() <= units)
        return text;
    if (units <= 0)
        return {};
    // Far longer than the clusters of written text; inside a longer one, the cut is only kept
    // off the middle of a surrogate pair.
    constexpr qsizetype kReach = 64;
    const qsizetype from = std::max<qsizetype>(0, units - kReach);
    const QString near = text.mid(from, units - from + kReach);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, near);
    finder.setPosition(units - from);
    qsizetype cut = finder.isAtBoundary() ? units - from : finder.toPreviousBoundary();
    if (cut > 0 || from == 0)
        return text.left(from + std::max<qsizetype>(cut, 0));
    cut = units;
    if (text.at(cut).isLowSurrogate() && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

} // namespace Graphemes
