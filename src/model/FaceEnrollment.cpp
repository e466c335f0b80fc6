#include "model/FaceEnrollment.h"

#include "services/Haptics.h"
#include "services/LocalStore.h"

#include <cmath>

namespace {

double angle(const std::optional<double> &value)
{
    return value && std::isfinite(*value) ? *value : 0;
}

} // namespace

QString FaceEnrollment::toString(Step step)
{
    switch (step) {
    case Step::center:
        return QStringLiteral("center");
    case Step::left:
        return QStringLiteral("left");
    case Step::right:
        return QStringLiteral("right");
    case Step::tiltLeft:
        return QStringLiteral("tiltLeft");
    case Step::tiltRight:
        return QStringLiteral("tiltRight");
    }
    return {};
}

QString FaceEnrollment::instruction(Step step)
{
    switch (step) {
    case Step::center:
        return QStringLiteral("Look straight ahead");
    case Step::left:
        return QStringLiteral("Slowly turn your head left");
    case Step::right:
        return QStringLiteral("Slowly turn your head right");
    case Step::tiltLeft:
        return QStringLiteral("Tilt your head to the left");
    case Step::tiltRight:
        return QStringLiteral("Tilt your head to the right");
    }
    return {};
}

bool FaceEnrollment::poseHolds(Step step, const FaceRecogniser::Reading &reading)
{
    const double yaw = angle(reading.yaw);
    const double roll = angle(reading.roll);
    switch (step) {
    case Step::center:
        return std::abs(yaw) < kCenterYawLimit && std::abs(roll) < kCenterRollLimit;
    case Step::left:
        return yaw < -kTurnLimit;
    case Step::right:
        return yaw > kTurnLimit;
    case Step::tiltLeft:
        return roll > kTurnLimit;
    case Step::tiltRight:
        return roll < -kTurnLimit;
    }
    return false;
}

FaceEnrollment::FaceEnrollment(FaceVault &vault, Scheduler &scheduler)
    : m_vault(vault)
    , m_scheduler(scheduler)
{
}

FaceEnrollment::Step FaceEnrollment::step() const
{
    return kSteps[size_t(qBound(0, m_stepIndex, kStepCount - 1))];
}

void FaceEnrollment::setAccessDenied(bool denied)
{
    if (denied == m_accessDenied)
        return;
    m_accessDenied = denied;
    Q_EMIT changed();
}

bool FaceEnrollment::qualifies(const std::optional<FaceRecogniser::Reading> &reading) const
{
    if (!reading || reading->faceCount != 1 || !reading->signature)
        return false;
    // Below 0 means not measured; NaN fails both tests.
    const float quality = reading->quality;
    if (!(quality < 0 || quality >= kMinQuality))
        return false;
    return poseHolds(step(), *reading);
}

void FaceEnrollment::consume(const std::optional<FaceRecogniser::Reading> &reading)
{
    m_live = reading;
    // Once all five are in, nothing more is judged.
    if (m_done || m_saveFailed || !qualifies(reading)) {
        m_dwellStartMs.reset();
        Q_EMIT changed();
        return;
    }
    const qint64 now = m_scheduler.nowMs();
    if (!m_dwellStartMs)
        m_dwellStartMs = now;
    // The hold must be complete and the reading must carry an appearance (the camera makes
    // one every third frame); until then the hold goes on.
    if (now - *m_dwellStartMs < kDwellMs || !reading->embedding) {
        Q_EMIT changed();
        return;
    }
    const Step kept = step();
    m_templates[toString(kept)] = FaceTemplate {*reading->signature, reading->embedding};
    m_captured.insert(kept);
    Haptics::levelChange();
    m_dwellStartMs.reset();
    Q_EMIT stepCaptured(kept);
    advance();
    Q_EMIT changed();
}

void FaceEnrollment::advance()
{
    for (int i = 0; i < kStepCount; ++i) {
        if (!m_captured.contains(kSteps[size_t(i)])) {
            m_stepIndex = i;
            return;
        }
    }
    // Finished only when the vault really holds the new enrolment.
    if (m_vault.save(m_templates)) {
        Haptics::done();
        m_done = true;
    } else {
        m_saveFailed = true;
        switch (LocalStore::access()) {
        case LocalStore::Access::Locked:
            m_saveFailure = QString::fromUtf8(kKeyringLockedMessage);
            break;
        case LocalStore::Access::Closed:
            m_saveFailure = QString::fromUtf8(kKeyringRefusedMessage);
            break;
        case LocalStore::Access::Unknown:
        case LocalStore::Access::Open:
            m_saveFailure = QString::fromUtf8(kSaveFailedMessage);
            break;
        }
    }
}

QString FaceEnrollment::instructionText() const
{
    return m_done ? QStringLiteral("Face Unlock is ready") : instruction(step());
}

QString FaceEnrollment::instructionId() const
{
    return m_done ? QStringLiteral("done") : toString(step());
}

QString FaceEnrollment::explanation() const
{
    if (!m_done)
        return QStringLiteral("Follow the arrow through each angle. No photo is kept, only measurements.");
    return QStringLiteral(
        "With an ordinary camera this is a convenience, not a lock against someone holding photos "
        "of you: in our tests photos held in turn unlocked within five tries in up to 85 locks of 100. "
        "Where that matters, your password is the protection.");
}

QString FaceEnrollment::subtitle() const
{
    if (m_accessDenied)
        return QStringLiteral("Turn on the camera to continue");
    if (m_done)
        return QStringLiteral("All angles captured");
    if (m_saveFailed)
        return m_saveFailure;
    if (!m_live)
        return QStringLiteral("Starting the camera\u2026");
    if (m_live->faceCount == 0)
        return QStringLiteral("No face detected");
    if (m_live->faceCount >= 2)
        return QStringLiteral("More than one face in view");
    if (!m_live->signature)
        return QStringLiteral("Move your face into the circle");
    if (m_dwellStartMs)
        return QStringLiteral("Hold it\u2026");
    return QStringLiteral("%1 of %2 captured").arg(m_captured.size()).arg(kStepCount);
}

QString FaceEnrollment::buttonTitle() const
{
    return m_done ? QStringLiteral("Done") : QStringLiteral("Cancel");
}
