// A face's landmark geometry: each outline resampled to a fixed number of points in a frame
// fixed to the eyes (origin between them, one unit = their distance), plus how open the eyes are.
#pragma once

#include <QJsonValue>
#include <functional>
#include <optional>
#include <vector>

class JsonWriter;

struct FacePoint
{
    double x = 0;
    double y = 0;
    bool operator==(const FacePoint &) const = default;
};

struct FaceSignature
{
    // x then y of every point, regions in the plan's order: 126 numbers when made here.
    std::vector<double> features;
    // Mean height over width of the two eye outlines; no part of the distance.
    double eyeAspect = 0;

    bool operator==(const FaceSignature &) const = default;

    using Points = std::vector<FacePoint>;

    // The detector's normalised points per region (fractions of the face box, y upwards);
    // a region the detector did not report is absent.
    struct Landmarks
    {
        std::optional<Points> leftEye;
        std::optional<Points> rightEye;
        std::optional<Points> leftEyebrow;
        std::optional<Points> rightEyebrow;
        std::optional<Points> nose;
        std::optional<Points> noseCrest;
        std::optional<Points> outerLips;
        std::optional<Points> faceContour;

        // The eight regions in the plan's order.
        std::vector<const std::optional<Points> *> regions() const;
    };

    using Aligner = std::function<FacePoint(FacePoint)>;

    static std::optional<FaceSignature> make(const Landmarks &landmarks);
    // The eye frame, or nothing when the eye centres are missing or 0.05 or closer.
    static std::optional<Aligner> aligner(const Landmarks &landmarks);
    // Exactly count points spread evenly along the polyline.
    static Points resample(const Points &points, int count);
    // The smallest mean point distance to the enrolled ones; +infinity when none measures.
    static double bestDistance(const FaceSignature &probe, const std::vector<FaceSignature> &enrolled);
    // Mean point distance; +infinity for lists of other or zero length.
    static double distance(const FaceSignature &a, const FaceSignature &b);

    // {"features": [...], "eyeAspect": n}; both keys required when reading.
    void write(JsonWriter &json) const;
    static std::optional<FaceSignature> read(const QJsonValue &json);
};
