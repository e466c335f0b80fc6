/*
 * Draws a check mark whose whole look follows from one number, the time from 0 to 1. frame() turns
 * that time into lengths, a width and a scale, and paint() puts them on any painter, so other
 * widgets can use the two without creating this one. The widget adds only the clock: either a
 * fixed progress or m_time, which runs once from the first showing and repaints on each frame.
 */
#include "views/faceid/FaceIDCheck.h"

#include "core/RenderMode.h"
#include "views/faceid/TickMark.h"
#include "views/kit/ScaleAbout.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

// Times are fractions of the run, widths and boxes fractions of the size. The stages overlap: the
// ring starts to thicken at 0.34, before it closes at 0.42, while the tick runs from 0.5 to 0.92.
constexpr double kRingEnd = 0.42;
constexpr double kThickenStart = 0.34;
constexpr double kThickenSpan = 0.26;
constexpr double kTickStart = 0.5;
constexpr double kTickSpan = 0.42;
constexpr double kGrowEnd = 0.34;
constexpr double kThinWidth = 0.11; // of the size
constexpr double kSolidWidth = 0.62;
constexpr double kTickWidth = 0.135;
constexpr double kTickFrameWidth = 0.46;
constexpr double kTickFrameHeight = 0.34;

double clamp01(double x)
{
    // NaN falls to 0 as well.
    if (!(x > 0))
        return 0;
    return x > 1 ? 1 : x;
}

double easeOut(double x)
{
    // Cubic: half the way through a stage, 1 - 0.5³ = 0.875 of it is done. Clamping makes a
    // finished stage exactly 1, which paint() tests for.
    const double rest = 1 - clamp01(x);
    return 1 - rest * rest * rest;
}

} // namespace

const QColor &FaceIDCheck::green()
{
    static const QColor colour = QColor::fromRgbF(0.3f, 0.85f, 0.39f);
    return colour;
}

FaceIDCheck::Frame FaceIDCheck::frame(double t, qreal size)
{
    Frame out;
    out.ringLength = easeOut(t / kRingEnd);
    const double thickening = easeOut((t - kThickenStart) / kThickenSpan);
    // At size 100 the width goes from 11 to 62. It passes the radius of 50 at about t = 0.44, so
    // the disc is full before the tick starts.
    out.ringWidth = kThinWidth * size + (kSolidWidth * size - kThinWidth * size) * thickening;
    out.tickLength = easeOut((t - kTickStart) / kTickSpan);
    out.scale = 0.82 + 0.18 * easeOut(t / kGrowEnd);
    // Growth ended at 0.34, so the swell starts from scale 1: it peaks at 1.07 at t = 0.75 and is
    // back at 1 at t = 1. The cap on the sine's argument keeps later times from swinging below 1.
    if (t > kTickStart)
        out.scale += kSwellScale * std::sin(M_PI * std::min(2 * (t - kTickStart), 1.0));
    return out;
}

void FaceIDCheck::paint(QPainter &painter, const QRectF &square, const Frame &frame)
{
    const qreal s = square.width();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = square.center();
    scaleAbout(painter, centre, frame.scale);

    if (frame.ringLength > 0) {
        QPen ring(green(), frame.ringWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        ring.setMiterLimit(10);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        // The pen straddles its path, so moving the path in by half the width keeps the ring's
        // outer edge on the square while it thickens.
        const qreal inset = frame.ringWidth / 2;
        const QRectF circle = square.adjusted(inset, inset, -inset, -inset);
        if (frame.ringLength >= 1) {
            // The whole ring filled as the band between two circles: a pen wider than the
            // circle strokes its inner edge inside out, which leaves a hole behind the tick
            // however thick the ring.
            QPainterPath band;
            band.setFillRule(Qt::OddEvenFill);
            band.addEllipse(square);
            // With the odd-even rule the inner circle cuts a hole; once the width reaches the
            // radius there is none to cut, and the band is a full disc.
            const qreal hole = s / 2 - frame.ringWidth;
            if (hole > 0)
                band.addEllipse(centre, hole, hole);
            painter.setPen(Qt::NoPen);
            painter.setBrush(green());
            painter.drawPath(band);
        } else {
            // From the top, clockwise (Qt's angles run anticlockwise).
            QPainterPath arc;
            arc.arcMoveTo(circle, 90);
            arc.arcTo(circle, 90, -frame.ringLength * 360);
            painter.drawPath(arc);
        }
    }
    if (frame.tickLength > 0) {
        QPen tick(Qt::white, kTickWidth * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        tick.setMiterLimit(10);
        painter.setPen(tick);
        painter.setBrush(Qt::NoBrush);
        const QSizeF box(kTickFrameWidth * s, kTickFrameHeight * s);
        const QRectF frameRect(centre - QPointF(box.width() / 2, box.height() / 2), box);
        painter.drawPath(TickMark::path(frameRect, frame.tickLength));
    }
    painter.restore();
}

FaceIDCheck::FaceIDCheck(qreal size, std::optional<double> progress, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_progress(progress)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    m_time.setOnFrame([this] { update(); });
    // Set here as well as in showEvent(), so time() answers 1 even before the first showing.
    if (!m_progress && RenderMode::isActive)
        m_time.jumpTo(1);
}

double FaceIDCheck::time() const
{
    return m_progress ? *m_progress : m_time.value();
}

QSize FaceIDCheck::sizeHint() const
{
    // Room for the swell too, which would otherwise be clipped square at the view's edges.
    const int side = int(std::ceil(m_size * kLargestScale)) + 2;
    return {side, side};
}

void FaceIDCheck::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Played once, on the first showing only.
    if (m_progress || m_started)
        return;
    m_started = true;
    if (RenderMode::isActive)
        m_time.jumpTo(1);
    else
        m_time.curveTo(
            1, [](double x) { return x; }, kDurationMs);
}

void FaceIDCheck::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF square(QPointF((width() - m_size) / 2, (height() - m_size) / 2), QSizeF(m_size, m_size));
    paint(painter, square, frame(time(), m_size));
}
