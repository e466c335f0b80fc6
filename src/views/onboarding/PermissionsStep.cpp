/*
 * Reads the flow's state once, while it is built, and turns it into the list's permissions, Back
 * action and button title. Both callbacks go back to the shared flow, so the step itself keeps no
 * progress.
 */
#include "views/onboarding/PermissionsStep.h"

#include "model/NotchViewModel.h"
#include "model/OnboardingFlow.h"
#include "services/PermissionCenter.h"
#include "views/onboarding/NotchPermissionsList.h"

#include <QPointer>
#include <QVBoxLayout>

PermissionsStep::PermissionsStep(NotchViewModel &vm, QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    OnboardingFlow &flow = OnboardingFlow::shared();
    const bool standalone = flow.isStandaloneChecklist();
    // The callbacks may run after the view model is gone; the guarded pointer is then null and the
    // press does nothing.
    const QPointer<NotchViewModel> model(&vm);
    // Stays empty when the flow cannot go back, which is different from holding an action that
    // does nothing.
    std::optional<std::function<void()>> onBack;
    if (flow.canGoBack()) {
        onBack = [model] {
            if (model)
                OnboardingFlow::shared().goBack(*model);
        };
    }
    m_list = new NotchPermissionsList(
        standalone ? QList<Permission>() : OnboardingFlow::recommendedPermissions(), onBack,
        standalone ? QStringLiteral("Done") : QStringLiteral("Continue"),
        [model] {
            if (model)
                OnboardingFlow::shared().advance(*model);
        },
        PermissionCenter::shared());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_list);
}
