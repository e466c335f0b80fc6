/*
 * Shows the greeting first and brings in the text and button after a delay. The first show
 * schedules reveal(), which opens the button to clicks and starts two springs. The text's spring
 * triggers repaints, since the two lines are painted here; the button's spring triggers place(),
 * which sets the child widget's position and fade. Both work from textTop(), so the button stays
 * below the text. In render mode everything starts revealed and nothing is scheduled.
 */
#include "views/onboarding/HelloStep.h"

#include "core/RenderMode.h"
#include "model/NotchViewModel.h"
#include "model/OnboardingFlow.h"
#include "views/kit/AnimationPlayer.h"
#include "views/kit/HelloAnimation.h"
#include "views/kit/HelloScriptView.h"
#include "views/kit/PeekInk.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Typeface.h"
#include "views/peeks/HelloButtonStyle.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kMarkTopPt = 8;
constexpr qreal kTextTopPt = 8;
constexpr qreal kTextSpacingPt = 3;
constexpr qreal kButtonTopPt = 12;
constexpr qreal kTextDropPt = 6;
constexpr qreal kButtonDropPt = 8;

QFont titleFont()
{
    return Typeface::text(13, QFont::DemiBold);
}

QFont subtitleFont()
{
    return Typeface::text(11);
}

const QString &title()
{
    static const QString text = QStringLiteral("Welcome to Quillbeam");
    return text;
}

const QString &subtitle()
{
    static const QString text = QStringLiteral("A minute to set it up, and it is yours.");
    return text;
}

// The title's resting top: 8 + 72.21 + 8, about 88.2 pt.
qreal textTop()
{
    return kMarkTopPt + HelloStep::kMarkHeightPt + kTextTopPt;
}

// Measured from the fonts, so the button moves along if their metrics change. paintEvent() stacks
// the two lines by the same sum.
qreal textHeight()
{
    return QFontMetricsF(titleFont()).height() + kTextSpacingPt + QFontMetricsF(subtitleFont()).height();
}

} // namespace

// The animators' starting values read m_revealed, so it must stay declared ahead of them in the
// class: members are initialized in declaration order.
HelloStep::HelloStep(NotchViewModel &vm, QWidget *parent)
    : QWidget(parent)
    , m_revealed(RenderMode::isActive)
    , m_begin(
          new StyledButton(ButtonLabel::ofText(QStringLiteral("Begin")), std::make_unique<HelloButtonStyle>(), this))
    , m_text(m_revealed ? 1 : 0)
    , m_button(m_revealed ? 1 : 0)
{
    setAttribute(Qt::WA_TranslucentBackground);
    const std::optional<QString> animation = HelloAnimation::path();
    // Without an animation path the drawn word is used outside render mode too. Either branch sets
    // m_mark, which place() uses without a check.
    if (RenderMode::isActive || !animation) {
        auto *word = new HelloScriptView(1.0, PeekInk::strongText(), this);
        word->resize(int(kMarkWidthPt), int(std::round(kMarkHeightPt)));
        m_mark = word;
    } else {
        m_mark = new AnimationPlayer(*animation, AnimationPlayer::LoopMode::PlayOnce, 1.0,
            AnimationPlayer::Range {0, HelloAnimation::kGreetingSeconds}, this);
        m_mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_begin->setAccessibleName(QStringLiteral("Begin setting up Quillbeam"));
    // Before the reveal the button is already laid out but fully transparent, so it must not take
    // clicks; reveal() lifts this.
    m_begin->setAttribute(Qt::WA_TransparentForMouseEvents, !m_revealed);
    const QPointer<NotchViewModel> model(&vm);
    connect(m_begin, &QAbstractButton::clicked, this, [model] {
        if (model)
            OnboardingFlow::shared().advance(*model);
    });
    m_text.setOnFrame([this] { update(); });
    m_button.setOnFrame([this] { place(); });
    // Can first run only here, as it needs both the mark and the button.
    place();
}

void HelloStep::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Showing the step again must neither restart a running delay nor repeat a finished reveal.
    if (m_revealed || m_revealTask.isPending())
        return;
    m_revealTask.schedule(kRevealDelayMs, [this] { reveal(); });
}

void HelloStep::reveal()
{
    m_revealed = true;
    // Clicks count from this moment, ahead of the button's spring, which is given a 120 ms delay.
    m_begin->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_text.springTo(1, kTextSpring);
    m_button.springTo(1, kButtonSpring, kButtonDelayMs);
}

void HelloStep::resizeEvent(QResizeEvent *)
{
    place();
}

void HelloStep::place()
{
    const qreal cx = width() / 2.0;
    // The shipped greeting fills its own canvas, so the player takes the mark's frame (the
    // word then matches the drawn one) rather than a larger square around it.
    m_mark->setGeometry(
        int(std::round(cx - kMarkWidthPt / 2)), int(kMarkTopPt), int(kMarkWidthPt), int(std::round(kMarkHeightPt)));
    const QSize button = m_begin->sizeHint();
    // Starts 8 pt low and rises as the spring runs: 4 pt at 0.5, none at 1.
    const qreal drop = kButtonDropPt * (1 - m_button.value());
    m_begin->setGeometry(int(std::round(cx - button.width() / 2.0)),
        int(std::round(textTop() + textHeight() + kButtonTopPt + drop)), button.width(), button.height());
    // Faded through an effect only while it is not fully shown: drawn offscreen, a widget
    // under an opacity effect of 1 inside the peek's own effects came out blank.
    const qreal opacity = std::clamp(m_button.value(), 0.0, 1.0);
    if (opacity >= 1) {
        // Qt deletes the installed effect here, so the other branch has to look it up each time
        // instead of keeping a pointer.
        m_begin->setGraphicsEffect(nullptr);
    } else {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_begin->graphicsEffect());
        if (!effect) {
            // Made once per fade and then reused from frame to frame; the button owns it.
            effect = new QGraphicsOpacityEffect(m_begin);
            m_begin->setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    }
    // The mark is created after the button and would otherwise stack above it.
    m_begin->raise();
}

void HelloStep::paintEvent(QPaintEvent *)
{
    const qreal opacity = std::clamp(m_text.value(), 0.0, 1.0);
    if (opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(opacity);
    // Uses the unclamped value, unlike the opacity. At 0.25 the text sits 6 × 0.75 = 4.5 pt below
    // its resting place.
    const qreal top = textTop() + kTextDropPt * (1 - m_text.value());
    const qreal titleHeight = QFontMetricsF(titleFont()).height();
    painter.setFont(titleFont());
    painter.setPen(PeekInk::strongText());
    painter.drawText(QRectF(0, top, width(), titleHeight), Qt::AlignHCenter | Qt::AlignVCenter, title());
    painter.setFont(subtitleFont());
    painter.setPen(PeekInk::faintText());
    painter.drawText(QRectF(0, top + titleHeight + kTextSpacingPt, width(), QFontMetricsF(subtitleFont()).height()),
        Qt::AlignHCenter | Qt::AlignVCenter, subtitle());
}
