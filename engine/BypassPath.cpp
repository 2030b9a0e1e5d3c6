/*
 * Delays audio through one ring per channel. runBypass swaps each sample for one stored
 * bypassRingLength - 1 samples earlier, while feedBypass only records. Both advance the same
 * position, so blocks of either kind can alternate without a gap in the stored signal.
 */
#include "CompressorEngine.h"

#include <algorithm>

void CompressorEngine::feedBypass (const float* const* channels, int channelCount, int sampleCount) noexcept
{
    const auto count = std::clamp (channelCount, 0, maxChannels);
    if (channels == nullptr || count == 0 || sampleCount <= 0)
        return;

    // Only the newest samples stay; they go in as runs up to the ring's end.
    auto from = std::max (0, sampleCount - bypassRingLength);
    // Skipped samples still move the position, so it ends where writing every sample would have
    // left it.
    bypassRingPos = (bypassRingPos + from) % bypassRingLength;
    while (from < sampleCount)
    {
        const auto run = std::min (sampleCount - from, bypassRingLength - bypassRingPos);
        for (auto c = 0; c < count; ++c)
            std::copy_n (channels[c] + from, run, bypassRing[static_cast<std::size_t> (c)].data() + bypassRingPos);
        from += run;
        bypassRingPos = (bypassRingPos + run) % bypassRingLength;
    }
}

void CompressorEngine::runBypass (float* const* channels, int channelCount, int sampleCount) noexcept
{
    const auto count = std::clamp (channelCount, 0, maxChannels);
    if (channels == nullptr || count == 0 || sampleCount <= 0)
        return;

    for (auto i = 0; i < sampleCount; ++i)
    {
        const auto next = (bypassRingPos + 1) % bypassRingLength;
        for (auto c = 0; c < count; ++c)
        {
            auto& ring = bypassRing[static_cast<std::size_t> (c)];
            // The write comes first because the output replaces the input in place. The next slot
            // holds the oldest sample, which the following write overwrites.
            ring[static_cast<std::size_t> (bypassRingPos)] = channels[c][i];
            channels[c][i] = ring[static_cast<std::size_t> (next)];
        }
        bypassRingPos = next;
    }
}
