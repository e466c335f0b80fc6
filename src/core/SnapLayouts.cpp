/*
 * Holds the snap layouts as constant data and turns a chosen zone into a window rectangle. One
 * table ties each layout to its stored name and caption, and it also sets the order of the picker.
 * A second set of tables, built on first use, holds the zones as fractions of a unit square. A
 * zone's fractions become screen coordinates only when its frame is asked for, with the vertical
 * axis flipped on the way. The hash functions let zones and picker cells serve as keys in Qt hash
 * containers.
 */
#include "core/SnapLayouts.h"

#include <QtMath>
#include <cmath>

namespace {

// Zone edges this close to 0 or 1 lie on the border of the visible frame.
constexpr double kBorderTolerance = 0.0001;

struct LayoutEntry
{
    SnapTemplate layout;
    const char *raw;
    const char *title;
};

// The order here is the order of allSnapTemplates(), and the first row is also the fallback of
// entry(). The raw names are matched exactly when read back, so changing one makes strings written
// with the old name unknown.
constexpr LayoutEntry kLayouts[] = {
    {SnapTemplate::fancy, "fancy", "Fancy"},
    {SnapTemplate::quarters, "quarters", "Quarters"},
    {SnapTemplate::splitScreen, "splitScreen", "Split Screen"},
    {SnapTemplate::focus, "focus", "Focus"},
    {SnapTemplate::fullScreen, "fullScreen", "Full Screen"},
};

const LayoutEntry &entry(SnapTemplate layout)
{
    for (const LayoutEntry &e : kLayouts) {
        if (e.layout == layout)
            return e;
    }
    // A value outside the table, such as a cast integer, gets the name and title of the first row
    // instead of failing.
    return kLayouts[0];
}

// Zones of a layout tile the unit square without overlap: in "focus" the main zone takes two
// thirds of the width, and two half-height zones share the last third.
QList<SnapZone> buildZones(SnapTemplate layout)
{
    const double third = 1.0 / 3.0;
    const double twoThirds = 2.0 / 3.0;
    // The top row of "fancy" is 0.42 high, not a third; the rest below it.
    const double fancyTop = 0.42;
    switch (layout) {
    case SnapTemplate::fancy:
        return {
            {QStringLiteral("tl"), QRectF(0, 0, third, fancyTop)},
            {QStringLiteral("tc"), QRectF(third, 0, third, fancyTop)},
            {QStringLiteral("tr"), QRectF(twoThirds, 0, third, fancyTop)},
            {QStringLiteral("bl"), QRectF(0, fancyTop, 0.5, 1 - fancyTop)},
            {QStringLiteral("br"), QRectF(0.5, fancyTop, 0.5, 1 - fancyTop)},
        };
    case SnapTemplate::quarters:
        return {
            {QStringLiteral("tl"), QRectF(0, 0, 0.5, 0.5)},
            {QStringLiteral("tr"), QRectF(0.5, 0, 0.5, 0.5)},
            {QStringLiteral("bl"), QRectF(0, 0.5, 0.5, 0.5)},
            {QStringLiteral("br"), QRectF(0.5, 0.5, 0.5, 0.5)},
        };
    case SnapTemplate::splitScreen:
        return {
            {QStringLiteral("l"), QRectF(0, 0, 0.5, 1)},
            {QStringLiteral("r"), QRectF(0.5, 0, 0.5, 1)},
        };
    case SnapTemplate::focus:
        return {
            {QStringLiteral("main"), QRectF(0, 0, twoThirds, 1)},
            {QStringLiteral("tr"), QRectF(twoThirds, 0, third, 0.5)},
            {QStringLiteral("br"), QRectF(twoThirds, 0.5, third, 0.5)},
        };
    case SnapTemplate::fullScreen:
        return {{QStringLiteral("all"), QRectF(0, 0, 1, 1)}};
    }
    return {};
}

} // namespace

QString toString(SnapTemplate layout)
{
    return QString::fromLatin1(entry(layout).raw);
}

