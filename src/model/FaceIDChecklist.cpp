/*
 * Turns the two system permissions and the contents of the two vaults into four step states, and
 * answers questions about them. live() reads the permissions and hands them with the shared vaults
 * to make(), which fills a plain value. summary() and isComplete() then walk kSteps and look up
 * each step's field through status(). The value does not follow later changes, so a new grant or
 * enrolment shows once a new checklist is built.
 */
#include "model/FaceIDChecklist.h"

#include "services/FaceVault.h"
#include "services/PasswordVault.h"
#include "services/PermissionCenter.h"

QString toString(FaceIDStep step)
{
    switch (step) {
    case FaceIDStep::camera:
        return QStringLiteral("camera");
    case FaceIDStep::accessibility:
        return QStringLiteral("accessibility");
    case FaceIDStep::face:
        return QStringLiteral("face");
    case FaceIDStep::password:
        return QStringLiteral("password");
    }
    return {};
}

QString toString(FaceIDStepStatus status)
{
    switch (status) {
    case FaceIDStepStatus::done:
        return QStringLiteral("done");
    case FaceIDStepStatus::pending:
        return QStringLiteral("pending");
    case FaceIDStepStatus::blocked:
        return QStringLiteral("blocked");
    }
    return {};
}

FaceIDStepStatus FaceIDChecklist::cameraStatus(const PermissionStatus &status)
{
    switch (status.kind) {
    case PermissionStatus::Kind::Granted:
        return FaceIDStepStatus::done;
    case PermissionStatus::Kind::Denied:
        return FaceIDStepStatus::blocked;
    case PermissionStatus::Kind::NotDetermined:
    case PermissionStatus::Kind::Unknown:
        break;
    }
    return FaceIDStepStatus::pending;
}

FaceIDStepStatus FaceIDChecklist::accessibilityStatus(const PermissionStatus &status)
{
    // Unlike the camera, a refusal here stays pending, so hasPendingGrant() keeps returning true
    // for it.
    return status.isGranted() ? FaceIDStepStatus::done : FaceIDStepStatus::pending;
}

FaceIDChecklist::SystemGrants FaceIDChecklist::SystemGrants::read()
{
    return {cameraStatus(PermissionCenter::checkNow(Permission::Camera)),
        accessibilityStatus(PermissionCenter::checkNow(Permission::Accessibility))};
}

FaceIDChecklist FaceIDChecklist::make(const SystemGrants &grants, const FaceVault &vault, const PasswordVault &password)
{
    FaceIDChecklist checklist;
    checklist.camera = grants.camera;
    checklist.accessibility = grants.accessibility;
    // One stored signature is enough to count as enrolled; the number of poses is not checked
    // here.
    checklist.face = vault.signatures().empty() ? FaceIDStepStatus::pending : FaceIDStepStatus::done;
    checklist.password = password.hasPassword() ? FaceIDStepStatus::done : FaceIDStepStatus::pending;
    return checklist;
}

FaceIDChecklist FaceIDChecklist::live()
{
    return make(SystemGrants::read(), FaceVault::shared(), PasswordVault::shared());
}

FaceIDStepStatus FaceIDChecklist::status(FaceIDStep step) const
{
    switch (step) {
    case FaceIDStep::camera:
        return camera;
    case FaceIDStep::accessibility:
        return accessibility;
    case FaceIDStep::face:
        return face;
    case FaceIDStep::password:
        return password;
    }
    return FaceIDStepStatus::pending;
}

QString FaceIDChecklist::summary() const
{
    if (isComplete())
        return QStringLiteral("Everything is ready.");
    int done = 0;
    for (const FaceIDStep step : kSteps)
        done += status(step) == FaceIDStepStatus::done ? 1 : 0;
    // With camera and face done and the other two not, this gives "2 of 4 done."; kTotal is a
    // separate constant and must change together with kSteps.
    return QStringLiteral("%1 of %2 done.").arg(done).arg(kTotal);
}

bool FaceIDChecklist::isComplete() const
{
    for (const FaceIDStep step : kSteps) {
        if (status(step) != FaceIDStepStatus::done)
            return false;
    }
    return true;
}

bool FaceIDChecklist::hasPendingGrant() const
{
    // A blocked camera with accessibility done gives false here, although isComplete() is false as
    // well.
    return camera == FaceIDStepStatus::pending || accessibility == FaceIDStepStatus::pending;
}
