// Whether one short camera sequence showed one live face: its continuity from frame to frame,
// its motion, a blink, and a depth test. A real head moves continuously at the camera's rate:
// between two readings its shape, beyond what a plane mapping explains, changes only by what
// a head can turn in that time. A swap of pictures (a second photo to fake a blink, a set of
// photos in other poses) jumps, however the pictures are held: such a look is "not one face"
// and is judged no further. What a look needs to be judged at all: readings close enough in
// time, over the whole look, for a swap to fall between two readings that see it. A look read
// too slowly on average is not judged at all; readings further apart than a head's
// continuity can be followed split the look into runs, nothing is judged across that gap, and
// a look with a gap is never live (a swap seen around it is still a spoof). Invariants of a
// live call: at least 5 readings spanning 0.6 of the window, their mean step at most
// longestMeanStep, no step longer than longestStep, no jump, at most mostClosings closings.
// A single reading the landmark model mis-fitted,
// away from both its neighbours while they go on as one face, is left out rather than taken
// for a swap.
// Then the depth test, within one run only: a flat picture, however it is held or turned,
// moves its points by one plane projective mapping (a homography) from frame to frame; a head
// turning does not. The test fits that mapping between frames with open eyes, on the points a
// face cannot move by itself (brows, nose, outline, eye corners), each frame first averaged
// with its nearest frames in shape because single landmark readings jitter by a few
// hundredths of the eye distance.
#pragma once

#include "services/FaceLandmarkFrame.h"
#include "services/FaceSignature.h"

#include <QString>
#include <optional>
#include <vector>

struct FaceLiveness
{
    struct Sample
    {
        FaceSignature signature;
        std::optional<FaceLandmarkFrame> landmarks;
        // Seconds on one clock (callers use ReferenceDate seconds, which keep the 0.1 ms
        // steps that tell a sequence's readings apart).
        double at = 0;
    };

    struct Call
    {
        enum class Kind { spoof, live, undecided };
        Kind kind = Kind::undecided;
        QString reason; // a spoof's, or why a look was left undecided when that is known

        static Call spoof(const QString &reason) { return {Kind::spoof, reason}; }
        static Call live() { return {Kind::live, {}}; }
        static Call undecided(const QString &reason = {}) { return {Kind::undecided, reason}; }
        bool operator==(const Call &) const = default;
    };

    static constexpr auto kTooStill = "too still to be a real face";
    static constexpr auto kFlat = "flat: a photograph or a screen, not a face";
    static constexpr auto kNotOneFace = "not one face: it jumped between frames as no head moves";
    static constexpr auto kTooFewFrames = "the camera gave too few frames a second to tell a face from photos";
    static constexpr auto kGappy = "frames were lost, and a swap of pictures could hide in the gap";

    // Distances below are in eye distances (the landmark frame's unit), so relative to the
    // face's size.
    struct Verdict
    {
        Call call;
        double motion = 0; // mean shape change between consecutive samples
        bool blinked = false;
        double depth = 0; // median plane-fit misfit of the pairs that moved enough; 0 when unmeasured
        double parallax = 0; // largest shape change between any two samples
        double noiseFloor = 0; // median plane-fit misfit of each open-eyed sample and its nearest one
        double solidity = 0; // depth over flatCeiling; 0 when unmeasured
        bool depthMeasured = false;
        bool depthConfirmed = false;
        // Continuity: the largest change of shape between two readings next to each other (or
        // two either side), as a share of what a head can do in their time (above 1 is a jump);
        // the jumps; and the gaps, readings too far apart to be followed.
        double largestStep = 0;
        int jumps = 0;
        int gaps = 0;
        // Times the eyes closed (after reading open) within the look.
        int closings = 0;
        // Single readings left out as glitches.
        int glitches = 0;
        // Seconds: the mean time between readings next to each other over the whole look; 0
        // when the look was too short to be judged at all.
        double meanStep = 0;

        bool operator==(const Verdict &) const = default;
    };

