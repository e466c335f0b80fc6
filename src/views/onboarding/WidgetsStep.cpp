/*
 * Keeps the footer's status in step with the settings. The picker and the footer never talk to
 * each other: the picker is handed the settings, their changed signal reaches this step, and the
 * count is taken afresh from them.
 */
#include "views/onboarding/WidgetsStep.h"

#include "services/Settings.h"
#include "views/onboarding/OnboardingFooter.h"
#include "views/onboarding/OnboardingWidgetPicker.h"
#include "views/onboarding/StepHeader.h"

#include <QVBoxLayout>

WidgetsStep::WidgetsStep(NotchViewModel &vm, Settings &settings, QWidget *parent)
    : QWidget(parent)
    , m_picker(new OnboardingWidgetPicker(settings))
    , m_footer(new OnboardingFooter(
          vm, std::nullopt, statusText(chosen(settings)), std::nullopt, QStringLiteral("Continue")))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new StepHeader(QStringLiteral("Choose what lives in it"),
        QStringLiteral("Tap to add or remove. You can change this later in Settings.")));
    column->addWidget(m_picker);
    column->addSpacing(6);
    column->addStretch(1);
    column->addWidget(m_footer);
    // With this step as the context, the connection ends when either the step or the settings are
    // destroyed, so the captured reference is not used after its object is gone.
    connect(
        &settings, &Settings::changed, this, [this, &settings] { m_footer->setStatus(statusText(chosen(settings))); });
}

int WidgetsStep::chosen(const Settings &settings)
{
    int count = 0;
    for (NookSection section : NookSection::offered())
        count += settings.isEnabled(section) ? 1 : 0;
    return count;
}

// Zero has its own sentence; otherwise 1 gives "1 widget in the notch" and 3 gives "3 widgets in
// the notch".
QString WidgetsStep::statusText(int chosen)
{
    if (chosen == 0)
        return QStringLiteral("Nothing chosen yet");
    return QStringLiteral("%1 widget%2 in the notch").arg(chosen).arg(chosen == 1 ? QString() : QStringLiteral("s"));
}
