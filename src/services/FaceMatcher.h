// Whether one camera sequence shows the enrolled face, by shape and, where both sides have
// one, by appearance. Liveness is judged separately on the same readings.
#pragma once

#include "services/FaceEmbedding.h"
#include "services/FaceRecogniser.h"
#include "services/FaceSignature.h"

#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace FaceMatcher {

// Used when the enrolment has no calibrated appearance threshold.
inline constexpr double kDefaultAppearanceThreshold = 0.15;

// The stored thresholds were set for other measures than the ones made here; these map them.
// The shape setting (0.045 by default) is multiplied by kShapeScale: the landmark model's
// points jitter, so the owner's own looks measure up to 0.163 (the factory value becomes
// 0.18; a power of two keeps the mapping exact). Shape only guards against a grossly
// different face; the learned appearance tells people apart, and its threshold is the
// enrolment's, kept within [kLeastLook, kLargestLook]: the owner's looks measured up to
// 0.057, other faces from 0.068.
inline constexpr double kShapeScale = 4.0;
inline constexpr double kLeastLook = 0.06;
inline constexpr double kLargestLook = 0.064;
double shapeThreshold(double setting);
double lookThreshold(std::optional<double> enrolled);

struct Result
{
    bool matches = false;
    double geometryDistance = 0;
    double geometryThreshold = 0;
    std::optional<double> appearanceDistance; // none when appearance was not compared
    double appearanceThreshold = 0;
    bool usedBoth = false;
    QString reason;

    bool operator==(const Result &) const = default;
    // "shape 0.0271/0.045 · look 0.0874/0.120", or "… · no appearance".
    QString summary() const;
};

// What the match compares against.
struct Enrolled
{
    std::vector<FaceSignature> signatures;
    std::vector<FaceEmbedding> embeddings;
    std::optional<double> appearanceThreshold;
};

Result match(const QList<FaceRecogniser::Reading> &readings, const Enrolled &enrolled, double shapeThreshold);
// Against the face vault's enrolment, with the presence threshold setting as the shape
// threshold; main thread.
Result match(const QList<FaceRecogniser::Reading> &readings);
// The face vault's enrolment, its look threshold mapped; main thread.
Enrolled enrolled();

} // namespace FaceMatcher