    // Seconds; samples must span 0.6 of it.
    double window = 2.5;
    double stillnessThreshold = 0.0016;
    // Eye aspect at or below it counts as closed.
    double blinkThreshold = 0.14;
    // Above it the eyes count as open for the depth test.
    double openEyesAbove = 0.28;
    // Open-eyed samples with a landmark frame needed to judge depth.
    int leastOpenSamples = 12;
    // Change of shape beyond a similarity, between two averaged samples, for their pair to count.
    double parallaxGate = 0.06;
    // Pairs that moved enough needed to judge depth.
    int leastPairs = 3;
    // Readings further apart than this (seconds) are a gap: a busy machine dropped frames.
    // Nothing is measured across a gap, and a look with one is never live: whatever fell in it
    // (a swap of pictures, a closed-eyed one) went unseen by every cue. A jump or a flat run
    // seen around it still makes a spoof.
    double longestStep = 0.3;
    // A look whose readings came further apart than this (seconds, the mean between neighbours
    // over the whole look: its readings less one over its span) is not judged at all: it stays
    // undecided, never live, solid or a spoof. Measured over the whole look, not as the median,
    // so a slow start or a slow stretch counts in full. On the sample video (bench/face_match's
    // paced table) at 10 readings a second a lively head's steady points stepped a median 0.038
    // eye distances between readings (95 % within 0.082) and a swap of held pictures 0.072 (5 %
    // below 0.049), so no jump line parts them; at 10-12 a second with frames lost, two photos
    // of a blink were read as one blinking face (a swap fell between readings and its closings
    // went unseen). The line lies between those 12 a second and the 12.9 of a camera read 15
    // times a second that loses one reading in seven.
    double longestMeanStep = 1.0 / 12.5;
    // A step between two readings next to each other is a jump when the steady points moved,
    // beyond a plane mapping, more than this many times as far as some other reading of the
    // look comes to either of them (at least stepFloor), plus what a turning head adds per
    // second: a head moves on, so its readings next in time are among its nearest in shape;
    // swapped pictures each come back, so a picture's nearest readings are its own, elsewhere.
    // Measured on the sample video: a real head's steps reached 0.86 of this line, and one look
    // of 64 of strangers' heads passed it; pictures swapped at the file camera's 10 frames a
    // second came to 0.92-0.96 of a line at 3.5, so the line is no higher.
    double jumpOverJitter = 3.0;
    double stepFloor = 0.01;
    double stepPerSecond = 0.1;
    // The same step judged on the mean of two readings either side is a jump when it is more
    // than this many times as far as the readings on each side step between themselves (at
    // least the look's median jitter): pictures of two like poses, each held for a few readings,
    // whose single steps hide in the jitter. Measured on the sample video: a real head's two
    // sides (the owner's, strangers', at 15 readings a second and at 25) stood at most 2.89
    // times that far apart, 2.63 in looks that did not jump anyway; two such pictures swapped
    // every 0.3 s at 15 a second, in the two looks whose single steps all stayed within the line
    // above, 3.35 and 3.81 times. Every verdict there is the same for any value from 2.8 to 3.3.
    double pairedJumpOverJitter = 3.0;
    // A glitch: a single open-eyed reading further from both its neighbours than they are from
    // each other, whose neighbours, with it left out, step well within the line (at most
    // glitchBridge of it), is left out of the look, at most mostGlitches a look. dlib mis-fits a
    // frame so beside a blink: on the sample video at 15 readings a second such a reading made 3
    // of the owner's 10 looks jump, its neighbours 0.32-0.58 of the line apart; held pictures
    // whose first or last reading of a pose could be taken so came to 0.73 and more.
    int mostGlitches = 2;
    double glitchBridge = 0.65;
    // More closings of the eyes than this in one look is no face blinking but a closed-eyed
    // picture swapped in again and again: the sample video's real head closed its eyes at most
    // twice a look, two pictures of its blink three to eight times (three when a busy machine
    // left out frames).
    int mostClosings = 2;
    // Seconds: eyes that close again sooner after a counted closing flutter through one blink.
    // The sample video's owner, reopening for one reading, closed again 0.13 s after; pictures
    // swapped by hand every 0.15 s or more count each time, faster swaps every other time. At
    // 0.2 a closed photo shown every 0.2 s, read at 1/30 s steps, counted only every other time
    // when its readings fell 0.17 s apart; the owner's looks read the same from 0.14 to 0.25.
    double sameBlink = 0.15;
    // Depth at or below it is flat (the most any picture gave, with a margin).
    double flatCeiling = 0.030;
    // Solidity at or above it confirms depth.
    double solidityThreshold = 1.2;
    std::vector<Sample> samples;

    // Appends, then drops samples older than this one's time minus the window.
    void add(const FaceSignature &signature, const std::optional<FaceLandmarkFrame> &landmarks, double at);
    Verdict verdict() const;

    // Whether the look is one face: called by the verdict, public for measurements. Each
    // sample's run (a new run begins after a gap, or a jump), and the numbers above.
    struct Continuity
    {
        std::vector<int> runOf;
        // Readings left out as glitches: in no run's motion or depth.
        std::vector<bool> glitch;
        int glitches = 0;
        double largestStep = 0;
        int jumps = 0;
        int gaps = 0;
        // Times the eyes closed (after reading open) within the look.
        int closings = 0;
        // Every step between kept readings next to each other, by their samples: its seconds and
        // its shares of the line, single and paired (0 where unmeasured).
        struct Step
        {
            size_t from = 0;
            size_t to = 0;
            double seconds = 0;
            double single = 0;
            double paired = 0;
            bool gap = false;
        };
        std::vector<Step> steps;
    };
    Continuity continuity() const;

private:
    struct Depth
    {
        std::optional<double> depth;
        double floor = 0;
    };
    Depth measureDepth(const Continuity &c) const;
};
