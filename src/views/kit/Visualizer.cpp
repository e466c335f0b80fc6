#include "views/kit/Visualizer.h"

#include "core/ReferenceDate.h"
#include "core/WallClock.h"
#include "views/kit/ContinuousShape.h"

#include <QPainter>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPeriod = 10 * std::numbers::pi;

} // namespace

Visualizer::Visualizer(bool active, const QColor &color, int barCount, qreal height, QWidget *parent)
    : QWidget(parent)
    , m_active(false)
    , m_color(color)
    , m_barCount(qMax(1, barCount))
    , m_height(height)
    , m_epoch(ReferenceDate::fromDateTime(WallClock::current()))
    , m_epochMs(Scheduler::shared().nowMs())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setActive(active);
}

void Visualizer::setEpoch(double referenceSeconds)
{
    m_epoch = referenceSeconds;
    m_frameTime = m_epoch + m_frame / double(kFramesPerSecond);
    update();
}

void Visualizer::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active) {
        // The first frame shows the bars where they stand now rather than flat until the
        // first tick: the current time on the schedule's clock.
        m_frameTime = m_epoch + (Scheduler::shared().nowMs() - m_epochMs) / 1000.0;
        scheduleNextFrame();
    } else {
        m_ticker.cancel();
    }
    update();
}

void Visualizer::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void Visualizer::scheduleNextFrame()
{
    // Ticks fall on epoch + n/15 s; catch up to the first one not yet passed.
    const qint64 now = Scheduler::shared().nowMs();
    const qint64 elapsed = now - m_epochMs;
    const qint64 next = elapsed * kFramesPerSecond / 1000 + 1;
    const qint64 dueMs = m_epochMs + (next * 1000 + kFramesPerSecond - 1) / kFramesPerSecond;
    m_ticker.schedule(dueMs - now, [this, next] {
        m_frame = next;
        m_frameTime = m_epoch + next / double(kFramesPerSecond);
        update();
        scheduleNextFrame();
    });
}

qreal Visualizer::barHeight(int index, double t) const
{
    if (!m_active || t <= 0)
        return kRestHeight;
    // Both |sin| terms repeat every 10π seconds (34 and 19 half-turns): taken within that
    // period, the sines skip libm's slow reduction of arguments near 3e9, 15 times a second.
    const double within = std::fmod(t, kPeriod);
    const double i = index;
    const double level
        = std::abs(std::sin(3.4 * within + 1.1 * i)) * 0.65 + std::abs(std::sin(1.9 * within + 1.1 * i * 0.6)) * 0.35;
    return level * (m_height - kRestHeight) + kRestHeight;
}

QSizeF Visualizer::canvasSize() const
{
    return {(kBarWidth + kGap) * m_barCount - kGap, m_height};
}

QSize Visualizer::sizeHint() const
{
    const QSizeF canvas = canvasSize();
    return {int(std::ceil(canvas.width())), int(std::ceil(canvas.height()))};
}

void Visualizer::paintCanvas(QPainter &painter, QPointF origin, double t) const
{
    // One fill for all the bars (they never share a pixel): one pass through the rasterizer
    // instead of one per bar, 15 times a second.
    QPainterPath bars;
    for (int i = 0; i < m_barCount; ++i) {
        const qreal h = barHeight(i, t);
        const QRectF bar(origin.x() + (kBarWidth + kGap) * i, origin.y() + (m_height - h) / 2, kBarWidth, h);
        bars.addPath(ContinuousShape::roundedRect(bar, kBarWidth / 2));
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(bars, m_color);
    painter.restore();
}

void Visualizer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QSizeF canvas = canvasSize();
    const QPointF origin((width() - canvas.width()) / 2, (height() - canvas.height()) / 2);
    paintCanvas(painter, origin, frameTime());
}
