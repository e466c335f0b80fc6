// The guided face enrolment: five poses in a fixed order, each kept as one reading of the
// face camera once it has been held for 0.45 s, then handed to the face vault together. The
// enrolment screen feeds it every new reading and draws from its state; it runs on the main
// thread and times the hold on the scheduler's clock.
#pragma once

#include "core/Scheduler.h"
#include "services/FaceRecogniser.h"
#include "services/FaceVault.h"

#include <QObject>
#include <QString>
#include <array>
#include <optional>
#include <set>

class FaceEnrollment : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FaceEnrollment)

public:
    // In the order of capture; the names are the vault's template keys.
    enum class Step { center, left, right, tiltLeft, tiltRight };
    static constexpr std::array kSteps {Step::center, Step::left, Step::right, Step::tiltLeft, Step::tiltRight};
    static constexpr int kStepCount = int(kSteps.size());

    static constexpr qint64 kDwellMs = 450;
    static constexpr float kMinQuality = 0.1f;
    static constexpr double kCenterYawLimit = 0.1; // radians, either way
    static constexpr double kCenterRollLimit = 0.12;
    static constexpr double kTurnLimit = 0.2; // yaw or roll beyond this, strictly

    static constexpr auto kSaveFailedMessage = "The enrolment could not be saved on this computer.";
    // The sealed record's key comes from the keyring: what to do when it held the save up.
    // One line of the enrolment screen each.
    static constexpr auto kKeyringLockedMessage = "Not saved: unlock your keyring, then set up again.";
    static constexpr auto kKeyringRefusedMessage = "Not saved: your keyring refused. Unlock it and set up again.";

    static QString toString(Step step);
    // "Look straight ahead", …
    static QString instruction(Step step);
    // Whether the reading's head pose is the step's; a missing or non-finite angle counts as 0.
    static bool poseHolds(Step step, const FaceRecogniser::Reading &reading);

    explicit FaceEnrollment(FaceVault &vault = FaceVault::shared(), Scheduler &scheduler = Scheduler::shared());

    // Judges the camera's newest reading (none while the camera gives none): restarts the
    // hold on anything unsuitable, and captures the step once it has held long enough and the
    // reading carries an appearance.
    void consume(const std::optional<FaceRecogniser::Reading> &reading);
    // The camera's access as the recogniser last reported it.
    void setAccessDenied(bool denied);

    int stepIndex() const { return m_stepIndex; }
    Step step() const;
    const std::set<Step> &captured() const { return m_captured; }
    const FaceVault::Templates &templates() const { return m_templates; }
    std::optional<qint64> dwellStartMs() const { return m_dwellStartMs; }
    // All five poses captured and stored by the vault.
    bool isDone() const { return m_done; }
    // All five captured but the vault could not store them; its earlier enrolment stands.
    bool saveFailed() const { return m_saveFailed; }
    bool accessDenied() const { return m_accessDenied; }

    // The instruction line, and what identifies it (the step's name, or "done").
    QString instructionText() const;
    QString instructionId() const;
    // The line under the title: how to enrol, and once done what face unlock is.
    QString explanation() const;
    // The status line.
    QString subtitle() const;
    // "Cancel" while capturing, "Done" once stored.
    QString buttonTitle() const;

Q_SIGNALS:
    // After every change of the state above.
    void changed();
    // A pose was kept.
    void stepCaptured(FaceEnrollment::Step step);

private:
    bool qualifies(const std::optional<FaceRecogniser::Reading> &reading) const;
    void advance();

    FaceVault &m_vault;
    Scheduler &m_scheduler;
    int m_stepIndex = 0;
    std::set<Step> m_captured;
    FaceVault::Templates m_templates;
    std::optional<qint64> m_dwellStartMs;
    std::optional<FaceRecogniser::Reading> m_live;
    bool m_done = false;
    bool m_saveFailed = false;
    // Why the vault could not store it, as the subtitle says it.
    QString m_saveFailure;
    bool m_accessDenied = false;
};
