/*
 * Turns a time in seconds into a drawn cartoon frame, in two separate steps. at() folds the time
 * into the demonstration's cycle and samples its keyframe tracks into a Frame; stage() then draws
 * that Frame and keeps no state, so a hand-written frame draws just as well as a sampled one. The
 * track sets are built once and shared by at() and cycleSeconds(). The three stages share the
 * miniature notch, whose width and corner radius both follow from its height, and take their
 * colours from whether the glass look is on.
 */
#include "views/onboarding/LessonDemos.h"

#include "views/kit/ContinuousShape.h"
#include "views/kit/Ink.h"
#include "views/kit/NotchShape.h"
#include "views/kit/Symbol.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kNotchTopRadiusPt = 4;
constexpr qreal kClosedWidthPt = 76;
constexpr qreal kOpenWidthGrowthPt = 26;
// The height gained between closed and fully open: 14 + 30 = 44 pt.
constexpr qreal kOpeningRangePt = 30;

// Colours of the stages: label colours under glass, else white and fixed greys.
QColor primaryAt(qreal opacity)
{
    return Ink::glass ? Ink::primary(opacity) : QColor::fromRgbF(1, 1, 1, opacity);
}

QColor secondaryText()
{
    return Ink::glass ? Ink::primary(0.72) : Ink::secondary();
}

QColor withOpacity(QColor color, qreal opacity)
{
    // Scales the alpha the colour already has instead of replacing it: 0.72 at opacity 0.5 becomes
    // 0.36. The clamp keeps the product within what setAlphaF() accepts.
    color.setAlphaF(color.alphaF() * std::clamp(opacity, 0.0, 1.0));
    return color;
}

// The longest of a demonstration's tracks sets its cycle.
template<size_t N> double longest(const std::array<const KeyframeTrack *, N> &tracks)
{
    double cycle = 0;
    for (const KeyframeTrack *track : tracks)
        cycle = std::max(cycle, track->duration());
    return cycle;
}

// Folds a time into the range from 0 up to, but not including, the cycle: with a cycle of 3.3, a
// time of 3.3 gives 0, 4 gives 0.7 and -1 gives 2.3. The early return matters because fmod() by
// zero yields NaN.
double inCycle(double seconds, double cycle)
{
    if (cycle <= 0)
        return 0;
    const double t = std::fmod(seconds, cycle);
    return t < 0 ? t + cycle : t;
}

// The pointer rests at 17 from 1.1 s, the notch starts to open at 1.35 and the tiles fade in from
// 1.55. The tiles start to leave at 2.75, a tenth of a second before the notch closes. Pointer
// tracks last 3.3 s, height 3.25 and contents 3.0, so the pointer sets the cycle; retiming one
// track means checking it against the others.
struct OpenTracks
{
    KeyframeTrack pointerY
        = KeyframeTrack(48).linear(48, 0.35).spring(17, 0.75, {0.4, 0.85}).linear(17, 1.7).linear(48, 0.5);
    KeyframeTrack pointer = KeyframeTrack(0).linear(0, 0.1).linear(1, 0.25).linear(1, 2.45).linear(0, 0.5);
    KeyframeTrack height
        = KeyframeTrack(14).linear(14, 1.35).spring(43, 0.5, {0.32, 0.8}).linear(43, 1.0).spring(14, 0.4, {0.28, 0.92});
    KeyframeTrack contents = KeyframeTrack(0).linear(0, 1.55).linear(1, 0.2).linear(1, 1.0).linear(0, 0.25);

    // The count is spelled out because a template cannot deduce the array size from a braced list;
    // it has to grow when a track is added.
    double cycle() const { return longest<4>({&pointerY, &pointer, &height, &contents}); }
};

struct SwipeTracks
{
    KeyframeTrack handX = KeyframeTrack(40).linear(40, 0.4).cubic(-40, 0.6).linear(-40, 0.55).linear(40, 0.65);
    KeyframeTrack hand = KeyframeTrack(0).linear(0, 0.15).linear(1, 0.25).linear(1, 1.15).linear(0, 0.65);
    KeyframeTrack swapped = KeyframeTrack(0).linear(0, 0.65).spring(1, 0.55, {0.34, 0.9}).linear(1, 0.9).linear(0, 0.1);

