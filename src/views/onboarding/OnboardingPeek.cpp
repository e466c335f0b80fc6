/*
 * Shows the flow's current step as a child screen and animates from one screen to the next. A step
 * change runs followStep, which keeps the old screen alive beside the new one; place then
 * positions and fades both from the single progress m_swap, and endSwap deletes the old one when
 * the spring settles.
 */
#include "views/onboarding/OnboardingPeek.h"

#include "model/NotchViewModel.h"
#include "services/Settings.h"
#include "views/onboarding/DoneStep.h"
#include "views/onboarding/HelloStep.h"
#include "views/onboarding/PermissionsStep.h"
#include "views/onboarding/TutorialStep.h"
#include "views/onboarding/WidgetsStep.h"

#include <QGraphicsOpacityEffect>
#include <algorithm>
#include <cmath>

namespace {

using Kind = OnboardingFlow::Step::Kind;

// Full opacity removes the effect, which Qt then deletes, so a settled screen paints directly
// instead of through an offscreen image. Below 1 the existing effect is reused from frame to
// frame.
void setOpacity(QWidget *widget, qreal opacity)
{
    if (!widget)
        return;
    if (opacity >= 1) {
        widget->setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(std::clamp(opacity, 0.0, 1.0));
}

} // namespace

OnboardingPeek::OnboardingPeek(NotchViewModel &vm, OnboardingFlow &flow, QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_flow(flow)
    , m_shown(flow.step())
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_screen = makeScreen(vm, m_shown);
    m_screen->setParent(this);
    m_swap.setOnFrame([this] { place(); });
    m_swap.setOnFinished([this] { endSwap(); });
    connect(&flow, &OnboardingFlow::stepChanged, this, &OnboardingPeek::followStep);
    place();
}

QWidget *OnboardingPeek::makeScreen(NotchViewModel &vm, const OnboardingFlow::Step &step)
{
    switch (step.kind) {
    case Kind::hello:
        return new HelloStep(vm);
    case Kind::tutorial:
        // An out-of-range lesson falls back to the nearest one: -1 gives the first, a number past
        // the end the last.
        return new TutorialStep(vm, std::clamp(step.lesson, 0, int(OnboardingFlow::lessons().size()) - 1));
    case Kind::widgets:
        return new WidgetsStep(vm, Settings::shared());
    case Kind::permissions:
        return new PermissionsStep(vm);
    case Kind::done:
        return new DoneStep(vm);
    }
    return new QWidget;
}

QRect OnboardingPeek::screenRect() const
{
    // Below the camera cutout, in the tour's fixed width.
    const int top = int(std::round(m_vm.geometry().notchHeight));
    // A 500-wide peek leaves 54 on each side; one narrower than the screen gives a negative left,
    // so the overhang is split evenly.
    const int left = int(std::round((width() - kWidthPt) / 2));
    return QRect(left, top, int(kWidthPt), qMax(0, height() - top));
}

void OnboardingPeek::followStep()
{
    const OnboardingFlow::Step step = m_flow.step();
    if (step == m_shown)
        return;
    // A move during a move: the screen still leaving goes at once.
    delete m_leaving.data();
    // The current screen must move to m_leaving before m_screen is replaced, or endSwap could not
    // find it to delete.
    m_leaving = m_screen;
    m_leavingStep = m_shown;
    m_shown = step;
    m_screen = makeScreen(m_vm, step);
    m_screen->setParent(this);
    m_swap.jumpTo(0);
    // A child added to a parent that is already visible stays hidden until it is shown.
    m_screen->show();
    m_swap.springTo(1, OnboardingFlow::kStepSpring);
    // If the spring has nothing to run, the old screen is removed here; a second endSwap is
    // harmless because m_leaving is null by then.
    if (!m_swap.isRunning())
        endSwap();
}

void OnboardingPeek::endSwap()
{
    delete m_leaving.data();
    place();
}

void OnboardingPeek::place()
{
    const QRect area = screenRect();
    // At p = 0.25 and width 392 the new screen sits 294 to the right and the old one 98 to the
    // left, so their edges meet. A spring passing 1 carries both slightly further left, while
    // setOpacity keeps the opacities within 0 to 1.
    const qreal p = m_swap.value();
    if (m_screen) {
        // Hello fades in where it stands; every other screen comes in from the trailing edge.
        const int dx = m_shown.kind == Kind::hello ? 0 : int(std::round((1 - p) * area.width()));
        m_screen->setGeometry(area.translated(dx, 0));
        setOpacity(m_screen, p);
    }
    if (m_leaving) {
        // Hello and the closing screen fade out; the others leave towards the leading edge.
        const bool fades = m_leavingStep.kind == Kind::hello || m_leavingStep.kind == Kind::done;
        const int dx = fades ? 0 : -int(std::round(p * area.width()));
        m_leaving->setGeometry(area.translated(dx, 0));
        setOpacity(m_leaving, 1 - p);
    }
}

void OnboardingPeek::resizeEvent(QResizeEvent *)
{
    place();
}
