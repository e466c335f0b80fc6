// A face's appearance: the feature print of an aligned face crop, scaled to unit length and
// compared by cosine distance (0 the same, 2 opposite).
#pragma once

#include <QJsonValue>
#include <optional>
#include <vector>

class JsonWriter;

struct FaceEmbedding
{
    std::vector<float> values;

    bool operator==(const FaceEmbedding &) const = default;

    // Unit length, or nothing for an empty list, a non-finite value or a norm of 1e-6 or less.
    static std::optional<FaceEmbedding> make(const std::vector<float> &values);
    // The smallest cosine distance; a pair that cannot be measured counts 1.0; +infinity when none.
    static double bestDistance(const FaceEmbedding &probe, const std::vector<FaceEmbedding> &enrolled);
    // The largest pairwise cosine distance; 0 with fewer than two.
    static double spread(const std::vector<FaceEmbedding> &embeddings);

    // {"values": [...]}; read as stored, not normalised again.
    void write(JsonWriter &json) const;
    static std::optional<FaceEmbedding> read(const QJsonValue &json);
};
