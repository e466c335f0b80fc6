#include "views/kit/RowLayout.h"

#include "core/Graphemes.h"

#include <algorithm>
#include <numeric>

namespace RowLayout {

QList<Placed> lay(const QList<Part> &parts, qreal left, qreal width, qreal spacing)
{
    const qsizetype count = parts.size();
    QList<qreal> widths(count);
    QList<bool> shown(count, true);
    qsizetype nameAt = -1;
    for (qsizetype i = 0; i < count; ++i) {
        widths[i] = parts[i].natural;
        if (parts[i].name)
            nameAt = i;
    }
    // What the parts other than the name take, with the spacing and gaps of every shown part.
    const auto others = [&] {
        qreal taken = 0;
        int gaps = 0;
        for (qsizetype i = 0; i < count; ++i) {
            if (!shown[i])
                continue;
            taken += (i == nameAt ? 0 : widths[i]) + parts[i].gapAfter;
            ++gaps;
        }
        return taken + spacing * std::max(0, gaps - 1);
    };
    const auto nameRoom = [&] { return width - others(); };
    const qreal nameLeast = nameAt >= 0 ? std::min(parts[nameAt].least, parts[nameAt].natural) : 0;

    // Least important first: each gives way only as far as the name needs.
    QList<qsizetype> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
        [&](qsizetype a, qsizetype b) { return parts[a].importance < parts[b].importance; });
    const auto fits = [&] { return nameAt >= 0 ? nameRoom() >= nameLeast : nameRoom() >= 0; };
    for (const qsizetype i : std::as_const(order)) {
        if (i == nameAt || fits())
            continue;
        const qreal short_ = nameAt >= 0 ? nameLeast - nameRoom() : -nameRoom();
        widths[i] = std::max(parts[i].least, widths[i] - short_);
    }
    for (const qsizetype i : std::as_const(order)) {
        if (i == nameAt || fits())
            continue;
        shown[i] = false;
    }
    // What is left goes back to the parts that gave way least, most important first.
    for (auto i = order.crbegin(); i != order.crend(); ++i) {
        if (*i == nameAt || !shown[*i] || widths[*i] >= parts[*i].natural)
            continue;
        const qreal spare = nameRoom() - (nameAt >= 0 ? parts[nameAt].natural : 0);
        if (spare <= 0)
            break;
        widths[*i] = std::min(parts[*i].natural, widths[*i] + spare);
    }
    if (nameAt >= 0)
        widths[nameAt] = std::clamp(nameRoom(), qreal(0), parts[nameAt].natural);

    QList<Placed> placed(count);
    qreal x = left;
    for (qsizetype i = 0; i < count; ++i) {
        if (!shown[i])
            continue;
        placed[i] = {x, widths[i], true};
        x += widths[i] + parts[i].gapAfter + spacing;
        if (i == nameAt) {
            // The flexible space: what the row does not use lies after the name.
            x += std::max<qreal>(0, nameRoom() - widths[nameAt]);
        }
    }
    return placed;
}

qreal leastTextWidth(const QFontMetricsF &metrics, const QString &text, int letters)
{
    if (Graphemes::count(text) <= letters)
        return metrics.horizontalAdvance(text);
    return std::min(
        metrics.horizontalAdvance(text), metrics.horizontalAdvance(Graphemes::prefix(text, letters) + QChar(0x2026)));
}

} // namespace RowLayout
