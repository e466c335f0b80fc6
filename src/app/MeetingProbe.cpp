/*
 * Reports whether a meeting could be transcribed here and checks the downmix with a generated
 * tone. run() tries a capture and hands its outcome to one closure, which prints the readiness
 * lines, then the downmix lines, and then calls done. The capture's outcome outranks the
 * transcriber's own answer in the verdict.
 */
#include "app/MeetingProbe.h"

#include "platform/Platform.h"
#include "platform/SpeechEngine.h"
#include "platform/SystemAudioCapture.h"
#include "services/MeetingRecorder.h"
#include "services/MeetingTranscriber.h"

#include <QLocale>
#include <cmath>

namespace MeetingProbe {
namespace {

QString line(const char *label, const QString &value)
{
    return ProbeOutput::padded(QString::fromLatin1(label), kLabelWidth) + value;
}

QString verdict(const MeetingTranscriber::Availability &availability)
{
    if (availability.ready)
        return QStringLiteral("ready");
    return QStringLiteral("unavailable(\"%1\")").arg(availability.reason);
}

} // namespace

void run(const ProbeOutput::Print &print, const std::function<void()> &done)
{
    print(QStringLiteral("=== meeting readiness ==="));
    // Capturing what the computer plays needs no one's leave here, but a sound server to record
    // from: a capture is started and stopped again, and the readiness said from what it found.
    SystemAudioCapture &capture = Platform::shared().get<SystemAudioCapture>();
    // print and done are copied into the closure because the capture may answer after run() has
    // returned, when references to its parameters could dangle.
    const auto report = [print, done](const std::optional<QString> &failure) {
        reportReadiness(print, failure);
        reportDownmix(print);
        done();
    };
    // Without the preflight no capture is started, and the report and done() follow at once,
    // before run() returns.
    if (!capture.preflight()) {
        report(QString::fromLatin1(MeetingRecorder::kNoPermissionMessage));
        return;
    }
    // The sound itself is not needed, so the first two callbacks are empty; only the outcome of
    // the start matters.
    capture.start([](const PcmBuffer &) {}, [](const QString &) {},
        [&capture, report](const std::optional<QString> &failure) {
            // Stopped before reporting, whatever the outcome, so the trial capture is no longer
            // wanted when done() runs.
            capture.stop();
            report(failure);
        });
}

void reportReadiness(const ProbeOutput::Print &print, const std::optional<QString> &captureFailure)
{
    print(line("screen recording", captureFailure ? QStringLiteral("NOT granted") : QStringLiteral("granted")));
    // Recognition runs on this computer and asks for nothing: always authorized.
    print(line("speech auth", QStringLiteral("3 (0=notDetermined 1=denied 2=restricted 3=authorized)")));
    const QString locale = QLocale::system().name();
    // This one answer, for the system's locale, decides the three lines after the locale.
    const bool recogniser = Platform::shared().get<SpeechEngine>().hasModel(locale);
    print(line("locale", locale));
    print(line("recogniser", recogniser ? QStringLiteral("present") : QStringLiteral("none for locale")));
    print(line("on-device", recogniser ? QStringLiteral("supported") : QStringLiteral("NOT supported")));
    print(line("available", recogniser ? QStringLiteral("yes") : QStringLiteral("no")));
    // A meeting needs both the sound and the recogniser: without the sound there is nothing to
    // transcribe, however ready the recogniser is.
    MeetingTranscriber::Availability availability = MeetingTranscriber().availability();
    // Replaces even a "ready" answer, and the capture's message becomes the reason shown in the
    // verdict.
    if (captureFailure)
        availability = MeetingTranscriber::Availability::unavailable(*captureFailure);
    print(line("verdict", verdict(availability)));
}

void reportDownmix(const ProbeOutput::Print &print)
{
    print(QStringLiteral("--- downmix self-test ---"));
    PcmBuffer tone;
    tone.sampleRate = kToneRate;
    tone.channels = 2;
    // Samples are interleaved, two per frame: 48000 frames need 96000 floats, and frame i sits at
    // 2i and 2i + 1.
    tone.samples.resize(size_t(kToneFrames) * 2);
    for (int i = 0; i < kToneFrames; ++i) {
        // The step divided by the rate is about 0.0576 radians per frame, so one cycle takes about
        // 109 frames. The factor 0.5 sets the tone's peak, well above kSilentPeak at 0.1.
        const float sample = std::sin(float(i) * kToneStep / float(kToneRate)) * 0.5f;
        tone.samples[size_t(i) * 2] = sample;
        tone.samples[size_t(i) * 2 + 1] = sample;
    }
    std::unique_ptr<AudioConverter> converter;
    const std::optional<PcmBuffer> out = MeetingTranscriber::downmix(tone, converter);
    // No buffer means no peak to measure, so the self-test ends with this line.
    if (!out) {
        print(line("out", QStringLiteral("nil \u2014 conversion failed")));
        return;
    }
    float peak = 0;
    // Reads the first channel of each frame, stepping by the output's own channel count. An output
    // without frames leaves the peak at 0 and is reported as silent.
    for (int frame = 0; frame < out->frameCount(); ++frame)
        peak = std::max(peak, std::abs(out->samples[size_t(frame) * size_t(out->channels)]));
    // Written out by hand, so it must follow any change to kToneRate, kToneFrames or the channel
    // count.
    print(line("in", QStringLiteral("48000Hz 2ch 48000 frames")));
    print(line(
        "out", QStringLiteral("%1Hz %2ch %3 frames").arg(out->sampleRate).arg(out->channels).arg(out->frameCount())));
    print(line("peak",
        QString::number(peak, 'f', 3) + QLatin1Char(' ')
            + (peak > kSilentPeak ? QStringLiteral("(signal)")
                                  : QStringLiteral("(SILENT \u2014 conversion is broken)"))));
}

} // namespace MeetingProbe
