// A streaming resampler of mono float audio from one rate to another (soxr), kept from one
// buffer to the next so no sample is lost at the joins.
#pragma once

#include <QtGlobal>
#include <memory>
#include <optional>
#include <vector>

class AudioConverter
{
    Q_DISABLE_COPY_MOVE(AudioConverter)

public:
    // Nothing when the resampler cannot be made for these rates.
    static std::unique_ptr<AudioConverter> create(int inputRate, int inputChannels, int outputRate);
    ~AudioConverter();

    int inputRate() const { return m_inputRate; }
    int inputChannels() const { return m_inputChannels; }
    int outputRate() const { return m_outputRate; }

    // Resamples `frames` mono samples into at most `capacity` output samples.
    std::optional<std::vector<float>> process(const float *mono, size_t frames, size_t capacity);

private:
    AudioConverter(void *resampler, int inputRate, int inputChannels, int outputRate);

    void *m_resampler;
    int m_inputRate;
    int m_inputChannels;
    int m_outputRate;
};
