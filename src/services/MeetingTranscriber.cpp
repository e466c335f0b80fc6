/*
 * Feeds captured audio to a speech recogniser and gathers the answers into timed lines. append()
 * converts each buffer and hands it to the live request, results come back through handle(), and
 * commit() makes lines of them. Every 45 seconds the live request is replaced, while the old one
 * may still deliver its last result. An ending meeting waits for the current task's last result or
 * a timeout, whichever comes first. The model must be loaded through prepare() before start(), or
 * no task begins.
 */
#include "services/MeetingTranscriber.h"

#include "core/WallClock.h"
#include "platform/Platform.h"
#include "platform/SpeechEngine.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

MeetingTranscriber::MeetingTranscriber(QObject *parent)
    : QObject(parent)
    , m_engine(Platform::shared().get<SpeechEngine>())
{
    // Chosen once, so a later change of the system's locale is not noticed. If it stays empty,
    // availability() reports why and prepare() loads nothing.
    const QString system = QLocale::system().name();
    if (m_engine.hasModel(system))
        m_locale = system;
    else if (m_engine.hasModel(QString::fromLatin1(kFallbackLocale)))
        m_locale = QString::fromLatin1(kFallbackLocale);
}

MeetingTranscriber::~MeetingTranscriber() = default;

MeetingTranscriber::Availability MeetingTranscriber::availability() const
{
    if (m_locale.isEmpty())
        return Availability::unavailable(
            QStringLiteral("No speech recogniser for %1.").arg(QLocale::system().name()));
    // Only a failed load counts against it; a model not loaded yet passes as ready. Ask after
    // prepare() has called back.
    if (m_engine.loadState() == SpeechEngine::Load::failed)
        return Availability::unavailable(QStringLiteral("The speech recogniser is not available right now."));
    return Availability::isReady();
}

void MeetingTranscriber::prepare(std::function<void()> done)
{
    if (m_locale.isEmpty()) {
        done();
        return;
    }
    m_engine.load(m_locale, std::move(done));
}

void MeetingTranscriber::start()
{
    // The previous meeting's lines stay readable after stop() and go only here.
    m_lines.clear();
    emit linesChanged();
    setPartial({});
    beginTask();
    m_rotation.scheduleRepeating(kRotationMs, [this] { rotate(); });
}

void MeetingTranscriber::beginTask()
{
    if (m_locale.isEmpty() || !availability().ready || m_engine.loadState() != SpeechEngine::Load::loaded)
        return;
    // Counting up before use makes the first serial 1, which keeps 0 free to mean no task.
    const quint64 serial = ++m_lastSerial;
    std::shared_ptr<SpeechRequest> request
        = m_engine.recognise(this, [this, serial](const SpeechResult &result) { handle(serial, result); });
    {
        // Only the swap is locked, so the capture thread does not wait in append() while the
        // engine sets up the request.
        const QMutexLocker lock(&m_lock);
        m_liveRequest = std::move(request);
    }
    m_task = serial;
}

std::shared_ptr<SpeechRequest> MeetingTranscriber::takeLiveRequest()
{
    // append() holds this lock until its samples are handed over. Once the request has been taken
    // out, no more audio can reach it, and the caller may end it.
    const QMutexLocker lock(&m_lock);
    return std::exchange(m_liveRequest, nullptr);
}

void MeetingTranscriber::rotate()
{
    if (m_task == 0)
        return;
    // The old request finishes by itself and its last result commits the phrase it heard.
    if (std::shared_ptr<SpeechRequest> old = takeLiveRequest())
        old->endAudio();
    beginTask();
}

void MeetingTranscriber::stop()
{
    m_rotation.cancel();
    if (std::shared_ptr<SpeechRequest> live = takeLiveRequest())
        live->endAudio();
    m_task = 0;
    setPartial({});
    // append() uses the converter on the capture thread, so it may be dropped only under the lock.
    const QMutexLocker lock(&m_lock);
    m_converter.reset();
}

void MeetingTranscriber::append(const PcmBuffer &buffer)
{
    const QMutexLocker lock(&m_lock);
    if (!m_liveRequest)
        return;
    const std::optional<PcmBuffer> converted = downmix(buffer, m_converter);
    if (!converted)
        return;
    std::vector<qint16> samples(converted->samples.size());
    // Without the clamp, samples beyond full scale would not fit 16 bits. 1.5 becomes 32767, -1.0
    // becomes -32767 and 0.5 becomes 16384.
    std::transform(converted->samples.begin(), converted->samples.end(), samples.begin(),
        [](float sample) { return qint16(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f)); });
    m_liveRequest->append(std::move(samples));
}

