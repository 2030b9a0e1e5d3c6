#pragma once

#include <array>
#include <cstdint>

namespace vorl::engine
{
// The host-bypass path: the input delayed by exactly the processed path's latency. Processed
// blocks feed it too, so that a switch to bypass and back stays time-aligned.
class BypassRing
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int delaySamples = 47;
    static constexpr int length = delaySamples + 1;

    void reset() noexcept
    {
        ring = {};
        position = 0;
    }
    // Records a processed block's input (its newest `length` samples are all that stay).
    void feed (const float* const* channels, int channelCount, int sampleCount) noexcept;
    // Delays a bypassed block in place.
    void process (float* const* channels, int channelCount, int sampleCount) noexcept;

private:
    std::array<std::array<float, length>, maxChannels> ring {};
    std::int32_t position = 0;
};
} // namespace vorl::engine
