// A block of captured audio: interleaved 32-bit float samples at one rate and channel count.
#pragma once

#include <cstddef>
#include <vector>

struct PcmBuffer
{
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples; // frame after frame, one sample per channel in each

    int frameCount() const { return channels > 0 ? int(samples.size() / std::size_t(channels)) : 0; }
    bool sameFormat(const PcmBuffer &other) const
    {
        return sampleRate == other.sampleRate && channels == other.channels;
    }
};