std::optional<SnapTemplate> snapTemplateFromString(const QString &raw)
{
    for (const LayoutEntry &e : kLayouts) {
        if (raw == QLatin1String(e.raw))
            return e.layout;
    }
    return std::nullopt;
}

const QList<SnapTemplate> &allSnapTemplates()
{
    // Built once, on the first call; later calls return a reference to the same list, which lives
    // until the program ends.
    static const QList<SnapTemplate> all = [] {
        QList<SnapTemplate> list;
        for (const LayoutEntry &e : kLayouts)
            list << e.layout;
        return list;
    }();
    return all;
}

QString snapTemplateTitle(SnapTemplate layout)
{
    return QString::fromLatin1(entry(layout).title);
}

const QList<SnapZone> &snapZones(SnapTemplate layout)
{
    // Indexed by the enum's numeric value, so these rows must stay in the order in which
    // SnapTemplate declares its cases. A new case needs a row here as well as in kLayouts and
    // buildZones().
    static const QList<SnapZone> tables[] = {
        buildZones(SnapTemplate::fancy),
        buildZones(SnapTemplate::quarters),
        buildZones(SnapTemplate::splitScreen),
        buildZones(SnapTemplate::focus),
        buildZones(SnapTemplate::fullScreen),
    };
    return tables[static_cast<int>(layout)];
}

// With a visible frame of 1000 by 800 at the origin and a gap of 10, the top left quarter starts
// as x 0, y 400, 500 by 400. The gaps make it x 10, y 405, 485 by 385, so it ends at 495 and its
// right neighbour starts at 505.
QRectF SnapZone::frame(const QRectF &visibleFrame, double gapPt) const
{
    const QRectF &s = visibleFrame;
    double x = s.x() + unit.left() * s.width();
    // The unit square grows downward, the screen space upward.
    double y = s.y() + (1 - unit.bottom()) * s.height();
    double width = unit.width() * s.width();
    double height = unit.height() * s.height();

    if (gapPt > 0) {
        // Border edges keep a whole gap from the frame, inner edges half of one, so that
        // neighbours end up one whole gap apart.
        const double half = gapPt * 0.5;
        const double left = unit.left() <= kBorderTolerance ? gapPt : half;
        // The tolerance matters for sums such as two thirds plus one third, which need not come
        // out as exactly 1.
        const double right = unit.right() >= 1 - kBorderTolerance ? gapPt : half;
        const double top = unit.top() <= kBorderTolerance ? gapPt : half;
        const double bottom = unit.bottom() >= 1 - kBorderTolerance ? gapPt : half;
        x += left;
        // In y-up space the origin is the lower edge, so the bottom gap moves it and the top gap
        // only reduces the height.
        y += bottom;
        width -= left + right;
        height -= top + bottom;
    }

    // The smallest integral rectangle containing the result.
    const double minX = std::floor(qMin(x, x + width));
    // Gaps wider than the zone make a size negative; taking the smaller and larger edge still
    // gives a rectangle of non-negative size.
    const double minY = std::floor(qMin(y, y + height));
    const double maxX = std::ceil(qMax(x, x + width));
    const double maxY = std::ceil(qMax(y, y + height));
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}

QRectF snapArea(const QRectF &visibleFrame, const QRectF &screenFrame, double topBandPt)
{
    QRectF area = visibleFrame;
    // In y-up space QRectF's bottom() is the upper edge on screen. With a screen reaching 900, a
    // visible frame reaching 875 and a band of 32, the area ends at 868. A negative band counts as
    // 0.
    area.setBottom(qMin(visibleFrame.bottom(), screenFrame.bottom() - qMax(0.0, topBandPt)));
    return area.height() > 0 ? area : visibleFrame;
}

size_t qHash(const SnapZone &zone, size_t seed)
{
    // The id alone repeats between layouts: "tl" is in both "fancy" and "quarters", with different
    // fractions.
    return qHashMulti(seed, zone.id, zone.unit.x(), zone.unit.y(), zone.unit.width(), zone.unit.height());
}

size_t qHash(const SnapZoneRef &ref, size_t seed)
{
    return qHashMulti(seed, static_cast<int>(ref.snapTemplate), ref.zone);
}
