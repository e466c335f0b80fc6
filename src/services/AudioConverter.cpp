/*
 * Wraps one soxr resampler handle per object. create checks the rates, makes the handle and passes
 * it to the private constructor, so an object exists only with a handle; process feeds it buffer
 * after buffer, and the destructor deletes it. The function table may be missing, which create
 * tests before the other methods rely on it.
 */
#include "services/AudioConverter.h"

#include "platform/SoxrFunctions.h"

std::unique_ptr<AudioConverter> AudioConverter::create(int inputRate, int inputChannels, int outputRate)
{
    if (inputRate <= 0 || inputChannels <= 0 || outputRate <= 0)
        return nullptr;
    const SoxrFunctions *soxr = SoxrFunctions::shared();
    if (!soxr)
        return nullptr;
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr->soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    // Medium quality is far above what speech recognition can tell apart, at a third of the cost.
    const soxr_quality_spec_t quality = soxr->soxr_quality_spec(SOXR_MQ, 0);
    // One channel whatever inputChannels says: that count is only stored, and process expects mono
    // samples.
    soxr_t resampler = soxr->soxr_create(double(inputRate), double(outputRate), 1, &error, &io, &quality, nullptr);
    if (error || !resampler)
        return nullptr;
    return std::unique_ptr<AudioConverter>(new AudioConverter(resampler, inputRate, inputChannels, outputRate));
}

AudioConverter::AudioConverter(void *resampler, int inputRate, int inputChannels, int outputRate)
    : m_resampler(resampler)
    , m_inputRate(inputRate)
    , m_inputChannels(inputChannels)
    , m_outputRate(outputRate)
{
}

AudioConverter::~AudioConverter()
{
    SoxrFunctions::shared()->soxr_delete(static_cast<soxr_t>(m_resampler));
}

std::optional<std::vector<float>> AudioConverter::process(const float *mono, size_t frames, size_t capacity)
{
    std::vector<float> output(capacity);
    size_t used = 0;
    size_t made = 0;
    const soxr_error_t error = SoxrFunctions::shared()->soxr_process(
        static_cast<soxr_t>(m_resampler), mono, frames, &used, output.data(), capacity, &made);
    if (error)
        return std::nullopt;
    // An empty result is not a failure: soxr can hold early input back until later calls.
    output.resize(made);
    return output;
}
