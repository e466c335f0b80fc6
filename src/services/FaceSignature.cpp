/*
 * Reduces a face's landmarks to a list of numbers that can be compared whatever the face's
 * position, size or tilt in the picture. make() derives an aligner from the eyes, resamples each
 * region to a fixed number of points and appends their aligned x, y pairs, so the same index
 * stands for the same place in every signature it makes. distance() and bestDistance() compare
 * such lists, lower being closer and infinity meaning no comparison was possible. write() and
 * read() carry a signature through JSON.
 */
#include "services/FaceSignature.h"

#include "core/JsonWriter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr double kLeastEyeDistance = 0.05;

// Sample counts per region, in the order of the features.
constexpr std::array<int, 8> kPlan = {8, 8, 6, 6, 8, 5, 10, 12};

// Needs at least one point, as it divides by the count; aligner() rules out empty eyes first.
FacePoint centre(const FaceSignature::Points &points)
{
    FacePoint sum;
    for (const FacePoint &p : points) {
        sum.x += p.x;
        sum.y += p.y;
    }
    const double n = double(points.size());
    return {sum.x / n, sum.y / n};
}

double aspect(const FaceSignature::Points &points)
{
    if (points.size() < 4)
        return 0;
    const auto [minX, maxX] = std::minmax_element(
        points.begin(), points.end(), [](const FacePoint &a, const FacePoint &b) { return a.x < b.x; });
    const auto [minY, maxY] = std::minmax_element(
        points.begin(), points.end(), [](const FacePoint &a, const FacePoint &b) { return a.y < b.y; });
    const double width = maxX->x - minX->x;
    if (!(width > 0))
        return 0;
    return (maxY->y - minY->y) / width;
}

// One entry that is not a number rejects the whole array; an empty array gives an empty list.
std::optional<std::vector<double>> numbers(const QJsonValue &json)
{
    if (!json.isArray())
        return std::nullopt;
    std::vector<double> out;
    for (const QJsonValue &v : json.toArray()) {
        if (!v.isDouble())
            return std::nullopt;
        out.push_back(v.toDouble());
    }
    return out;
}

} // namespace

std::vector<const std::optional<FaceSignature::Points> *> FaceSignature::Landmarks::regions() const
{
    // The order must match kPlan, and changing it would make stored signatures incomparable with
    // new ones. The pointers are valid only while this Landmarks lives.
    return {&leftEye, &rightEye, &leftEyebrow, &rightEyebrow, &nose, &noseCrest, &outerLips, &faceContour};
}

std::optional<FaceSignature::Aligner> FaceSignature::aligner(const Landmarks &landmarks)
{
    if (!landmarks.leftEye || landmarks.leftEye->empty() || !landmarks.rightEye || landmarks.rightEye->empty())
        return std::nullopt;
    const FacePoint l = centre(*landmarks.leftEye);
    const FacePoint r = centre(*landmarks.rightEye);
    const double dx = r.x - l.x;
    const double dy = r.y - l.y;
    const double s = std::hypot(dx, dy);
    // Negated so that NaN is refused too. The bound also keeps the division by s below from
    // blowing up.
    if (!(s > kLeastEyeDistance))
        return std::nullopt;
    const double theta = std::atan2(dy, dx);
    const double cosT = std::cos(theta);
    const double sinT = std::sin(theta);
    const FacePoint c {(l.x + r.x) * 0.5, (l.y + r.y) * 0.5};
    // Captures by value, so the aligner may outlive the landmarks.
    return Aligner([=](FacePoint p) {
        const double u = (p.x - c.x) / s;
        const double v = (p.y - c.y) / s;
        // Turns by −theta, which lays the eye line flat. Eye centres at (0.4, 0.4) and (0.4, 0.6)
        // give s = 0.2 and theta = 90°, and land on (−0.5, 0) and (0.5, 0).
        return FacePoint {u * cosT + v * sinT, v * cosT - u * sinT};
    });
}

