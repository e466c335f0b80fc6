/*
 * Turns lists of camera readings into the answers that unlocking and self-checks need. Readings
 * come through the installed Camera, which calls the shared face recogniser until a test swaps it.
 * verdictOf feeds the readings with a signature to a copy of the liveness judge, and described
 * counts those whose appearance is near enough to the enrolment. judgeUnlock uses these as gates
 * in a fixed order (match, appearance, liveness, blink, depth) and returns at the first that turns
 * the look away.
 */
#include "services/FaceCheck.h"

#include "core/ReferenceDate.h"
#include "services/FaceBlink.h"

#include <algorithm>

namespace FaceCheck {

namespace {

// Small enough to part equal timestamps without stretching the look: places 3 and 4 with one
// timestamp end up 0.1 ms apart, and place 40 moves by only 4 ms.
constexpr double kReadingStepSeconds = 0.0001;

// Neither face unlock nor the presence lock may prompt: they run while nobody looks.
Camera recogniserCamera()
{
    return Camera {[](double seconds, Done done) {
                       (void)FaceRecogniser::shared().readSequence(seconds, false, std::move(done));
                   },
        [] { return toString(FaceRecogniser::shared().access()); },
        [] { return FaceRecogniser::shared().isRunning(); }};
}

Camera &installed()
{
    // Built on first use and later replaced in place, so a reference kept from camera() sees the
    // swap.
    static Camera camera = recogniserCamera();
    return camera;
}

// The judge comes by value: its thresholds count, while samples it already holds are dropped from
// the copy alone. Without landmarks no depth, jump or gap can be found, which leaves motion,
// blinking and repeated eye closings to decide.
FaceLiveness::Verdict verdictOf(const Readings &readings, bool withLandmarks, FaceLiveness judge = {})
{
    judge.samples.clear();
    for (qsizetype i = 0; i < readings.size(); ++i) {
        const FaceRecogniser::Reading &reading = readings.at(i);
        if (reading.signature)
            judge.add(*reading.signature, withLandmarks ? reading.landmarks : std::nullopt,
                ReferenceDate::fromDateTime(reading.timestamp) + double(i) * kReadingStepSeconds);
    }
    return judge.verdict();
}

// Why the verdict left a look undecided, for the unlock log: too few readings, or too short a
// span, are left before anything is measured and carry no reason.
QString undecidedWhy(const FaceLiveness::Verdict &verdict)
{
    return verdict.call.reason.isEmpty() ? QStringLiteral("too short a look to judge") : verdict.call.reason;
}

} // namespace

Camera &camera()
{
    return installed();
}

void setCameraForTesting(Camera camera)
{
    installed() = camera.readSequence ? std::move(camera) : recogniserCamera();
}

int withSignature(const Readings &readings)
{
    return int(std::count_if(readings.begin(), readings.end(), [](const auto &each) { return each.signature.has_value(); }));
}

int withEmbedding(const Readings &readings)
{
    return int(std::count_if(readings.begin(), readings.end(), [](const auto &each) { return each.embedding.has_value(); }));
}

FaceLiveness::Verdict liveness(const Readings &readings, const FaceLiveness &judge)
{
    return verdictOf(readings, true, judge);
}

QString callText(const FaceLiveness::Call &call)
{
    switch (call.kind) {
    case FaceLiveness::Call::Kind::spoof:
        return QStringLiteral("spoof(\"%1\")").arg(call.reason);
    case FaceLiveness::Call::Kind::live:
        return QStringLiteral("live");
    case FaceLiveness::Call::Kind::undecided:
        break;
    }
    return call.reason.isEmpty() ? QStringLiteral("undecided") : QStringLiteral("undecided(\"%1\")").arg(call.reason);
}

SelfCheck selfCheck(const Readings &readings, const FaceMatcher::Enrolled &enrolled, double shapeThreshold)
{
    return SelfCheck {FaceMatcher::match(readings, enrolled, shapeThreshold), verdictOf(readings, false),
        withSignature(readings), withEmbedding(readings)};
}

SelfCheck selfCheck(const Readings &readings)
{
    return SelfCheck {
        FaceMatcher::match(readings), verdictOf(readings, false), withSignature(readings), withEmbedding(readings)};
}

int described(const Readings &readings, const FaceMatcher::Enrolled &enrolled)
{
    if (enrolled.embeddings.empty())
        return 0;
    // An enrolment's own threshold goes before the default; a distance equal to it still counts.
    const double threshold = enrolled.appearanceThreshold.value_or(FaceMatcher::kDefaultAppearanceThreshold);
    return int(std::count_if(readings.begin(), readings.end(), [&](const FaceRecogniser::Reading &reading) {
        return reading.embedding && FaceEmbedding::bestDistance(*reading.embedding, enrolled.embeddings) <= threshold;
    }));
}

UnlockJudgement judgeUnlock(const Readings &look, const Readings &earlierMatch, const FaceMatcher::Enrolled &enrolled,
    const UnlockPolicy &policy)
{
    UnlockJudgement j;
    j.match = FaceMatcher::match(look, enrolled, policy.shapeThreshold);
    if (!j.match.matches)
        return j;
    // Judged whatever the switches: a look the judge cannot read is no evidence either way.
    const FaceLiveness::Verdict verdict = liveness(look, policy.judge);
    // Set ahead of the appearance gate, so a look turned away there still tells whether the judge
    // could read it.
    j.judged = verdict.call.kind != FaceLiveness::Call::Kind::undecided;
    j.described = described(look, enrolled);
    if (j.described < kLeastDescribedReadings) {
        j.kind = UnlockJudgement::Kind::undecided;
        j.why = QStringLiteral("  undecided: %1 of %2 frames with a matching appearance — not unlocking")
                    .arg(j.described)
                    .arg(kLeastDescribedReadings);
        return j;
    }
    if (!policy.spoofDetection) {
        j.kind = UnlockJudgement::Kind::unlock;
        return j;
    }
    // Stays empty when the look failed the match or appearance gate.
    j.liveness = verdict;
    if (j.liveness->call.kind == FaceLiveness::Call::Kind::spoof) {
        j.kind = UnlockJudgement::Kind::spoof;
        return j;
    }
    // A look the verdict could not judge never types, whatever the switches: too short a look,
    // one broken by lost frames without a depth, or one read too slowly is no evidence of a face.
    if (j.liveness->call.kind == FaceLiveness::Call::Kind::undecided) {
        j.kind = UnlockJudgement::Kind::undecided;
        j.why = QStringLiteral("  undecided: %1 — not unlocking").arg(undecidedWhy(*j.liveness));
        return j;
    }
    // The earlier look goes first because a blink is sought in time order. If it ends 0.31, 0.18
    // and this look starts at 0.30, the joined run holds open, closed, open, which neither look
    // shows alone. The earlier look's match is not tested here, so the caller must pass only one
    // that matched.
    std::vector<double> eyes;
    for (const Readings *readings : {&earlierMatch, &look}) {
        for (const FaceRecogniser::Reading &reading : *readings) {
            if (reading.signature)
                eyes.push_back(reading.signature->eyeAspect);
        }
    }
    j.blinked = FaceBlink::seen(eyes);
    if (!j.blinked) {
        j.kind = UnlockJudgement::Kind::undecided;
        j.why = QStringLiteral("  no blink seen yet (a photo cannot blink) — not unlocking");
        return j;
    }
    // A flat depth has already returned as a spoof, so a measured depth that fails here lies above
    // the flat ceiling but below the solidity threshold.
    if (policy.requireDepth && !j.liveness->depthConfirmed) {
        j.kind = UnlockJudgement::Kind::undecided;
        j.why = j.liveness->depthMeasured ? QStringLiteral("  measured, but not solid enough to unlock")
                                          : QStringLiteral("  no 3D reading yet (turn your head a little) — not unlocking");
        return j;
    }
    j.kind = UnlockJudgement::Kind::unlock;
    return j;
}

} // namespace FaceCheck