void MeetingTranscriber::handle(quint64 serial, const SpeechResult &result)
{
    // A null text means the result carries none and leaves the partial alone; an empty one
    // replaces it.
    if (!result.text.isNull()) {
        if (result.isFinal)
            commit(result.text);
        else
            setPartial(result.text);
    }
    // After an error the words heard so far are kept as a line. If the same result held a final
    // text, commit() has already emptied the partial.
    if (result.error && !m_partial.isEmpty())
        commit(m_partial);
    // Late results of earlier tasks still add lines above, but only the awaited task ends the
    // wait.
    if (serial == m_awaited && (result.isLast || result.error)) {
        m_awaited = 0;
        m_finalWait.cancel();
        // The callback is moved out before it runs, so it runs once even if it calls back into
        // this object.
        if (m_finished)
            std::exchange(m_finished, {})();
    }
}

void MeetingTranscriber::commit(const QString &text)
{
    // The copy must come before setPartial(): callers pass m_partial itself, which that call
    // empties.
    const QString trimmed = text.trimmed();
    setPartial({});
    if (trimmed.isEmpty())
        return;
    // A phrase committed as a partial and then delivered again as final gives one line. Words
    // really spoken twice in a row are merged too.
    if (!m_lines.isEmpty() && m_lines.last().text == trimmed)
        return;
    const double at = m_startedAt ? double(m_startedAt->msecsTo(WallClock::current())) / 1000.0 : 0.0;
    m_lines << Line {QUuid::createUuid(), at, trimmed};
    emit linesChanged();
}

void MeetingTranscriber::setPartial(const QString &text)
{
    if (m_partial == text)
        return;
    m_partial = text;
    emit partialChanged();
}

void MeetingTranscriber::finishAudio(qint64 waitMs, std::function<void()> done)
{
    m_rotation.cancel();
    m_finished = std::move(done);
    std::shared_ptr<SpeechRequest> live = takeLiveRequest();
    // With no request there is no result to wait for, so `done` runs before this call returns.
    if (!live) {
        finishNow();
        return;
    }
    // Noted before the audio ends, so that handle() knows the last result however soon it comes.
    m_awaited = m_task;
    live->endAudio();
    m_finalWait.schedule(waitMs, [this] { finishNow(); });
}

void MeetingTranscriber::finishNow()
{
    if (!m_finished)
        return;
    m_awaited = 0;
    m_finalWait.cancel();
    if (!m_partial.isEmpty())
        commit(m_partial);
    std::exchange(m_finished, {})();
}

std::optional<PcmBuffer> MeetingTranscriber::downmix(const PcmBuffer &buffer, std::unique_ptr<AudioConverter> &converter)
{
    const int frames = buffer.frameCount();
    if (buffer.sampleRate <= 0 || buffer.channels <= 0 || frames <= 0)
        return std::nullopt;
    if (buffer.sampleRate == kTargetRate && buffer.channels == 1)
        return buffer;
    if (!converter || converter->inputRate() != buffer.sampleRate || converter->inputChannels() != buffer.channels)
        converter = AudioConverter::create(buffer.sampleRate, buffer.channels, kTargetRate);
    if (!converter)
        return std::nullopt;
    // 480 frames at 48000 Hz become 160 at the target rate, plus 1024 of slack: room for 1184.
    const double capacity = std::ceil(double(kTargetRate) / buffer.sampleRate * frames) + kCapacitySlackFrames;
    if (capacity > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;

    std::vector<float> mono(size_t(frames), 0.0f);
    // Averaging keeps the mix within the range of its inputs: 0.6 and 0.2 give 0.4.
    const float share = 1.0f / float(buffer.channels);
    for (int frame = 0; frame < frames; ++frame) {
        const float *first = buffer.samples.data() + size_t(frame) * size_t(buffer.channels);
        float sum = 0;
        for (int channel = 0; channel < buffer.channels; ++channel)
            sum += first[channel];
        mono[size_t(frame)] = sum * share;
    }
    std::optional<std::vector<float>> resampled = converter->process(mono.data(), mono.size(), size_t(capacity));
    if (!resampled || resampled->empty())
        return std::nullopt;
    return PcmBuffer {kTargetRate, 1, std::move(*resampled)};
}

void MeetingTranscriber::preview(const QStringList &texts)
{
    m_lines.clear();
    // Three texts give lines at 0 and 1 seconds and leave the third as the partial; an empty list
    // gives neither.
    for (qsizetype i = 0; i + 1 < texts.size(); ++i)
        m_lines << Line {QUuid::createUuid(), double(i), texts[i]};
    emit linesChanged();
    setPartial(texts.isEmpty() ? QString() : texts.last());
}
