#include "views/kit/Visualizer.h"

#include "core/ReferenceDate.h"
#include "core/WallClock.h"
#include "views/kit/ContinuousShape.h"

#include <QPaintEngine>
#include <QPainter>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPeriod = 10 * std::numbers::pi;
// Bars are cached with their edges on steps of a sixteenth of a device pixel (nothing an eye
// tells from the exact shape), so a bar bouncing between its heights keeps meeting shapes
// already drawn.
constexpr int kSpriteSteps = 16;
// A few hundred shapes are all the bars bounce through (a few hundred kilobytes at two pixels a
// point); more means the size or the scale changed, and the old ones go.
constexpr qsizetype kMostSprites = 1024;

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
    if (color != m_color)
        m_sprites.clear();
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
    // Laid as images made once per shape: 15 times a second, the rasterizer's work on four
    // small curved shapes cost more than the rest of the frame.
    QPainterPath bars;
    for (int i = 0; i < m_barCount; ++i) {
        const qreal h = barHeight(i, t);
        const QRectF bar(origin.x() + (kBarWidth + kGap) * i, origin.y() + (m_height - h) / 2, kBarWidth, h);
        if (!laySprite(painter, bar))
            bars.addPath(ContinuousShape::roundedRect(bar, kBarWidth / 2));
    }
    if (bars.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(bars, m_color);
    painter.restore();
}

void Visualizer::setBackdrop(const QColor &colour)
{
    const QColor plain = colour.isValid() && colour.alpha() == 255 ? colour : QColor();
    if (plain == m_backdrop)
        return;
    // What shows does not change: the same colour lay beneath.
    m_backdrop = plain;
    setAttribute(Qt::WA_OpaquePaintEvent, plain.isValid());
}

bool Visualizer::laySprite(QPainter &painter, const QRectF &bar) const
{
    const QTransform device = painter.deviceTransform();
    const qreal scale = device.m11();
    if (device.type() > QTransform::TxScale || scale <= 0 || device.m22() != scale || !painter.paintEngine()
        || painter.paintEngine()->type() != QPaintEngine::Raster)
        return false;
    const QRectF pixels = device.mapRect(bar);
    const auto step = [](qreal v) { return qint64(std::llround(v * kSpriteSteps)); };
    // Each edge on its nearest step; the bar's place in whole pixels, and the steps left over.
    qint64 x = step(pixels.left()), y = step(pixels.top());
    const qint64 width = step(pixels.right()) - x, height = step(pixels.bottom()) - y;
    const qint64 left = (x % kSpriteSteps + kSpriteSteps) % kSpriteSteps;
    const qint64 top = (y % kSpriteSteps + kSpriteSteps) % kSpriteSteps;
    x = (x - left) / kSpriteSteps;
    y = (y - top) / kSpriteSteps;
    if (width <= 0 || height <= 0 || width >= 1 << 16 || height >= 1 << 16)
        return false;
    const quint64 key = quint64(width) << 40 | quint64(height) << 16 | quint64(left) << 8 | quint64(top);
    auto found = m_sprites.find(key);
    if (found == m_sprites.end()) {
        if (m_sprites.size() >= kMostSprites)
            m_sprites.clear();
        const QRectF shape(
            QPointF(left, top) / kSpriteSteps, QSizeF(qreal(width) / kSpriteSteps, qreal(height) / kSpriteSteps));
        QImage sprite(
            int(std::ceil(shape.right())), int(std::ceil(shape.bottom())), QImage::Format_ARGB32_Premultiplied);
        sprite.fill(Qt::transparent);
        {
            QPainter p(&sprite);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(ContinuousShape::roundedRect(shape, shape.width() / 2), m_color);
        }
        found = m_sprites.insert(key, sprite);
    }
    // Laid 1:1 on whole device pixels, where the raster engine only blends: the image counts
    // as many pixels a point as the painter, and sits where that pixel corner maps back to.
    if (found->devicePixelRatio() != scale)
        found->setDevicePixelRatio(scale);
    const QPointF at((qreal(x) - device.dx()) / scale, (qreal(y) - device.dy()) / scale);
    painter.drawImage(at, *found);
    return true;
}

void Visualizer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_backdrop.isValid())
        painter.fillRect(rect(), m_backdrop);
    const QSizeF canvas = canvasSize();
    const QPointF origin((width() - canvas.width()) / 2, (height() - canvas.height()) / 2);
    paintCanvas(painter, origin, frameTime());
}
