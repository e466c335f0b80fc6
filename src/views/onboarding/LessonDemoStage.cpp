/*
 * Plays one lesson cartoon in a framed widget, using an Animator as a clock that counts seconds.
 * Showing the widget starts a cycle; clock frames trigger repaints, and paintEvent() hands the
 * clock's value to the static paint(), which picks the demonstration. When the clock finishes,
 * m_restart queues the next startCycle(), so the loop goes on until the widget is hidden. Under
 * the render flag no clock is started and a fixed frame is drawn.
 */
#include "views/onboarding/LessonDemoStage.h"

#include "core/RenderMode.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/Ink.h"
#include "views/onboarding/LessonDemos.h"

#include <QPainter>
#include <cmath>

LessonDemoStage::LessonDemoStage(OnboardingFlow::LessonDemo demo, QWidget *parent)
    : QWidget(parent)
    , m_demo(demo)
    , m_restart(Scheduler::shared())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(int(kHeightPt));
    m_clock.setOnFrame([this] { update(); });
    // A new cycle starts on the next turn, outside the clock's own callback.
    m_clock.setOnFinished([this] { m_restart.schedule(0, [this] { startCycle(); }); });
}

double LessonDemoStage::cycleSeconds(OnboardingFlow::LessonDemo demo)
{
    switch (demo) {
    case OnboardingFlow::LessonDemo::open:
        return OpenDemo::cycleSeconds();
    case OnboardingFlow::LessonDemo::swipe:
        return SwipeDemo::cycleSeconds();
    case OnboardingFlow::LessonDemo::drop:
        return DropDemo::cycleSeconds();
    }
    return 0;
}

void LessonDemoStage::startCycle()
{
    if (RenderMode::isActive)
        return;
    const double cycle = cycleSeconds(m_demo);
    m_clock.jumpTo(0);
    // The linear curve makes the clock's value equal the elapsed seconds: a 3.3 s cycle runs for
    // 3300 ms and reads 1.65 halfway. Rounding keeps a sum just under 3.3 from losing a
    // millisecond.
    m_clock.curveTo(
        cycle, [](double t) { return t; }, qint64(std::llround(cycle * 1000)));
}

void LessonDemoStage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startCycle();
}

void LessonDemoStage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A restart may already be queued when the widget hides; left alone, it would set the clock
    // going unseen.
    m_restart.cancel();
    m_clock.jumpTo(0);
}

void LessonDemoStage::paint(QPainter &painter, const QRectF &rect, OnboardingFlow::LessonDemo demo, double seconds)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath stage = ContinuousShape::roundedRect(rect, kCornerRadiusPt);
    painter.fillPath(stage, Ink::glass ? Ink::primary(0.06) : QColor::fromRgbF(0.075, 0.075, 0.075));
    // Inset by half the 1 pt pen, with the radius cut to 9.5 to match, so the outline stays inside
    // the fill.
    painter.strokePath(ContinuousShape::roundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadiusPt - 0.5),
        QPen(Ink::glass ? Ink::primary(0.1) : QColor::fromRgbF(1, 1, 1, 0.1), 1));
    // Set after the outline, so the clip cuts only the cartoon; the dropped file, for one, starts
    // partly below the frame.
    painter.setClipPath(stage);
    const bool still = RenderMode::isActive;
    switch (demo) {
    case OnboardingFlow::LessonDemo::open:
        OpenDemo::stage(painter, rect, still ? OpenDemo::rendered() : OpenDemo::at(seconds));
        break;
    case OnboardingFlow::LessonDemo::swipe:
        SwipeDemo::stage(painter, rect, still ? SwipeDemo::rendered() : SwipeDemo::at(seconds));
        break;
    case OnboardingFlow::LessonDemo::drop:
        DropDemo::stage(painter, rect, still ? DropDemo::rendered() : DropDemo::at(seconds));
        break;
    }
    painter.restore();
}

void LessonDemoStage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_demo, m_clock.value());
}
