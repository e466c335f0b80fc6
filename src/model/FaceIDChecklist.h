// What face unlock still needs: camera access, accessibility trust, an enrolled face and a
// checked login password, each done, still to do, or refused by the system. A cheap value,
// built afresh whenever it is needed; it asks nobody and shows nothing.
#pragma once

#include "platform/PermissionStatus.h"

#include <QString>
#include <array>

class FaceVault;
class PasswordVault;

enum class FaceIDStep { camera, accessibility, face, password };
// "done", "pending", "blocked": what the logs write.
enum class FaceIDStepStatus { done, pending, blocked };

QString toString(FaceIDStep step);
QString toString(FaceIDStepStatus status);

struct FaceIDChecklist
{
    // The two system permissions, as a screen last read them (both pending until then).
    struct SystemGrants
    {
        FaceIDStepStatus camera = FaceIDStepStatus::pending;
        FaceIDStepStatus accessibility = FaceIDStepStatus::pending;

        bool operator==(const SystemGrants &) const = default;

        // The permission centre's checks, read now without asking anyone.
        static SystemGrants read();
    };

    static constexpr std::array kSteps {
        FaceIDStep::camera, FaceIDStep::accessibility, FaceIDStep::face, FaceIDStep::password};
    static constexpr int kTotal = 4;

    FaceIDStepStatus camera = FaceIDStepStatus::pending;
    FaceIDStepStatus accessibility = FaceIDStepStatus::pending;
    FaceIDStepStatus face = FaceIDStepStatus::pending;
    FaceIDStepStatus password = FaceIDStepStatus::pending;

    bool operator==(const FaceIDChecklist &) const = default;

    static FaceIDChecklist make(const SystemGrants &grants, const FaceVault &vault, const PasswordVault &password);
    // The system and the shared vaults as they stand now.
    static FaceIDChecklist live();

    // Granted is done; refused is blocked (only the user can change it); anything else,
    // a camera not there yet included, is still to do.
    static FaceIDStepStatus cameraStatus(const PermissionStatus &status);
    static FaceIDStepStatus accessibilityStatus(const PermissionStatus &status);

    FaceIDStepStatus status(FaceIDStep step) const;
    // "Everything is ready." or "3 of 4 done.".
    QString summary() const;
    bool isComplete() const;
    // A blocked permission does not count: it cannot be asked for again.
    bool hasPendingGrant() const;
};
