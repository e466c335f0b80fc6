#include "services/FaceLandmarkFrame.h"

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