// Places `count` points at equal steps of path length along the open line, both ends included. For
// x = 0, 1, 4 and a count of 3 the steps fall at 0, 2 and 4; the middle one lies a third into the
// second segment, at x = 2.
FaceSignature::Points FaceSignature::resample(const Points &points, int count)
{
    const int n = std::max(count, 0);
    const int m = int(points.size());
    const FacePoint first = points.empty() ? FacePoint {} : points.front();
    // Too little to interpolate: the first point is repeated, or the origin when there is none, so
    // the result still has n points.
    if (m <= 1 || n <= 1)
        return Points(size_t(n), first);
    std::vector<double> cumulative(size_t(m), 0.0);
    for (int i = 1; i < m; ++i)
        cumulative[i] = cumulative[i - 1] + std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    const double total = cumulative[m - 1];
    if (!(total > 0))
        return Points(size_t(n), first);
    Points out;
    out.reserve(size_t(n));
    for (int j = 0; j < n; ++j) {
        const double t = total * double(j) / double(n - 1);
        // Defaults to the last segment, so a t rounded slightly past the total still finds one.
        int k = m - 1;
        for (int i = 1; i <= m - 2; ++i) {
            if (cumulative[i] >= t) {
                k = i;
                break;
            }
        }
        const double segment = cumulative[k] - cumulative[k - 1];
        // A zero-length segment is met when the first two points coincide and t is 0.
        const double f = segment > 0 ? (t - cumulative[k - 1]) / segment : 0;
        const FacePoint &a = points[k - 1];
        const FacePoint &b = points[k];
        out.push_back({a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f});
    }
    return out;
}

std::optional<FaceSignature> FaceSignature::make(const Landmarks &landmarks)
{
    const std::optional<Aligner> align = aligner(landmarks);
    if (!align)
        return std::nullopt;
    FaceSignature signature;
    signature.eyeAspect = (aspect(*landmarks.leftEye) + aspect(*landmarks.rightEye)) * 0.5;
    const auto regions = landmarks.regions();
    // kPlan adds up to 63 points of two numbers each.
    signature.features.reserve(126);
    for (size_t row = 0; row < kPlan.size(); ++row) {
        const std::optional<Points> &region = *regions[row];
        // One missing region fails the whole signature, since skipping it would shift every later
        // feature.
        if (!region || region->size() < 2)
            return std::nullopt;
        for (const FacePoint &p : resample(*region, kPlan[row])) {
            const FacePoint q = (*align)(p);
            signature.features.push_back(q.x);
            signature.features.push_back(q.y);
        }
    }
    return signature;
}

// Mean distance between matching points, in units of the eye distance: if each point is off by
// 0.02, the result is 0.02.
double FaceSignature::distance(const FaceSignature &a, const FaceSignature &b)
{
    if (a.features.empty() || a.features.size() != b.features.size())
        return std::numeric_limits<double>::infinity();
    double sum = 0;
    for (size_t i = 0; i + 1 < a.features.size(); i += 2)
        sum += std::hypot(a.features[i] - b.features[i], a.features[i + 1] - b.features[i + 1]);
    return sum / double(a.features.size() / 2);
}

double FaceSignature::bestDistance(const FaceSignature &probe, const std::vector<FaceSignature> &enrolled)
{
    // Stays infinite when nothing is enrolled or no entry has the probe's length.
    double best = std::numeric_limits<double>::infinity();
    for (const FaceSignature &e : enrolled)
        best = std::min(best, distance(probe, e));
    return best;
}

void FaceSignature::write(JsonWriter &json) const
{
    json.beginObject().key(u"features").beginArray();
    for (double f : features)
        json.value(f);
    json.endArray().field(u"eyeAspect", eyeAspect).endObject();
}

// Checks types, not the number of features; a list of another length is read, and distance() then
// gives infinity for it.
std::optional<FaceSignature> FaceSignature::read(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    std::optional<std::vector<double>> features = numbers(object.value(QLatin1String("features")));
    const QJsonValue eyeAspect = object.value(QLatin1String("eyeAspect"));
    if (!features || !eyeAspect.isDouble())
        return std::nullopt;
    return FaceSignature {std::move(*features), eyeAspect.toDouble()};
}
