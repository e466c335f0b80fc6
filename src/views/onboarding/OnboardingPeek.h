// The tall peek that holds the first-run tour: one screen at a time below the camera cutout,
// chosen by the flow's step. Lessons and later screens slide in from the trailing edge while
// the one before leaves towards the leading edge (hello and the closing screen fade instead),
// on the spring the flow moves with.
#pragma once

#include "model/OnboardingFlow.h"
#include "views/kit/Animator.h"

#include <QPointer>
#include <QWidget>

class NotchViewModel;

class OnboardingPeek : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kWidthPt = 392;

    OnboardingPeek(NotchViewModel &vm, OnboardingFlow &flow, QWidget *parent = nullptr);

    // The screen shown now, and the one still leaving (nullptr once it has gone).
    QWidget *screen() const { return m_screen; }
    QWidget *leaving() const { return m_leaving; }
    const OnboardingFlow::Step &shownStep() const { return m_shown; }

    // The screen of a step, built afresh.
    static QWidget *makeScreen(NotchViewModel &vm, const OnboardingFlow::Step &step);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void followStep();
    void place();
    void endSwap();
    QRect screenRect() const;

    NotchViewModel &m_vm;
    OnboardingFlow &m_flow;
    OnboardingFlow::Step m_shown;
    OnboardingFlow::Step m_leavingStep;
    QPointer<QWidget> m_screen;
    QPointer<QWidget> m_leaving;
    Animator m_swap {1};
};
