#include "services/FaceCheck.h"

#include "core/ReferenceDate.h"
#include "core/Scheduler.h"

#include <algorithm>

namespace FaceCheck {

namespace {

constexpr double kReadingStepSeconds = 0.0001;

// Until the recogniser is part of the build: no frames, as with no camera.
Camera noCamera()
{
    return Camera {[](double, Done done) { Scheduler::shared().schedule(0, [done] { done({}); }); },
        [] { return QStringLiteral("unknown"); }, [] { return false; }};
}

Camera &installed()
{
    static Camera camera = noCamera();
    return camera;
}

} // namespace

Camera &camera()
{
    return installed();
}

void setCameraForTesting(Camera camera)
{
    installed() = camera.readSequence ? std::move(camera) : noCamera();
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
    FaceLiveness judge;
    for (qsizetype i = 0; i < readings.size(); ++i) {
        const FaceRecogniser::Reading &reading = readings.at(i);
        if (reading.signature)
            judge.add(*reading.signature, reading.landmarks,
                ReferenceDate::fromDateTime(reading.timestamp) + double(i) * kReadingStepSeconds);
    }
    return judge.verdict();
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

} // namespace FaceCheck
