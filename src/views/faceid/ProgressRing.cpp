/*
 * Draws a circular track, a progress arc and a dot for each step, all from animated values. The
 * setters only give the animators new targets; each animation frame asks for a repaint, and
 * paintEvent() reads the values as they are at that moment. Setters compare with the animator's
 * target, not its present value, so repeating a call in mid-flight does not restart the motion.
 */
#include "views/faceid/ProgressRing.h"

#include "views/kit/Blur.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

const Spring kProgressSpring {0.45, 0.8};
const Spring kCapturedSpring {0.35, 0.65};
constexpr qint64 kCurrentMs = 150;
constexpr qreal kGlowRadius = 4;

// Relies on the enum's values running from 0 without gaps, since they index m_dots directly.
size_t indexOf(FaceEnrollment::Step step)
{
    return size_t(step);
}

} // namespace

ProgressRing::ProgressRing(const QColor &tint, QWidget *parent)
    : QWidget(parent)
    , m_tint(tint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_progress.setOnFrame([this] { update(); });
    for (Dot &dot : m_dots) {
        dot.captured = std::make_unique<Animator>();
        dot.current = std::make_unique<Animator>();
        dot.captured->setOnFrame([this] { update(); });
        dot.current->setOnFrame([this] { update(); });
    }
}

double ProgressRing::dotAngle(Step step)
{
    // The steps sit 45° apart over the upper half, from left at -180 through center at the top to
    // right at 0.
    switch (step) {
    case Step::center:
        return -90;
    case Step::left:
        return -180;
    case Step::right:
        return 0;
    case Step::tiltLeft:
        return -135;
    case Step::tiltRight:
        return -45;
    }
    return 0;
}

QPointF ProgressRing::dotCentre(Step step, QSizeF size)
{
    const double radians = dotAngle(step) * M_PI / 180;
    const qreal r = std::min(size.width(), size.height()) / 2;
    // In a 100 by 100 frame r is 50, so center lands at (50, 0) and right at (100, 50).
    return {size.width() / 2 + r * std::cos(radians), size.height() / 2 + r * std::sin(radians)};
}

void ProgressRing::setProgress(double progress)
{
    if (progress == m_progress.target())
        return;
    m_progress.springTo(progress, kProgressSpring);
}

void ProgressRing::setCaptured(const std::set<Step> &captured)
{
    for (const Step step : FaceEnrollment::kSteps) {
        // A step missing from the set springs back to 0, so an empty set clears the dots again.
        const double target = captured.contains(step) ? 1 : 0;
        Animator &animator = *m_dots[indexOf(step)].captured;
        if (animator.target() != target)
            animator.springTo(target, kCapturedSpring);
    }
}

void ProgressRing::setCurrent(std::optional<Step> current)
{
    for (const Step step : FaceEnrollment::kSteps) {
        const double target = current == step ? 1 : 0;
        Animator &animator = *m_dots[indexOf(step)].current;
        if (animator.target() != target)
            animator.easeTo(target, Animator::easeOut(), kCurrentMs);
    }
}

double ProgressRing::arcFraction() const
{
    // The spring can overshoot 1, and the lower bound leaves a round-capped speck at the top even
    // at 0.
    return std::max(kLeastArc, std::min(1.0, m_progress.value()));
}

qreal ProgressRing::dotDiameter(Step step) const
{
    return kDotPt + (kCurrentDotPt - kDotPt) * m_dots[indexOf(step)].current->value();
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(kOverhangPt, kOverhangPt, -kOverhangPt, -kOverhangPt);
    const qreal side = std::min(frame.width(), frame.height());
    const QRectF circle(frame.center() - QPointF(side / 2, side / 2), QSizeF(side, side));

    QPen track(QColor::fromRgbF(1, 1, 1, 0.14f), kLineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.setPen(track);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);

    QPainterPath arc;
    arc.arcMoveTo(circle, 90);
    // Qt counts angles counter-clockwise from the right, so 90 is the top and a negative sweep
    // runs clockwise: a fraction of 0.4 covers 144°.
    arc.arcTo(circle, 90, -arcFraction() * 360);
    painter.setPen(QPen(m_tint, kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    painter.drawPath(arc);

    for (const Step step : FaceEnrollment::kSteps) {
        const Dot &dot = m_dots[indexOf(step)];
        // The spring may overshoot; the clamp keeps the glow's alpha between 0 and 0.6 and the
        // colour mix within its two ends.
        const double captured = std::clamp(dot.captured->value(), 0.0, 1.0);
        const qreal diameter = dotDiameter(step);
        const QPointF centre = frame.topLeft() + dotCentre(step, frame.size());
        QPainterPath shape;
        shape.addEllipse(centre, diameter / 2, diameter / 2);
        // White (faint unless current) turning into the tint with its glow.
        const QColor white = Animator::mix(QColor::fromRgbF(1, 1, 1, 0.28f), Qt::white, dot.current->value());
        if (captured > 0) {
            QColor glow = m_tint;
            glow.setAlphaF(float(0.6 * captured));
            Blur::paintShadow(painter, shape, glow, kGlowRadius, QPointF());
        }
        painter.fillPath(shape, Animator::mix(white, m_tint, captured));
    }
}