    double cycle() const { return longest<3>({&handX, &hand, &swapped}); }
};

// The file reaches the notch at 1.0 s, just after the notch starts to open at 0.95. It then
// shrinks to half size and fades by 1.25, while the tray fades in from 1.15 to 1.35. The long last
// steps of the file tracks only hold still, filling them up to the common 2.8 s.
struct DropTracks
{
    KeyframeTrack fileY = KeyframeTrack(48).linear(48, 0.3).cubic(15, 0.7).linear(15, 0.25).linear(15, 1.55);
    KeyframeTrack file = KeyframeTrack(0).linear(0, 0.1).linear(1, 0.2).linear(1, 0.7).linear(0, 0.25).linear(0, 1.55);
    KeyframeTrack fileScale = KeyframeTrack(1).linear(1, 1.0).cubic(0.5, 0.25).linear(0.5, 1.55);
    KeyframeTrack height
        = KeyframeTrack(14).linear(14, 0.95).spring(34, 0.4, {0.3, 0.7}).linear(34, 1.0).spring(14, 0.45, {0.28, 0.92});
    KeyframeTrack tray = KeyframeTrack(0).linear(0, 1.15).linear(1, 0.2).linear(1, 0.95).linear(0, 0.5);

    double cycle() const { return longest<5>({&fileY, &file, &fileScale, &height, &tray}); }
};

const OpenTracks &openTracks()
{
    // Built on the first call and constant from then on, so sampling a frame does not rebuild the
    // tracks.
    static const OpenTracks tracks;
    return tracks;
}

const SwipeTracks &swipeTracks()
{
    static const SwipeTracks tracks;
    return tracks;
}

const DropTracks &dropTracks()
{
    static const DropTracks tracks;
    return tracks;
}

} // namespace

namespace MiniNotch {

// A height of 29 pt is halfway, 0.5, which makes the notch 89 pt wide with a bottom radius of 6.
// Clamping stops the width and radius from following a spring that overshoots, though the height
// itself still does.
qreal openness(qreal height)
{
    return std::clamp((height - kClosedHeightPt) / kOpeningRangePt, 0.0, 1.0);
}

qreal width(qreal height)
{
    return kClosedWidthPt + kOpenWidthGrowthPt * openness(height);
}

qreal bottomRadius(qreal height)
{
    return kNotchTopRadiusPt + 4 * openness(height);
}

// The height passes through unclamped. The content is drawn over the black shape and is not
// clipped to it, so a callback must place itself within the rect it gets; painter state it changes
// is restored afterwards.
void paint(
    QPainter &painter, QPointF topCentre, qreal height, const std::function<void(QPainter &, const QRectF &)> &content)
{
    const qreal w = width(height);
    const QRectF rect(topCentre.x() - w / 2, topCentre.y(), w, height);
    const QPainterPath path = NotchShape {kNotchTopRadiusPt, bottomRadius(height)}.path(rect);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, Qt::black);
    painter.strokePath(path, QPen(QColor::fromRgbF(1, 1, 1, 0.12), 1));
    if (content)
        content(painter, rect);
    painter.restore();
}

} // namespace MiniNotch

