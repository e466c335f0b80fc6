/*
 * Works out widget order, panel width and drag swaps as pure functions of their arguments, with no
 * state between calls. Orders pass through NookSection::arrangement() on reading and on writing,
 * so sections() and commit() see the same slots. The width rule borrows its limits from NookRow,
 * and the caller supplies the switches through a callback.
 */
#include "core/NookLayout.h"

#include <cmath>

namespace NookLayout {

QList<NookSection> sections(const QStringList &order, const IsEnabled &isEnabled, bool on)
{
    QList<NookSection> result;
    for (NookSection section : NookSection::arrangement(order)) {
        if (isEnabled(section) == on)
            result << section;
    }
    return result;
}

Fit layout(const QList<qreal> &widths, qreal notchWidth, qreal displayWidth)
{
    const qreal lo = NookRow::minimumWidth(notchWidth);
    const qreal hi = NookRow::maximumWidth(notchWidth, displayWidth);
    if (widths.isEmpty())
        return {lo, Clamp::none};
    // Widgets of 368 and 322 beside a 200 pt notch on a 1470 pt display: chrome 41 makes 731,
    // inside 516 to 1390, so the width is kept unclamped.
    qreal natural = NookRow::chrome(int(widths.size()));
    for (qreal w : widths)
        natural += w;
    if (natural < lo)
        return {lo, Clamp::tooNarrow};
    if (natural > hi)
        return {hi, Clamp::tooWide};
    return {natural, Clamp::none};
}

QString percentOfScreen(qreal width, qreal displayWidth)
{
    const qreal share = displayWidth > 0 ? width / displayWidth * 100 : 0;
    return QStringLiteral("%1%").arg(qint64(std::round(share))); // halves away from zero
}

qreal gap(qreal scale)
{
    return qMax(NookRow::kSectionGapPt * scale, 1.0);
}

qreal drawnWidth(int cells, qreal scale, qreal widgetScale)
{
    return qMax(scale * widgetScale * cells * NookRow::kCellWidthPt, kMinimumTileWidthPt);
}

std::optional<Swap> settleNeighbours(int index, const QList<qreal> &drawnWidths, qreal gap, qreal offset)
{
    if (index < 0 || index >= drawnWidths.size())
        return std::nullopt;
    if (offset > 0 && index + 1 < drawnWidths.size()) {
        const qreal step = gap + drawnWidths.at(index + 1);
        // With a gap of 10 and a neighbour 100 wide the step is 110 and the threshold 66. An
        // offset of 67 swaps and becomes -43 after compensation, too little to swap straight back;
        // a share of half or less would lose that margin.
        if (offset > kSwapShare * step)
            return Swap {index + 1, -step};
        return std::nullopt;
    }
    if (offset < 0 && index > 0) {
        const qreal step = gap + drawnWidths.at(index - 1);
        if (-offset > kSwapShare * step)
            return Swap {index - 1, step};
    }
    return std::nullopt;
}

QStringList commit(const QList<NookSection> &desk, const QStringList &stored, const IsEnabled &isEnabled)
{
    QList<NookSection> merged;
    qsizetype next = 0;
    for (NookSection section : NookSection::arrangement(stored)) {
        if (!isEnabled(section))
            merged << section;
        else if (next < desk.size())
            merged << desk.at(next++);
    }
    for (; next < desk.size(); ++next)
        merged << desk.at(next);
    QStringList names;
    for (NookSection section : merged)
        names << section.rawValue();
    return names;
}

} // namespace NookLayout
