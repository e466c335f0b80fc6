// The small framed stage on which a lesson page plays its cartoon, looping from the start of
// each cycle while shown. Under the render flag it shows the demonstration's fixed frame.
#pragma once

#include "core/TaskSlot.h"
#include "model/OnboardingFlow.h"
#include "views/kit/Animator.h"

#include <QWidget>

class LessonDemoStage : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kHeightPt = 68;
    static constexpr qreal kCornerRadiusPt = 10;

    explicit LessonDemoStage(OnboardingFlow::LessonDemo demo, QWidget *parent = nullptr);

    OnboardingFlow::LessonDemo demo() const { return m_demo; }
    // Seconds into the running cycle.
    double cycleTime() const { return m_clock.value(); }
    static double cycleSeconds(OnboardingFlow::LessonDemo demo);
    // The stage and the demonstration at `seconds` into its cycle (the fixed frame under the
    // render flag).
    static void paint(QPainter &painter, const QRectF &rect, OnboardingFlow::LessonDemo demo, double seconds);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void startCycle();

    OnboardingFlow::LessonDemo m_demo;
    Animator m_clock {0};
    TaskSlot m_restart;
};
