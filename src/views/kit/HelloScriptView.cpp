/*
 * Draws the handwriting for a widget of any size. The drawn fraction comes from the caller's fixed
 * value if there is one, otherwise from the animator, whose frames each request a repaint. The
 * first show starts that animator on the timing curve, and painting fits the word into the widget
 * and strokes it up to the fraction.
 */
#include "views/kit/HelloScriptView.h"

#include "core/RenderMode.h"
#include "views/kit/HelloScript.h"

#include <QPainter>
#include <cmath>

namespace {

// The track: eased in to 0.06 over 0.19 s, steadily to 0.92 over 1.482 s, eased out to 1
// over 0.228 s. The eased pieces are cubic Hermite segments that meet the steady part
// at its speed.
constexpr qreal kLeadSeconds = 0.19, kLeadValue = 0.06;
constexpr qreal kSteadySeconds = 1.482, kSteadyValue = 0.92;
constexpr qreal kTailSeconds = 0.228;

// Cubic from p0 to p1 for s in 0…1; the slopes m0 and m1 are per second, so `duration` scales them
// to s.
qreal hermite(qreal p0, qreal m0, qreal p1, qreal m1, qreal duration, qreal s)
{
    const qreal s2 = s * s, s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * p0 + (s3 - 2 * s2 + s) * duration * m0 + (-2 * s3 + 3 * s2) * p1
        + (s3 - s2) * duration * m1;
}

} // namespace

HelloScriptView::HelloScriptView(std::optional<qreal> progress, const QColor &tint, QWidget *parent)
    : QWidget(parent)
    , m_progress(progress)
    , m_tint(tint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_writing.setOnFrame([this] { update(); });
    if (!m_progress && RenderMode::isActive)
        m_writing.jumpTo(1);
}

qreal HelloScriptView::writingAt(qreal seconds)
{
    // (0.92 - 0.06) / 1.482 is about 0.58 of the stroke per second; both eased pieces take this
    // slope where they join, so the pen never jerks.
    const qreal speed = (kSteadyValue - kLeadValue) / kSteadySeconds;
    if (seconds <= 0)
        return 0;
    if (seconds < kLeadSeconds)
        return hermite(0, 0, kLeadValue, speed, kLeadSeconds, seconds / kLeadSeconds);
    seconds -= kLeadSeconds;
    if (seconds < kSteadySeconds)
        return kLeadValue + speed * seconds;
    seconds -= kSteadySeconds;
    if (seconds < kTailSeconds)
        return hermite(kSteadyValue, speed, 1, 0, kTailSeconds, seconds / kTailSeconds);
    return 1;
}

qreal HelloScriptView::drawnFraction() const
{
    return m_progress ? *m_progress : m_writing.value();
}

QRectF HelloScriptView::wordRect() const
{
    const QRectF &b = HelloScript::bounds();
    const qreal s = qMin(width() / b.width(), height() / b.height());
    const QSizeF size(b.width() * s, b.height() * s);
    return {QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size};
}

QSize HelloScriptView::sizeHint() const
{
    return {300, heightForWidth(300)};
}

int HelloScriptView::heightForWidth(int width) const
{
    const QRectF &b = HelloScript::bounds();
    // Rounded up, so at this height the width stays the limiting side and the word fills it.
    return int(std::ceil(width * b.height() / b.width()));
}

void HelloScriptView::showEvent(QShowEvent *)
{
    if (m_progress || m_started || RenderMode::isActive)
        return;
    // Set once and never cleared, so hiding and showing again does not replay the writing.
    m_started = true;
    m_writing.jumpTo(0);
    m_writing.curveTo(
        1, [](double t) { return writingAt(t * kWritingMs / 1000.0); }, kWritingMs);
}

void HelloScriptView::paintEvent(QPaintEvent *)
{
    const qreal fraction = drawnFraction();
    if (fraction <= 0)
        return;
    const QRectF word = wordRect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen scales with the word: fitted 300 wide, it is 8.1 thick.
    QPen pen(m_tint, word.width() * kStrokeRatio, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.drawPolyline(HelloScript::trimmed(word, fraction));
}
