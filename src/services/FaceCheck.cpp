#include "services/FaceCheck.h"

#include "core/ReferenceDate.h"

#include <algorithm>

namespace FaceCheck {

namespace {

constexpr double kReadingStepSeconds = 0.0001;

// Neither face unlock nor the presence lock may prompt: they run while nobody looks.
Camera recogniserCamera()
{
    return Camera {[](double seconds, Done done) {
                       (void)FaceRecogniser::shared().readSequence(seconds, false, std::move(done));
                   },
        [] { return toString(FaceRecogniser::shared().access()); },
        [] { return FaceRecogniser::shared().isRunning(); }};
}

Camera &installed()
{
    static Camera camera = recogniserCamera();
    return camera;
}

FaceLiveness::Verdict verdictOf(const Readings &readings, bool withLandmarks)
{
    FaceLiveness judge;
    for (qsizetype i = 0; i < readings.size(); ++i) {
        const FaceRecogniser::Reading &reading = readings.at(i);
        if (reading.signature)
            judge.add(*reading.signature, withLandmarks ? reading.landmarks : std::nullopt,
                ReferenceDate::fromDateTime(reading.timestamp) + double(i) * kReadingStepSeconds);
    }
    return judge.verdict();
}

} // namespace

Camera &camera()
{
    return installed();
}

void setCameraForTesting(Camera camera)
{
    installed() = camera.readSequence ? std::move(camera) : recogniserCamera();
}

int withSignature(const Readings &readings)
{
    return int(std::count_if(readings.begin(), readings.end(), [](const auto &each) { return each.signature.has_value(); }));
}

int withEmbedding(const Readings &readings)
{
    return int(std::count_if(readings.begin(), readings.end(), [](const auto &each) { return each.embedding.has_value(); }));
}

FaceLiveness::Verdict liveness(const Readings &readings)
{
    return verdictOf(readings, true);
}

QString callText(const FaceLiveness::Call &call)
{
    switch (call.kind) {
    case FaceLiveness::Call::Kind::spoof:
        return QStringLiteral("spoof(\"%1\")").arg(call.reason);
    case FaceLiveness::Call::Kind::live:
        return QStringLiteral("live");
    case FaceLiveness::Call::Kind::undecided:
        break;
    }
    return QStringLiteral("undecided");
}

SelfCheck selfCheck(const Readings &readings, const FaceMatcher::Enrolled &enrolled, double shapeThreshold)
{
    return SelfCheck {FaceMatcher::match(readings, enrolled, shapeThreshold), verdictOf(readings, false),
        withSignature(readings), withEmbedding(readings)};
}

SelfCheck selfCheck(const Readings &readings)
{
    return SelfCheck {
        FaceMatcher::match(readings), verdictOf(readings, false), withSignature(readings), withEmbedding(readings)};
}

} // namespace FaceCheck
