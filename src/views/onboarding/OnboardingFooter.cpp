/*
 * Builds the bar under a tour screen and the rolling text it uses for its status. Back and primary
 * clicks go to the shared OnboardingFlow, and the flow's signals come back through followFlow to
 * show or hide Back, so the footer stores no step of its own. RollingText keeps the outgoing and
 * incoming strings and paints both from the progress of one animator.
 */
#include "views/onboarding/OnboardingFooter.h"

#include "model/NotchViewModel.h"
#include "model/OnboardingFlow.h"
#include "views/kit/PeekInk.h"
#include "views/kit/QuietPeekButtonStyle.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Typeface.h"
#include "views/onboarding/PageDots.h"
#include "views/peeks/HelloButtonStyle.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>

RollingText::RollingText(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_font(font)
    , m_color(color)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_roll.setOnFrame([this] { update(); });
    setAccessibleName(text);
}

void RollingText::setText(const QString &text)
{
    if (text == m_text)
        return;
    // The old text must be saved before it is overwritten. A change during a roll drops the string
    // that was still leaving and starts again from the latest one.
    m_previous = m_text;
    m_text = text;
    setAccessibleName(text);
    // The size hint is measured from m_text, so the layout has to ask for it again.
    updateGeometry();
    m_roll.jumpTo(0);
    m_roll.easeTo(1, Animator::easeOut(), kRollMs);
    update();
}

QSize RollingText::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    return {int(std::ceil(metrics.horizontalAdvance(m_text))), int(std::ceil(metrics.height()))};
}

void RollingText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(m_font);
    const qreal p = std::clamp(m_roll.value(), 0.0, 1.0);
    // Both strings share one progress: at height 20 the travel is 12, so at p = 0.25 the old text
    // sits 3 up at opacity 0.75 and the new one 9 down at 0.25.
    const qreal travel = height() * 0.6;
    const auto draw = [&](const QString &text, qreal dy, qreal opacity) {
        QColor color = m_color;
        color.setAlphaF(color.alphaF() * opacity);
        painter.setPen(color);
        painter.drawText(QRectF(0, dy, width(), height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    };
    if (p < 1 && !m_previous.isEmpty())
        draw(m_previous, -travel * p, 1 - p);
    draw(m_text, travel * (1 - p), p);
}

StyledButton *OnboardingFooter::makeBackButton(QWidget *parent)
{
    auto *back = new StyledButton(
        ButtonLabel::ofSymbol(QStringLiteral("chevron.left"), 11), std::make_unique<QuietPeekButtonStyle>(), parent);
    back->setAccessibleName(QStringLiteral("Back"));
    return back;
}

OnboardingFooter::OnboardingFooter(NotchViewModel &vm, std::optional<Dots> dots, std::optional<QString> status,
    std::optional<SecondaryAction> secondary, const QString &primaryTitle, QWidget *parent)
    : QWidget(parent)
    , m_back(makeBackButton())
    , m_primary(new StyledButton(ButtonLabel::ofText(primaryTitle), std::make_unique<HelloButtonStyle>()))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Installed on the footer, the layout makes it the parent of the widgets added below, which is
    // why they are created without one.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 12);
    row->setSpacing(8);
    row->addWidget(m_back);
    if (dots) {
        m_dots = new PageDots(dots->count, dots->current);
        row->addWidget(m_dots);
    }
    if (status) {
        m_status = new RollingText(*status, Typeface::text(10.5, QFont::Medium), PeekInk::faintText());
        row->addWidget(m_status);
    }
    row->addStretch(1);
    if (secondary) {
        m_secondary = new StyledButton(ButtonLabel::ofText(secondary->title), std::make_unique<QuietPeekButtonStyle>());
        // The action is copied into the closure because the constructor's argument is gone by the
        // time of a click; calling an empty std::function would throw.
        connect(m_secondary, &QAbstractButton::clicked, this, [action = secondary->action] {
            if (action)
                action();
        });
        row->addWidget(m_secondary);
    }
    row->addWidget(m_primary);

    // QPointer turns null when the model is destroyed, so a later click does nothing.
    const QPointer<NotchViewModel> model(&vm);
    connect(m_back, &QAbstractButton::clicked, this, [model] {
        if (model)
            OnboardingFlow::shared().goBack(*model);
    });
    connect(m_primary, &QAbstractButton::clicked, this, [model] {
        if (model)
            OnboardingFlow::shared().advance(*model);
    });
    OnboardingFlow &flow = OnboardingFlow::shared();
    connect(&flow, &OnboardingFlow::stepChanged, this, &OnboardingFooter::followFlow);
    connect(&flow, &OnboardingFlow::isStandaloneChecklistChanged, this, &OnboardingFooter::followFlow);
    // The signals report only later changes, so the starting state is read once here.
    followFlow();
}

void OnboardingFooter::setStatus(const QString &status)
{
    if (m_status)
        m_status->setText(status);
}

void OnboardingFooter::followFlow()
{
    m_back->setVisible(OnboardingFlow::shared().canGoBack());
}
