/*
 * Delays audio through one ring per channel, sharing a write position that rests on the oldest
 * sample between calls. Recording alone and recording with delayed playback advance it alike, so
 * blocks of either kind can follow each other.
 */
#include "BypassRing.h"

#include <algorithm>

namespace vorl::engine
{
void BypassRing::feed (const float* const* channels, int channelCount, int sampleCount) noexcept
{
    const auto count = std::clamp (channelCount, 0, maxChannels);
    if (channels == nullptr || count == 0 || sampleCount <= 0)
        return;

    // Only the newest samples stay; they go in as runs up to the ring's end.
    auto from = std::max (0, sampleCount - length);
    // Skipped samples still count: 100 samples from position 0 skip 52, start at 4 and end there,
    // 100 % 48.
    position = (position + from) % length;
    while (from < sampleCount)
    {
        const auto run = std::min (sampleCount - from, length - position);
        for (auto c = 0; c < count; ++c)
            std::copy_n (channels[c] + from, run, ring[static_cast<std::size_t> (c)].data() + position);
        from += run;
        position = (position + run) % length;
    }
}

void BypassRing::process (float* const* channels, int channelCount, int sampleCount) noexcept
{
    const auto count = std::clamp (channelCount, 0, maxChannels);
    if (channels == nullptr || count == 0 || sampleCount <= 0)
        return;

    for (auto i = 0; i < sampleCount; ++i)
    {
        // Each step writes one slot and reads the one after it, written 47 samples earlier.
        const auto next = (position + 1) % length;
        for (auto c = 0; c < count; ++c)
        {
            auto& channelRing = ring[static_cast<std::size_t> (c)];
            channelRing[static_cast<std::size_t> (position)] = channels[c][i];
            channels[c][i] = channelRing[static_cast<std::size_t> (next)];
        }
        position = next;
    }
}
} // namespace vorl::engine
