// The three lesson cartoons of the first-run tour, drawn round a miniature notch: resting the
// pointer opens it, a sideways swipe changes the track, a file dropped lands in the tray. Each
// is a pure picture of one frame of values, and each frame comes from keyframe tracks as a
// function of the time into a repeating cycle.
#pragma once

#include "core/KeyframeTrack.h"

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <array>
#include <functional>

namespace MiniNotch {

inline constexpr qreal kClosedHeightPt = 14;
// 0 for a closed notch, 1 from 44 pt up.
qreal openness(qreal height);
qreal width(qreal height);
qreal bottomRadius(qreal height);
// Draws the notch of `height` with its top centre at `topCentre`, then `content` in its rect.
void paint(QPainter &painter, QPointF topCentre, qreal height,
    const std::function<void(QPainter &, const QRectF &)> &content = {});

} // namespace MiniNotch

namespace PointerGlyph {

// The arrow pointer with its tip at `tip`, white over a soft shadow, at `opacity`.
void paint(QPainter &painter, QPointF tip, qreal opacity);

} // namespace PointerGlyph

struct OpenDemo
{
    struct Frame
    {
        double pointerY, pointer, height, contents;
    };
    static constexpr double kTopPaddingPt = 7;

    static Frame initial() { return {48, 0, 14, 0}; }
    static Frame rendered() { return {17, 1, 43, 1}; }
    static double cycleSeconds();
    static Frame at(double seconds);
    static void stage(QPainter &painter, const QRectF &rect, const Frame &frame);
};

struct SwipeDemo
{
    struct Frame
    {
        double handX, hand, swapped;
    };
    static constexpr double kTopPaddingPt = 8;

    static const std::array<QColor, 2> &covers();
    static Frame initial() { return {40, 0, 0}; }
    static Frame rendered() { return {-2, 1, 0.5}; }
    static double cycleSeconds();
    static Frame at(double seconds);
    static void stage(QPainter &painter, const QRectF &rect, const Frame &frame);
};

struct DropDemo
{
    struct Frame
    {
        double fileY, file, fileScale, height, tray;
    };
    static constexpr double kTopPaddingPt = 7;

    static Frame initial() { return {48, 0, 1, 14, 0}; }
    static Frame rendered() { return {28, 1, 0.85, 30, 1}; }
    static double cycleSeconds();
    static Frame at(double seconds);
    static void stage(QPainter &painter, const QRectF &rect, const Frame &frame);
};
