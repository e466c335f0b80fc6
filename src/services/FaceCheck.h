// The one face check that face unlock and the presence lock share: a 2.5 s read of the face
// camera, the face match over those readings and, when asked, a liveness verdict over them.
#pragma once

#include "services/FaceLiveness.h"
#include "services/FaceMatcher.h"
#include "services/FaceRecogniser.h"

#include <QList>
#include <QString>
#include <functional>

namespace FaceCheck {

using Readings = QList<FaceRecogniser::Reading>;
using Done = std::function<void(const Readings &readings)>;

inline constexpr double kSequenceSeconds = 2.5;

// What the check needs of the face camera. Neither user asks for camera access itself.
struct Camera
{
    // Reads `seconds` of analysed frames; `done` runs later on the main thread, with nothing
    // when the camera cannot be used.
    std::function<void(double seconds, Done done)> readSequence;
    // The camera's access as a name: "unknown", "allowed" or "denied".
    std::function<QString()> access;
    // Whether the face camera runs now.
    std::function<bool()> isRunning;
};

// The face recogniser's camera, unless a test installed another.
Camera &camera();
// Test hook; an empty camera restores the recogniser's.
void setCameraForTesting(Camera camera);

int withSignature(const Readings &readings);
int withEmbedding(const Readings &readings);

// The verdict over the readings that carry a signature, each at its time plus its place in
// the list × 0.1 ms, so readings of one millisecond stay apart.
FaceLiveness::Verdict liveness(const Readings &readings, const FaceLiveness &judge = {});
// "live", "undecided", undecided("reason") when the reason is known, or spoof("reason").
QString callText(const FaceLiveness::Call &call);

// One look at the user for the user: the settings page's "Check Yourself" and the debug "face"
// command. Its liveness takes the signatures alone, so it rests on motion and blinking; no
// depth is measured.
struct SelfCheck
{
    FaceMatcher::Result match;
    FaceLiveness::Verdict liveness;
    int faces = 0; // readings with a signature
    int embeddings = 0; // readings with an embedding
};

SelfCheck selfCheck(const Readings &readings, const FaceMatcher::Enrolled &enrolled, double shapeThreshold);

// Typing the password never rests on shape alone: it needs this many readings of the look
// whose appearance is within the threshold. Measured: a 2.5 s look of the owner holds 3–13
// appearances on this machine's analysis rate, a still picture of someone else that slips
// through the look threshold once rarely does so twice.
inline constexpr int kLeastDescribedReadings = 2;

// Whether a look at the locked screen may type the password. The look before it counts for
// the blink when it matched as well (a blink often falls between two looks).
struct UnlockJudgement
{
    enum class Kind { noMatch, undecided, spoof, unlock };
    Kind kind = Kind::noMatch;
    FaceMatcher::Result match;
    int described = 0; // readings whose appearance is within the threshold
    std::optional<FaceLiveness::Verdict> liveness; // judged with spoof detection only
    bool blinked = false;
    QString why; // for undecided and spoof: the unlock log's line
    // False for a matching look the liveness judge could not judge (too short, read too slowly,
    // or broken by lost frames without a depth): it types nothing and is no try of the lock.
    bool judged = true;
};

struct UnlockPolicy
{
    double shapeThreshold = 0;
    bool spoofDetection = true;
    bool requireDepth = true;
    // The liveness judge's lines: the factory's; the face-match bench turns cues off to
    // measure what each one does.
    FaceLiveness judge {};
};

UnlockJudgement judgeUnlock(const Readings &look, const Readings &earlierMatch, const FaceMatcher::Enrolled &enrolled,
    const UnlockPolicy &policy);
// Readings whose embedding is within the enrolment's appearance threshold.
int described(const Readings &readings, const FaceMatcher::Enrolled &enrolled);
// Against the face vault's enrolment and the presence threshold; main thread.
SelfCheck selfCheck(const Readings &readings);

} // namespace FaceCheck
