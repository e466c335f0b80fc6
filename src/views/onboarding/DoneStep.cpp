/*
 * Builds the closing screen as a column of badge, texts, launch-at-login row and button bar, and
 * plays the badge's landing once. A single animator drives the badge: the first show springs it
 * from 0 to 1, and each frame repaints the badge, which turns the value into sizes and opacity.
 * The two buttons pass the view model to the shared OnboardingFlow to step back or on. In render
 * mode the animator starts at 1, so the badge is complete without a show.
 */
#include "views/onboarding/DoneStep.h"

#include "core/RenderMode.h"
#include "model/NotchViewModel.h"
#include "model/OnboardingFlow.h"
#include "services/Settings.h"
#include "views/kit/KitLabel.h"
#include "views/kit/PeekInk.h"
#include "views/kit/ScaleAbout.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"
#include "views/onboarding/LaunchAtLoginRow.h"
#include "views/onboarding/OnboardingFooter.h"
#include "views/peeks/HelloButtonStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr qreal kBadgePt = 44;

QColor green(qreal opacity = 1)
{
    return QColor::fromRgbF(0.3, 0.85, 0.39, opacity);
}

// The check badge: the circle grows from half size, the check from 0.4 while fading in.
class Badge final : public QWidget
{
public:
    explicit Badge(const Animator &landing)
        : m_landing(landing)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(int(kBadgePt), int(kBadgePt));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal t = m_landing.value();
        const QPointF centre = QRectF(rect()).center();
        // The value is used unclamped so that the spring's overshoot shows: the radius is 11 at t
        // = 0, 22 at 1 and 23.1 at 1.1.
        const qreal circle = 0.5 + 0.5 * t;
        painter.setPen(Qt::NoPen);
        painter.setBrush(green(0.16));
        painter.drawEllipse(centre, kBadgePt / 2 * circle, kBadgePt / 2 * circle);
        const qreal check = 0.4 + 0.6 * t;
        // Opacity has to stay within 0 and 1 even while the spring overshoots. It and the scale
        // below are set after the circle is drawn, so they affect the check alone.
        painter.setOpacity(std::clamp(t, 0.0, 1.0));
        scaleAbout(painter, centre, check);
        Symbol::paint(painter, QStringLiteral("checkmark"), QRectF(rect()), 20, green());
    }

private:
    // Belongs to DoneStep; the badge only reads it while painting.
    const Animator &m_landing;
};

} // namespace

DoneStep::DoneStep(NotchViewModel &vm, QWidget *parent)
    : QWidget(parent)
    , m_landing(RenderMode::isActive ? 1 : 0)
    , m_landed(RenderMode::isActive)
    , m_back(OnboardingFooter::makeBackButton())
    , m_launchAtLogin(new LaunchAtLoginRow(Settings::shared()))
{
    setAttribute(Qt::WA_TranslucentBackground);
    ButtonLabel openLabel = ButtonLabel::ofText(QStringLiteral("Open the Notch"));
    openLabel.symbol = QStringLiteral("arrow.down");
    m_open = new StyledButton(openLabel, std::make_unique<HelloButtonStyle>());

    // The buttons, labels and row are made without a parent; once their layouts are part of this
    // column, they become children of this widget, which then owns them.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(14);
    auto *badge = new Badge(m_landing);
    // Repaints the badge alone, as nothing else on the screen depends on the landing.
    m_landing.setOnFrame([badge] { badge->update(); });
    column->addWidget(badge, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    column->addWidget(
        new KitLabel(QStringLiteral("You're all set"), Typeface::text(14.5, QFont::DemiBold), PeekInk::strongText()), 0,
        Qt::AlignHCenter);
    auto *subtitle = new KitLabel(QStringLiteral("Everything is in Settings: the gear in the notch, or the tray icon."),
        Typeface::text(11.5), PeekInk::softText(), KitLabel::Wrap::Yes);
    subtitle->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    subtitle->setContentsMargins(26, 4, 26, 0);
    column->addWidget(subtitle);
    column->addSpacing(8);
    // The spacing above is the least gap; the stretch takes the spare height and so holds the row
    // and the button bar at the bottom.
    column->addStretch(1);
    auto *rowBox = new QHBoxLayout;
    rowBox->setContentsMargins(16, 0, 16, 8);
    rowBox->addWidget(m_launchAtLogin);
    column->addLayout(rowBox);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 0, 16, 12);
    bar->setSpacing(10);
    bar->addWidget(m_back);
    bar->addStretch(1);
    bar->addWidget(m_open);
    column->addLayout(bar);

    // Clears itself when the model is destroyed, so a click after that does nothing.
    const QPointer<NotchViewModel> model(&vm);
    connect(m_back, &QAbstractButton::clicked, this, [model] {
        if (model)
            OnboardingFlow::shared().goBack(*model);
    });
    connect(m_open, &QAbstractButton::clicked, this, [model] {
        if (model)
            OnboardingFlow::shared().advance(*model);
    });
}

void DoneStep::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_landed)
        return;
    // Set before the spring starts and never reset, so hiding the step and showing it again
    // doesn't replay the landing.
    m_landed = true;
    m_landing.springTo(1, kLandingSpring);
}
