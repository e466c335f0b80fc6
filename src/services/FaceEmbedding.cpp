/*
 * Makes, compares and stores face descriptors as lists of floats. make scales raw values to unit
 * length, which lets the distance be a plain dot product with no division by norms; bestDistance
 * and spread both rest on that. write and read carry the values through JSON unscaled, so what is
 * stored should come from make.
 */
#include "services/FaceEmbedding.h"

#include "core/JsonWriter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kLeastNorm = 1e-6f;

// 1 − the clamped dot product, in float as the feature prints are; 1.0 when unmeasurable.
double cosineDistance(const FaceEmbedding &a, const FaceEmbedding &b)
{
    if (a.values.empty() || a.values.size() != b.values.size())
        return 1.0;
    float dot = 0;
    for (size_t i = 0; i < a.values.size(); ++i)
        dot += a.values[i] * b.values[i];
    // Without this an infinite dot product would clamp to 1 and read as distance 0, a perfect
    // match.
    if (!std::isfinite(dot))
        return 1.0;
    // Rounding can push the product of two unit vectors just past 1; the clamp keeps the distance
    // within 0 to 2.
    return 1.0 - double(std::clamp(dot, -1.0f, 1.0f));
}

} // namespace

std::optional<FaceEmbedding> FaceEmbedding::make(const std::vector<float> &values)
{
    if (values.empty())
        return std::nullopt;
    float sumOfSquares = 0;
    for (float v : values) {
        if (!std::isfinite(v))
            return std::nullopt;
        sumOfSquares += v * v;
    }
    const float norm = std::sqrt(sumOfSquares);
    // Finite values can still overflow when squared, hence the second finite test. For 3 and 4 the
    // norm is 5 and the result 0.6 and 0.8.
    if (!std::isfinite(norm) || !(norm > kLeastNorm))
        return std::nullopt;
    FaceEmbedding embedding;
    embedding.values.reserve(values.size());
    for (float v : values)
        embedding.values.push_back(v / norm);
    return embedding;
}

double FaceEmbedding::bestDistance(const FaceEmbedding &probe, const std::vector<FaceEmbedding> &enrolled)
{
    // Starting at infinity keeps an empty enrolment from passing a finite threshold.
    double best = std::numeric_limits<double>::infinity();
    for (const FaceEmbedding &e : enrolled)
        best = std::min(best, cosineDistance(probe, e));
    return best;
}

double FaceEmbedding::spread(const std::vector<FaceEmbedding> &embeddings)
{
    double largest = 0;
    for (size_t i = 0; i < embeddings.size(); ++i) {
        for (size_t j = i + 1; j < embeddings.size(); ++j)
            largest = std::max(largest, cosineDistance(embeddings[i], embeddings[j]));
    }
    return largest;
}

void FaceEmbedding::write(JsonWriter &json) const
{
    json.beginObject().key(u"values").beginArray();
    for (float v : values)
        json.value(double(v));
    json.endArray().endObject();
}

std::optional<FaceEmbedding> FaceEmbedding::read(const QJsonValue &json)
{
    const QJsonValue values = json.toObject().value(QLatin1String("values"));
    if (!json.isObject() || !values.isArray())
        return std::nullopt;
    // One entry that is not a number rejects the whole list; an empty array gives an embedding
    // without values, which compares as 1.0.
    FaceEmbedding embedding;
    for (const QJsonValue &v : values.toArray()) {
        if (!v.isDouble())
            return std::nullopt;
        embedding.values.push_back(float(v.toDouble()));
    }
    return embedding;
}
