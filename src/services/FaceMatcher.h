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

} // namespace FaceMatcher
