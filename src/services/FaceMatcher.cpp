/*
 * Decides whether a sequence of readings shows the enrolled face by holding a shape distance and,
 * when both sides have an embedding, an appearance distance against their thresholds. The overload
 * that takes only readings gathers the enrolment, maps the stored thresholds and hands everything
 * to the three-argument overload, which gets all it compares as arguments. The result keeps the
 * distances, thresholds and reason, and the summary line is built from it.
 */
#include "services/FaceMatcher.h"

#include "services/FaceVault.h"
#include "services/Settings.h"

#include <algorithm>
#include <limits>

namespace FaceMatcher {

QString Result::summary() const
{
    // asprintf formats in the C locale whatever the user's.
    const QString shape = QString::asprintf("shape %.4f/%.3f", geometryDistance, geometryThreshold);
    // Tests whether a distance was set, not its value, so a distance of 0 is still printed.
    if (!appearanceDistance)
        return shape + QStringLiteral(" · no appearance");
    return shape + QString::asprintf(" · look %.4f/%.3f", *appearanceDistance, appearanceThreshold);
}

Result match(const QList<FaceRecogniser::Reading> &readings, const Enrolled &enrolled, double shapeThreshold)
{
    const FaceSignature *probeSignature = nullptr;
    const FaceEmbedding *probeEmbedding = nullptr;
    // There is no break, so the last signature and the last embedding win, and they may come from
    // different readings. Both pointers look into `readings` and stay null when it is empty.
    for (const FaceRecogniser::Reading &reading : readings) {
        if (reading.signature)
            probeSignature = &*reading.signature;
        if (reading.embedding)
            probeEmbedding = &*reading.embedding;
    }

    Result result;
    result.geometryThreshold = shapeThreshold;
    result.appearanceThreshold = enrolled.appearanceThreshold.value_or(kDefaultAppearanceThreshold);
    // With no signature the distance is infinite, which no finite threshold admits, so a good
    // appearance cannot make a match by itself.
    result.geometryDistance = probeSignature ? FaceSignature::bestDistance(*probeSignature, enrolled.signatures)
                                             : std::numeric_limits<double>::infinity();
    // A NaN fails both comparisons.
    const bool shapePasses = result.geometryDistance <= result.geometryThreshold;

    // Once appearance can be compared it must pass as well as shape; otherwise shape decides alone
    // below.
    if (probeEmbedding && !enrolled.embeddings.empty()) {
        result.appearanceDistance = FaceEmbedding::bestDistance(*probeEmbedding, enrolled.embeddings);
        result.usedBoth = true;
        const bool lookPasses = *result.appearanceDistance <= result.appearanceThreshold;
        result.matches = shapePasses && lookPasses;
        if (shapePasses && lookPasses)
            result.reason = QStringLiteral("shape and appearance agree");
        else if (shapePasses)
            result.reason = QStringLiteral("shape matched but the appearance did not");
        else if (lookPasses)
            result.reason = QStringLiteral("appearance matched but the shape did not");
        else
            result.reason = QStringLiteral("neither shape nor appearance matched");
        return result;
    }
    result.matches = shapePasses;
    result.reason = shapePasses ? QStringLiteral("shape matched; no appearance available")
                                : QStringLiteral("shape too far; no appearance available");
    return result;
}

double shapeThreshold(double setting)
{
    return setting * kShapeScale;
}

double lookThreshold(std::optional<double> enrolled)
{
    // The default is clamped too: with nothing stored, 0.15 becomes 0.064, while a stored 0.05 is
    // raised to 0.06.
    return std::clamp(enrolled.value_or(kDefaultAppearanceThreshold), kLeastLook, kLargestLook);
}

Enrolled enrolled()
{
    const FaceVault &vault = FaceVault::shared();
    return Enrolled {vault.signatures(), vault.embeddings(),
        lookThreshold(vault.enrollment() ? vault.enrollment()->appearanceThreshold : std::nullopt)};
}

Result match(const QList<FaceRecogniser::Reading> &readings)
{
    return match(readings, enrolled(), shapeThreshold(Settings::shared().presenceThreshold()));
}

} // namespace FaceMatcher