namespace PointerGlyph {

void paint(QPainter &painter, QPointF tip, qreal opacity)
{
    if (opacity <= 0)
        return;
    // The classic arrow, 13 pt tall.
    QPainterPath arrow;
    // The tip is the origin, so translating to `tip` below puts the arrow's point exactly there.
    arrow.moveTo(0, 0);
    arrow.lineTo(0, 13);
    arrow.lineTo(3.2, 10.1);
    arrow.lineTo(5.3, 14.6);
    arrow.lineTo(7.3, 13.7);
    arrow.lineTo(5.3, 9.4);
    arrow.lineTo(9.4, 9.4);
    arrow.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplied into the painter's own opacity, so a caller that is already fading keeps its
    // fade.
    painter.setOpacity(painter.opacity() * std::clamp(opacity, 0.0, 1.0));
    painter.translate(tip);
    // A soft shadow one point down: a few widening strokes of thin black.
    for (int i = 3; i >= 1; --i) {
        // The widths are 3.9, 2.6 and 1.3 pt. The strokes overlap near the outline and add up
        // there, so the shadow thins outwards.
        painter.strokePath(arrow.translated(0, 1),
            QPen(QColor::fromRgbF(0, 0, 0, 0.2), i * 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    painter.fillPath(arrow.translated(0, 1), QColor::fromRgbF(0, 0, 0, 0.6));
    painter.strokePath(arrow, QPen(QColor::fromRgbF(0, 0, 0, 0.85), 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(arrow, Qt::white);
    painter.restore();
}

} // namespace PointerGlyph

// Open ----------------------------------------------------------------------------------------

double OpenDemo::cycleSeconds()
{
    return openTracks().cycle();
}

OpenDemo::Frame OpenDemo::at(double seconds)
{
    const OpenTracks &tracks = openTracks();
    const double t = inCycle(seconds, tracks.cycle());
    return {tracks.pointerY.value(t), tracks.pointer.value(t), tracks.height.value(t), tracks.contents.value(t)};
}

// The pointer is drawn last, to stay above the notch. Its tip sits 38 pt right of centre, level
// with the closed notch's edge, and comes to rest at 17 pt, 3 pt below the closed notch; once the
// notch is open, that point lies inside it.
void OpenDemo::stage(QPainter &painter, const QRectF &rect, const Frame &frame)
{
    const qreal top = rect.top() + kTopPaddingPt;
    const qreal cx = rect.center().x();
    MiniNotch::paint(painter, QPointF(cx, top), frame.height, [&frame](QPainter &p, const QRectF &notch) {
        if (frame.contents <= 0)
            return;
        constexpr qreal kTileW = 33, kTileH = 16, kGap = 5, kBottom = 7;
        // Two tiles and their gap take 71 pt, so the first starts 35.5 pt left of centre.
        const qreal left = notch.center().x() - (2 * kTileW + kGap) / 2;
        // Measured from the bottom edge, so the tiles ride down with it as the notch grows; at 43
        // pt they start 20 pt below the top.
        const qreal y = notch.bottom() - kBottom - kTileH;
        const QColor fill
            = withOpacity(Ink::glass ? Ink::primary(0.16) : QColor::fromRgbF(1, 1, 1, 0.17), frame.contents);
        for (int i = 0; i < 2; ++i)
            p.fillPath(ContinuousShape::roundedRect(QRectF(left + i * (kTileW + kGap), y, kTileW, kTileH), 3), fill);
    });
    // The symbol's frame is a 13 pt square; the arrow's tip sits near its top left.
    PointerGlyph::paint(painter, QPointF(cx + 42 - 4, top + frame.pointerY), frame.pointer);
}

// Swipe ---------------------------------------------------------------------------------------

const std::array<QColor, 2> &SwipeDemo::covers()
{
    // The order matters to stage(): the first cover fills the window at swapped 0, the second at
    // 1.
    static const std::array<QColor, 2> colours {QColor::fromRgbF(0.94, 0.36, 0.44), QColor::fromRgbF(0.36, 0.55, 0.96)};
    return colours;
}

double SwipeDemo::cycleSeconds()
{
    return swipeTracks().cycle();
}

SwipeDemo::Frame SwipeDemo::at(double seconds)
{
    const SwipeTracks &tracks = swipeTracks();
    const double t = inCycle(seconds, tracks.cycle());
    return {tracks.handX.value(t), tracks.hand.value(t), tracks.swapped.value(t)};
}

void SwipeDemo::stage(QPainter &painter, const QRectF &rect, const Frame &frame)
{
    constexpr qreal kSide = 14, kGap = 7;
    const qreal top = rect.top() + kTopPaddingPt;
    const qreal cx = rect.center().x();
    const qreal notchW = MiniNotch::width(MiniNotch::kClosedHeightPt);
    // Artwork, notch and bars are centred as one row: 14 + 7 + 76 + 7 + 14 = 118 pt, so it starts
    // 59 pt left of centre.
    const qreal rowLeft = cx - (kSide + kGap + notchW + kGap + kSide) / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // The artwork window: the covers slide left as the track changes.
    const QRectF window(rowLeft, top, kSide, kSide);
    painter.save();
    // This replaces the clip already on the painter, such as the stage's rounded frame; the inner
    // save and restore bring that one back before the notch is drawn.
    painter.setClipRect(window);
    for (int i = 0; i < 2; ++i) {
        // At swapped 0.5 the first cover sits 7 pt left of the window and the second 7 pt right of
        // its start, so half of each shows.
        const QRectF cover(window.left() + (i - frame.swapped) * kSide, top, kSide, kSide);
        painter.fillPath(ContinuousShape::roundedRect(cover, 3), covers()[size_t(i)]);
    }
    painter.restore();

    MiniNotch::paint(painter, QPointF(cx, top), MiniNotch::kClosedHeightPt);

    // The level bars.
    constexpr std::array<qreal, 4> kBars {7, 12, 5, 10};
    const QRectF bars(rowLeft + kSide + kGap + notchW + kGap, top, kSide, kSide);
    // Four bars 2 pt wide with three 2 pt gaps make 14 pt, the width of their square; hence the
    // step of 4 below.
    const qreal barsWidth = 4 * 2 + 3 * 2;
    for (size_t i = 0; i < kBars.size(); ++i) {
        const QRectF bar(
            bars.center().x() - barsWidth / 2 + qreal(i) * 4, bars.center().y() - kBars[i] / 2, 2, kBars[i]);
        painter.fillPath(ContinuousShape::capsule(bar), secondaryText());
    }

    // The trackpad's edge, and the hand sweeping over it.
    painter.fillPath(ContinuousShape::capsule(QRectF(cx - 48, top + 34, 96, 2)), primaryAt(0.1));
    // The hand's 40 pt reach to either side stays within the 96 pt trackpad line, which ends 48 pt
    // from the centre.
    if (frame.hand > 0) {
        const qreal side = Symbol::side(18);
        Symbol::paint(painter, QStringLiteral("hand.point.up.left.fill"),
            QRectF(cx + frame.handX - side / 2, top + 25, side, side), 18, withOpacity(secondaryText(), frame.hand));
    }
    painter.restore();
}

// Drop ----------------------------------------------------------------------------------------

double DropDemo::cycleSeconds()
{
    return dropTracks().cycle();
}

DropDemo::Frame DropDemo::at(double seconds)
{
    const DropTracks &tracks = dropTracks();
    const double t = inCycle(seconds, tracks.cycle());
    return {tracks.fileY.value(t), tracks.file.value(t), tracks.fileScale.value(t), tracks.height.value(t),
        tracks.tray.value(t)};
}

// The notch goes first, so the file passes in front of it. With the file landed at 15 pt and the
// notch open to 34, the 24 pt card still hangs below the notch's edge while it shrinks and fades.
void DropDemo::stage(QPainter &painter, const QRectF &rect, const Frame &frame)
{
    const qreal top = rect.top() + kTopPaddingPt;
    const qreal cx = rect.center().x();
    MiniNotch::paint(painter, QPointF(cx, top), frame.height, [&frame](QPainter &p, const QRectF &notch) {
        if (frame.tray <= 0)
            return;
        const qreal side = Symbol::side(11);
        Symbol::paint(p, QStringLiteral("tray.and.arrow.down.fill"),
            QRectF(notch.center().x() - side / 2, notch.bottom() - 4 - side, side, side), 11,
            withOpacity(Ink::accent(), frame.tray));
    });
    // Leaves after the notch is drawn, since the notch and tray go on without the file for the
    // second half of the cycle.
    if (frame.file <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * std::clamp(frame.file, 0.0, 1.0));
    const QRectF card(cx - 10, top + frame.fileY, 20, 24);
    // Moving the origin to the card's centre and back makes it shrink in place; scaling alone
    // would also pull it towards the painter's origin.
    painter.translate(card.center());
    painter.scale(frame.fileScale, frame.fileScale);
    painter.translate(-card.center());
    const QPainterPath shape = ContinuousShape::roundedRect(card, 3);
    painter.fillPath(shape, Ink::glass ? Ink::primary(0.08) : QColor::fromRgbF(0.13, 0.13, 0.13));
    painter.strokePath(ContinuousShape::roundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 2.5), QPen(primaryAt(0.1), 1));
    Symbol::paint(painter, QStringLiteral("doc.fill"), card, 9, secondaryText());
    painter.restore();
}
