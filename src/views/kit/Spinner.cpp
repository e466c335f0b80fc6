/*
 * Turns an arc by the clock rather than by counting frames, so a late frame makes it jump ahead
 * but not run slower. Showing the widget records the start time and schedules tick(), which
 * repaints and schedules itself again until hiding cancels it. The start time doubles as the
 * running flag: -1 means still.
 */
#include "views/kit/Spinner.h"

#include "core/RenderMode.h"
#include "views/kit/Animator.h"

#include <QPainter>
#include <cmath>

Spinner::Spinner(const QColor &tint, QWidget *parent)
    : QWidget(parent)
    , m_tint(tint)
    , m_frame(Scheduler::shared())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Spinner::setTint(const QColor &tint)
{
    m_tint = tint;
    update();
}

qreal Spinner::turn() const
{
    if (m_startMs < 0)
        return 0;
    const qint64 elapsed = Scheduler::shared().nowMs() - m_startMs;
    // The remainder makes the turn wrap: 2000 ms after the start, 2000 % 800 = 400, which is half
    // a turn.
    return qreal(elapsed % kTurnMs) / kTurnMs;
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A start time already set means the ticks are running; starting over would make the arc jump
    // back.
    if (RenderMode::isActive || m_startMs >= 0)
        return;
    m_startMs = Scheduler::shared().nowMs();
    m_frame.schedule(Animator::kFrameMs, [this] { tick(); });
}

void Spinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // No frames while nobody sees it.
    m_frame.cancel();
    m_startMs = -1;
}

void Spinner::tick()
{
    update();
    m_frame.schedule(Animator::kFrameMs, [this] { tick(); });
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen straddles the outline, so the circle is smaller by one line width: a 16 pixel widget
    // gets a 14.4 wide circle with 0.8 left on each side for the stroke.
    const qreal side = std::min(width(), height()) - kLineWidth;
    const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
    painter.translate(circle.center());
    painter.rotate(turn() * 360);
    painter.translate(-circle.center());
    QPen pen(m_tint, kLineWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Trimmed from 0.15 to 0.85 of the outline; Qt counts sixteenths of a degree, anticlockwise.
    painter.drawArc(circle, int(-0.15 * 360 * 16), int(-0.7 * 360 * 16));
}
