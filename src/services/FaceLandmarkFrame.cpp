/*
 * Flattens a face's landmark regions into one list of coordinates in the eye-aligned frame, and
 * picks from it the points that stay put on a face. make records each region's size beside the
 * points, and steadyPoints relies on those counts to find where a region starts.
 */
#include "services/FaceLandmarkFrame.h"

#include <algorithm>

namespace {

constexpr size_t kLeastNumbers = 16; // 8 points

} // namespace

std::optional<FaceLandmarkFrame> FaceLandmarkFrame::make(const FaceSignature::Landmarks &landmarks)
{
    const std::optional<FaceSignature::Aligner> align = FaceSignature::aligner(landmarks);
    if (!align)
        return std::nullopt;
    FaceLandmarkFrame frame;
    for (const std::optional<FaceSignature::Points> *region : landmarks.regions()) {
        if (!*region || (*region)->empty())
            return std::nullopt;
        frame.counts.push_back(int((*region)->size()));
        for (const FacePoint &p : **region) {
            const FacePoint q = (*align)(p);
            frame.points.push_back(q.x);
            frame.points.push_back(q.y);
        }
    }
    if (frame.points.size() < kLeastNumbers)
        return std::nullopt;
    return frame;
}

std::vector<double> FaceLandmarkFrame::steadyPoints() const
{
    // Regions in the signature's order: eyes, brows, nose, nose crest, lips, outline.
    constexpr size_t kEyes = 2, kLips = 6, kRegions = 8;
    std::vector<double> out;
    if (counts.size() != kRegions)
        return out;
    size_t first = 0;
    for (size_t region = 0; region < kRegions; ++region) {
        const size_t count = size_t(std::max(counts[region], 0));
        // Counts that claim more points than are stored discard what was gathered, so no partial
        // list gets out.
        if ((first + count) * 2 > points.size())
            return {};
        const auto take = [&](size_t point) {
            out.push_back(points[(first + point) * 2]);
            out.push_back(points[(first + point) * 2 + 1]);
        };
        if (region < kEyes && count > 0) {
            take(0);
            // With six points to an eye this takes points 0 and 3, the two corners.
            take(count / 2);
        } else if (region != kLips) {
            for (size_t point = 0; point < count; ++point)
                take(point);
        }
        // Advances past the lips too, or the outline would be read from lip points.
        first += count;
    }
    return out;
}
